// Times readSubtitleTrack against `ffmpeg -i FILE -map 0:s:0 -f srt -` on the same recording:
// a 60 s 1080p30 H.264 + AAC file with a fix per second in its subtitle stream, generated
// unless a file is given. Also times the same read without discarding the other streams, to
// show what skipping their payloads is worth.
//
// Then, for each camera storage form, a 3-minute 1080p recording carrying it, read through
// readTrack beside `exiftool -ee -n -p '$GPSLatitude $GPSLongitude'` on the same file, with the
// bytes the read took from the file (/proc/self/io, so FFmpeg's reads count too).
//
// Beside each form's read: ffprobe reading the same file's index (its bytes, the peer for what
// a reader of the index must take), and for the subtitle forms what the FFmpeg demuxer takes
// to hand over every cue (the way the cues were read before the index was used).
//
// With --card N: a card of N clips (hard links of the form recordings, so it costs no disk),
// `dashcam-player --identify` over all of them against `dashcam-player --export-track json`
// (the full read), each a process of its own: wall time, CPU and bytes read.
//
//   track_extraction [FILE] [RUNS]       (FILE skips the generated subtitle recording)
//   track_extraction --forms [RUNS]      (the per-form table only)
//   track_extraction --card [N]          (the card only; N = 1000)

#include "BenchMedia.h"
#include "TrackFormFiles.h"
#include "fixtures/BoxFormFixtures.h"
#include "fixtures/RecordFormFixtures.h"
#include "gps/CameraTrack.h"
#include "gps/TrackLoader.h"
#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The fallback path is not checked here; if nothing is there, the caller sees it as a process that
// fails to start.
QString ffmpegTool()
{
    const QString p = QStandardPaths::findExecutable("ffmpeg");
    return p.isEmpty() ? QString("/usr/bin/ffmpeg") : p;
}

// Pads on the left and does not cut: 7 becomes "07", while 123 would stay "123".
QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, '0');
}

// One RMC sentence per second, from 12:00:00, heading north-east from Beijing.
QString gpsSubtitles(int seconds)
{
    QString srt;
    for (int i = 0; i < seconds; ++i) {
        // NMEA writes degrees and minutes run together: 3954.0 is 39 degrees 54.0 minutes, 11624.0
        // is 116 degrees 24.0 minutes. The step is 0.006 minutes a second, so i = 10 gives
        // 3954.0600 and 11624.0600.
        const double lat = 3954.0 + i * 0.006, lon = 11624.0 + i * 0.006;
        const QString body = QString("GPRMC,12%1%2.000,A,%3,N,%4,E,27.0,45.0,120517,,,A")
                                 .arg(twoDigits(i / 60), twoDigits(i % 60))
                                 .arg(lat, 0, 'f', 4)
                                 .arg(lon, 0, 'f', 4);
        // The NMEA checksum is the XOR of the characters between "$" and "*". The body is built
        // without those two signs, so the loop can run over all of it.
        unsigned char sum = 0;
        for (char c : body.toLatin1())
            sum ^= static_cast<unsigned char>(c);
        // A cue lasts one second: i = 59 is cue 60, from 00:00:59 to 00:01:00. The final toUpper
        // turns the checksum's hex letters into capitals; the rest of the text has no small
        // letters to change.
        srt += QString("%1\n00:%2:%3,000 --> 00:%4:%5,000\n$%6*%7\n\n")
                   .arg(i + 1)
                   .arg(twoDigits(i / 60), twoDigits(i % 60))
                   .arg(twoDigits((i + 1) / 60), twoDigits((i + 1) % 60))
                   .arg(body)
                   .arg(sum, 2, 16, QChar('0'))
                   .toUpper();
    }
    return srt;
}

// Writes the subtitle text to srtPath, then has ffmpeg encode a test picture and a tone and mux
// them with it into path. Returns false if the text cannot be written or ffmpeg does not end with
// exit code 0.
bool generate(const QString &path, const QString &srtPath)
{
    QFile srt(srtPath);
    if (!srt.open(QIODevice::WriteOnly) || srt.write(gpsSubtitles(60).toLatin1()) < 0)
        return false;
    // Closing flushes the text to disk; ffmpeg opens the file by name and would otherwise find it
    // empty or cut short.
    srt.close();
    std::printf("generating %s (60 s, 1920 x 1080 at 30 fps) ...\n", qPrintable(path));
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The inputs are numbered in order: 0 the picture, 1 the tone, 2 the SRT file. The three maps
    // take one kind of stream from each. The cues are converted to mov_text, the text subtitle
    // codec that MP4 carries.
    p.start(ffmpegTool(), {"-y",
                           "-nostdin",
                           "-hide_banner",
                           "-loglevel",
                           "error",
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc2=size=1920x1080:rate=30:duration=60",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=frequency=440:sample_rate=48000:duration=60",
                           "-i",
                           srtPath,
                           "-map",
                           "0:v",
                           "-map",
                           "1:a",
                           "-map",
                           "2:s",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "veryfast",
                           "-b:v",
                           "12M",
                           "-pix_fmt",
                           "yuv420p",
                           "-c:a",
                           "aac",
                           "-c:s",
                           "mov_text",
                           "-t",
                           "60",
                           "-f",
                           "mp4",
                           path});
    // The -1 waits without a time limit, as the encode may take longer than Qt's default of 30 s.
    // The wait also returns false when ffmpeg could not be started.
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Median wall time in milliseconds of `runs` calls, after one warm-up call.
double medianMs(int runs, const std::function<void()> &work)
{
    // The callers' lambdas store their results in captured variables, so what is printed beside a
    // median is the result of the last call, not of the median one.
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Three runs take index 1, the middle; an even count takes the upper of the two middle values.
    // The index is valid because callers pass at least one run.
    return times[times.size() / 2];
}

// The subtitle read with every stream's packets read in full.
int readWithoutDiscard(const QString &path)
{
    StreamReader reader;
    // A file that cannot be opened and one without a subtitle decoder both count as 0 fixes.
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.subtitleCodecContext())
        return 0;
    int fixes = 0;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    while (reader.readPacket(packet.get()) >= 0) {
        // The guard sits before the stream test, so a packet skipped by the continue is released
        // as well as a decoded one.
        ffmpeg::PacketUnref release(packet.get());
        if (!reader.isSubtitlePacket(packet.get()))
            continue;
        AVSubtitle sub = {};
        int got = 0;
        // Two conditions are needed: a negative return is a decoding error, while got stays 0 when
        // the packet was accepted but gave no subtitle.
        if (avcodec_decode_subtitle2(reader.subtitleCodecContext(), &sub, &got, packet.get()) >=
                0 &&
            got) {
            for (unsigned i = 0; i < sub.num_rects; ++i) {
                VcLocation l;
                // The ass text is null for picture subtitles, so it is tested before use. A parse
                // result of 0 is what counts as a fix.
                if (sub.rects[i]->ass &&
                    l.parse(subtitleEventText(sub.rects[i]->ass).constData()) == 0)
                    ++fixes;
            }
        }
        // The decoder allocates the rectangles, and they are freed here for each packet. The
        // structure was zeroed above, so this also holds when nothing was decoded.
        avsubtitle_free(&sub);
    }
    reader.close();
    return fixes;
}

// Message handler that main installs for the whole run. Debug messages are dropped; the other
// kinds go to stderr, which keeps them out of the tables on stdout.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Bytes this process has read through read(2) and friends so far.
qint64 bytesReadSoFar()
{
    // The rchar counter includes reads answered from the page cache, so a warm cache does not hide
    // them, but access through mapped memory is not in it. It grows over the life of the process,
    // so callers take the difference of two calls. Reading this file adds a little to the counter
    // too.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// What a child process cost: wall time, CPU (its own and its children's), bytes it read through
// read(2) and friends (the rchar of a reaped child counts into its parent's /proc/self/io).
struct ChildCost
{
    double wallMs = 0, cpuSeconds = 0;
    qint64 bytes = 0;
    // -1 stands for a child that could not be started or did not end normally; otherwise this is
    // its exit code.
    int status = -1;
};

double childrenCpuSeconds()
{
    rusage u = {};
    // This is a running total over the children already waited for, so one child's share is the
    // difference between a call before its start and one after its end.
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// Measures one child by sampling this process's totals around it. The result is right only while
// no other child is reaped and nothing else in this process reads files in between.
ChildCost runChild(const QString &program, const QStringList &arguments)
{
    ChildCost cost;
    QProcess p;
    // Output goes to /dev/null, not through a pipe this process would read (and count).
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // Both totals are sampled before the start and again after waitForFinished. A child's counters
    // are added to its parent's when it is reaped, so sampling earlier would miss them.
    const qint64 before = bytesReadSoFar();
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    // If the child cannot be started, the result goes back with zero figures and status -1, which
    // cardTable prints as a failed row.
    if (!p.waitForFinished(-1))
        return cost;
    cost.wallMs = t.nsecsElapsed() / 1e6;
    cost.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    cost.bytes = bytesReadSoFar() - before;
    cost.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return cost;
}

// Bytes the FFmpeg demuxer reads to hand over every subtitle packet, the other streams
// discarded: one buffer refill per cue, as the cues sit between the seconds of video.
qint64 demuxerSubtitleBytes(const QString &path)
{
    // Sampled before the open, so the bytes spent on reading the index are part of the result
    // along with those of the packets.
    const qint64 before = bytesReadSoFar();
    StreamReader reader;
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.subtitleStream())
        return -1;
    AVFormatContext *format = reader.formatContext();
    // The streams are known once the file is open, and the flags must be set before the first
    // packet is read for the demuxer to skip the payloads of video and audio.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != reader.subtitleStream()->index)
            format->streams[i]->discard = AVDISCARD_ALL;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    while (reader.readPacket(packet.get()) >= 0)
        av_packet_unref(packet.get());
    reader.close();
    return bytesReadSoFar() - before;
}

struct FormFile
{
    // Points to a string literal, so it needs no freeing. It is the row label in the table and
    // also the key by which formsTable finds the two subtitle forms.
    const char *form;
    QString path;
};

// The 3-minute base recording and one copy per form; kept in the bench folder between runs.
QVector<FormFile> formFiles()
{
    // One fix a second gives 180 fixes. The demuxer lines in formsTable divide by a literal 180,
    // so the two must change together.
    const int seconds = 180;
    const QString len = QString::number(seconds);
    // The keyframe interval of 30 frames at 30 fps puts a keyframe at each second. The forms below
    // are built from this file, so without it the list is returned empty.
    const QString base = bench::makeOnce(
        "track-base-1080p30-180s.mp4",
        {"-f",       "lavfi",   "-i",      "testsrc2=size=1920x1080:rate=30:duration=" + len,
         "-f",       "lavfi",   "-i",      "sine=frequency=440:sample_rate=48000:duration=" + len,
         "-c:v",     "libx264", "-preset", "veryfast",
         "-b:v",     "8M",      "-g",      "30",
         "-pix_fmt", "yuv420p", "-c:a",    "aac",
         "-t",       len});
    if (base.isEmpty())
        return {};
    const QDir dir(bench::dataDir());
    const QVector<bench::BenchFix> fixes = bench::benchDrive(seconds);
    QVector<FormFile> files;
    // Makes one form's file unless a non-empty one is already there, then adds it to the list. A
    // file that cannot be written is left out and the remaining forms go on. As files are kept by
    // name, a changed writer shows its effect after the old file is deleted.
    auto make = [&](const char *form, const QString &name,
                    const std::function<bool(const QString &)> &write) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).size() == 0) {
            std::fprintf(stderr, "making %s ...\n", qPrintable(path));
            if (!write(path)) {
                // A half-written file must go, as its size above 0 would make the next run take it
                // for a finished one.
                QFile::remove(path);
                std::fprintf(stderr, "could not make %s\n", qPrintable(path));
                return;
            }
        }
        files.append({form, path});
    };
    make("nmea-subtitle", "form-nmea-subtitle-NO20260520-113412.mp4", [&](const QString &path) {
        // The same cue layout as in gpsSubtitles, with the sentence taken from the shared drive:
        // the last cue, i = 179, runs from 00:02:59 to 00:03:00.
        QString srt;
        for (int i = 0; i < seconds; ++i)
            srt += QString("%1\n00:%2:%3,000 --> 00:%4:%5,000\n%6\n\n")
                       .arg(i + 1)
                       .arg(bench::two(i / 60), bench::two(i % 60), bench::two((i + 1) / 60),
                            bench::two((i + 1) % 60))
                       .arg(QString::fromLatin1(bench::rmcText(fixes[i])));
        const QString srtPath = path + ".srt";
        QFile f(srtPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(srt.toLatin1()) < 0)
            return false;
        f.close();
        QProcess p;
        // The two maps keep all streams of the base and add the cues. "-c copy" leaves picture and
        // sound as they are, and the later "-c:s" overrides it for the subtitles, which must be
        // converted for MP4.
        p.start(ffmpegTool(), {"-y", "-nostdin", "-loglevel", "error", "-i", base, "-i", srtPath,
                               "-map", "0", "-map", "1", "-c", "copy", "-c:s", "mov_text", path});
        const bool ok = p.waitForFinished(-1) && p.exitCode() == 0;
        QFile::remove(srtPath);
        return ok;
    });
    make("thinkware", "form-thinkware-REC_2026_05_20_14_34_12_F.MP4", [&](const QString &path) {
        // Here the RMC sentence sits between a gsensori field and a CAR line within the same cue,
        // so a reader has to find it inside the text and not at its start.
        QString srt;
        for (int i = 0; i < seconds; ++i)
            srt += QString("%1\n00:%2:%3,000 --> "
                           "00:%4:%5,000\ngsensori,4,512,-133,038,-08;%6\n;CAR,0,0,0,0.0,0,0,0,0,0,"
                           "0,0,0\n\n")
                       .arg(i + 1)
                       .arg(bench::two(i / 60), bench::two(i % 60), bench::two((i + 1) / 60),
                            bench::two((i + 1) % 60))
                       .arg(QString::fromLatin1(bench::rmcText(fixes[i], false)));
        const QString srtPath = path + ".srt";
        QFile f(srtPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(srt.toLatin1()) < 0)
            return false;
        f.close();
        QProcess p;
        p.start(ffmpegTool(), {"-y", "-nostdin", "-loglevel", "error", "-i", base, "-i", srtPath,
                               "-map", "0", "-map", "1", "-c", "copy", "-c:s", "mov_text", path});
        const bool ok = p.waitForFinished(-1) && p.exitCode() == 0;
        QFile::remove(srtPath);
        return ok;
    });
    make("gps0", "form-gps0.MOV", [&](const QString &path) {
        return bench::rebuild(base, path, nullptr, nullptr, bench::gps0Box(fixes));
    });
    make("novatek-freegps", "form-novatek-2026_0520_113412_001.MP4",
         [&](const QString &path) { return bench::novatekFile(base, path, fixes); });
    make("blackvue", "form-blackvue-20260520_143412_NF.mp4", [&](const QString &path) {
        // The start is fixed in UTC, 1779287652000 ms, so the file comes out the same whatever
        // time zone the machine is set to. It agrees with the 20260520_143412 in the file name.
        const qint64 start =
            QDateTime(QDate(2026, 5, 20), QTime(14, 34, 12), Qt::UTC).toMSecsSinceEpoch();
        return bench::rebuild(
            base, path, [&](qint64) { return bench::blackVueBox(fixes, start); }, nullptr);
    });
    make("70mai-pro", "form-70maipro-NO20260520-143412-000001F.MP4", [&](const QString &path) {
        return bench::rebuild(
            base, path, [&](qint64) { return bench::seventyMaiProBox(fixes); }, nullptr);
    });
    make("ligogps-trailer", "form-ligo-2026-05-20_14_34_12_f.mp4", [&](const QString &path) {
        return bench::rebuild(base, path, nullptr, nullptr, bench::ligoTrailer(fixes));
    });
    // One sample per fix. The two later forms rove-gpmd and vantrue-fmas use the same track
    // arguments, "meta", "gpmd" and 1000, so the three tracks are told apart by what their samples
    // hold.
    make("gopro-gpmf", "form-gopro-GX010001.MP4", [&](const QString &path) {
        QVector<QByteArray> samples;
        for (const bench::BenchFix &f : fixes)
            samples << bench::gpmfPayload(f);
        return bench::withTrack(base, path, "meta", "gpmd", 1000, samples);
    });
    make("sigmastar-ssmd", "form-sigmastar-INF20260520-143412-26-F.mp4", [&](const QString &path) {
        QVector<QByteArray> samples;
        for (const bench::BenchFix &f : fixes)
            samples << bench::sigmaStarRow(f);
        return bench::withTrack(base, path, "meta", "ssmd", 90000, samples);
    });
    make("novatek-ts", "form-novatek-ts-20260520143412_000001.TS", [&](const QString &path) {
        // Two steps: ffmpeg repacks the base as a plain transport stream, then novatekTsFile
        // writes the form from it. The && chain skips the second step if the first failed, and the
        // plain stream is deleted in either case.
        const QString ts = path + ".plain.ts";
        QProcess p;
        p.start(ffmpegTool(), {"-y", "-nostdin", "-loglevel", "error", "-i", base, "-c", "copy",
                               "-f", "mpegts", ts});
        const bool ok =
            p.waitForFinished(-1) && p.exitCode() == 0 && bench::novatekTsFile(ts, path, fixes);
        QFile::remove(ts);
        return ok;
    });

    // The forms read since, laid out by the test fixtures' writers from the same drive.
    QVector<fixtures::FormFix> drive;
    // The fixtures take speed in km/h while the drive has knots: 27 knots times 1.852 is 50.004
    // km/h. The other fields are copied as they are.
    for (const bench::BenchFix &b : fixes) {
        fixtures::FormFix f;
        f.lat = b.lat;
        f.lon = b.lon;
        f.kmh = b.knots * 1.852;
        f.course = b.course;
        f.year = b.year;
        f.month = b.month;
        f.day = b.day;
        f.hour = b.hour;
        f.minute = b.minute;
        f.second = b.second;
        drive << f;
    }
    // freeGPS blocks in an mdat of their own (the peer scans the last mdat for them), with the
    // moov "gps " index (after the mvhd, as cameras write it) or without it. Block `i` of the
    // drive from `write(i)`.
    const auto freeGps = [&](const char *form, const QString &name,
                             const std::function<QByteArray(int)> &write, bool index) {
        make(form, name, [&](const QString &path) {
            QByteArray blocks;
            for (int i = 0; i < drive.size(); ++i)
                blocks += write(i);
            // Shared by the two callbacks: the first sets it when it learns where the mdat goes,
            // the second builds the index from it. The mdat callback therefore has to run first,
            // or the index would point to the start of the file.
            qint64 first = 0;
            return bench::rebuild(
                base, path,
                [&](qint64 at) {
                    // The blocks begin after the box header of 8 bytes, 4 for the size and 4 for
                    // the type.
                    first = at + 8;
                    return mp4fixtures::box("mdat", blocks);
                },
                [&](qint64) {
                    if (!index)
                        return QByteArray();
                    // Two 32-bit words, the second the number of blocks, come before the entries
                    // of 8 bytes each. With 180 blocks the payload is 8 + 180 * 8 = 1448 bytes.
                    QByteArray p =
                        mp4fixtures::be32(0x101) + mp4fixtures::be32(quint32(drive.size()));
                    // The offsets assume blocks of exactly 0x8000 (32768) bytes, laid end to end.
                    // With the mdat at 1000000, first is 1000008 and block 2 is at 1000008 + 65536
                    // = 1065544. A writer with another block size would break this. The offsets
                    // are 32-bit, so the blocks must lie below 4 GiB.
                    for (int i = 0; i < drive.size(); ++i)
                        p += mp4fixtures::be32(quint32(first + qint64(i) * 0x8000)) +
                             mp4fixtures::be32(0x8000);
                    return mp4fixtures::box("gps ", p);
                },
                QByteArray(), true);
        });
    };
    // Turns a writer that takes one fix into the write(i) that freeGps expects. The function
    // pointer is captured by value because the parameter is gone once this returns; drive outlives
    // the calls, so a reference is enough.
    const auto each = [&](QByteArray (*write)(const fixtures::FormFix &)) {
        return [&drive, write](int i) { return write(drive[i]); };
    };
    // This writer takes a list of fixes, so it does not fit the each helper; the lambda hands it a
    // list of one.
    freeGps(
        "nextbase-512g", "form2-nextbase512g-2026_0520_113412.MP4",
        [&](int i) { return fixtures::nextbase512gBlock({drive[i]}); }, true);
    freeGps("vantrue-horsontech", "form2-horsontech-2026_0520_113412.MP4",
            each(fixtures::horsontechBlock), true);
    freeGps("akaso", "form2-akaso-2026_0520_113412.MP4", each(fixtures::akasoBlock), true);
    freeGps("akaso (no index)", "form2-akaso-noindex-2026_0520_113412.MP4",
            each(fixtures::akasoBlock), false);
    freeGps("transcend-bodycam", "form2-bodycam-2026_0520_113412.MP4", each(fixtures::bodyCamBlock),
            true);
    freeGps(
        "eace", "form2-eace-2026_0520_113412.MP4",
        [&](int i) { return fixtures::eaceBlock(drive[i], 3); }, true);
    // ATC: every block holds the ring of the last 30 records, the newest at its turn; the peer
    // reads this form only by its scan, so the file has no index.
    freeGps(
        "freegps-atc", "form2-atc-2026_0520_113412.MP4",
        [&](int i) {
            // For the first 30 blocks the ring is not yet full: block 0 holds one record and block
            // 29 holds 30, in the order of the drive.
            if (i < 30)
                return fixtures::atcBlock(drive.mid(0, i + 1));
            QVector<fixtures::FormFix> ring(30);
            // A record's slot is its number modulo 30, so new ones overwrite the oldest. For i =
            // 31 the loop runs over records 2 to 31: slots 2 to 29 hold records 2 to 29, and slots
            // 0 and 1 hold records 30 and 31.
            for (int k = i - 29; k <= i; ++k)
                ring[k % 30] = drive[k];
            return fixtures::atcBlock(ring);
        },
        false);
    make("nextbase-gdat", "form-gdat-2026_0520_113412.MP4", [&](const QString &path) {
        return bench::rebuild(base, path, nullptr, nullptr, fixtures::gdatBox(drive));
    });
    make("garmin-uuid", "form-garmin-uuid.MP4", [&](const QString &path) {
        return bench::rebuild(base, path, nullptr,
                              [&](qint64) { return fixtures::garminUuidBox(drive); });
    });
    make("kenwood-udta", "form-kenwood-udta.MP4", [&](const QString &path) {
        return bench::rebuild(
            base, path, [&](qint64) { return fixtures::kenwoodUdtaBox(drive); }, nullptr);
    });
    make("autovox-trailer", "form-autovox.MP4", [&](const QString &path) {
        return bench::rebuild(base, path, nullptr, nullptr, fixtures::autoVoxTrailer(drive));
    });
    make("rove-gpmd", "form-rove-gpmd.MP4", [&](const QString &path) {
        QVector<QByteArray> samples;
        for (const fixtures::FormFix &f : drive)
            samples << fixtures::roveTextSample(f);
        return bench::withTrack(base, path, "meta", "gpmd", 1000, samples);
    });
    make("vantrue-fmas", "form-vantrue-fmas.MP4", [&](const QString &path) {
        QVector<QByteArray> samples;
        for (const fixtures::FormFix &f : drive)
            samples << fixtures::fmasRecord(f);
        return bench::withTrack(base, path, "meta", "gpmd", 1000, samples);
    });
    // This form is given a single position, the first of the drive, so its fix count cannot be
    // compared with that of the forms holding the whole drive.
    make("iso6709", "form-iso6709.MP4", [&](const QString &path) {
        return bench::rebuild(base, path, nullptr, [&](qint64) {
            return fixtures::iso6709Udta(drive.first().lat, drive.first().lon, 120);
        });
    });
    return files;
}

// Counts the positions exiftool prints, one line for each. The flag ok tells that the process
// started and ended normally; the exit code does not enter into it.
int exiftoolFixes(const QString &path, bool *ok)
{
    QProcess p;
    // QProcess starts the program without a shell, so the dollar signs reach exiftool unchanged
    // and need no quoting.
    p.start("exiftool", {"-ee", "-n", "-p", "$GPSLatitude $GPSLongitude", path});
    *ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit;
    int lines = 0;
    // Output that ends in a newline leaves an empty last piece: "a\nb\n" splits into three and
    // must count as two.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        lines += line.trimmed().isEmpty() ? 0 : 1;
    return lines;
}

void formsTable(int runs)
{
    const QVector<FormFile> files = formFiles();
    std::printf("\nper storage form: 3-minute 1080p30 recordings, median of %d runs after a "
                "warm-up (page cache warm for both)\n",
                runs);
    std::printf("%-16s %8s %10s %6s %-18s %15s %15s %10s %6s %8s\n", "form", "file MB", "readTrack",
                "fixes", "found as", "bytes read", "ffprobe reads", "exiftool", "fixes", "ratio");
    for (const FormFile &f : files) {
        Track track;
        qint64 bytes = 0;
        // readTrack runs inside this process, while the exiftool time below includes starting a
        // process and collecting its output. The byte count kept is that of the last run.
        const double ours = medianMs(runs, [&] {
            const qint64 before = bytesReadSoFar();
            readTrack(f.path, track);
            bytes = bytesReadSoFar() - before;
        });
        bool ok = true;
        int toolFixes = 0;
        const double tool = medianMs(runs, [&] { toolFixes = exiftoolFixes(f.path, &ok); });
        const double size = QFileInfo(f.path).size();
        // Run once and without a median, because only its byte count is printed and not its time.
        const ChildCost probe =
            runChild("ffprobe", {"-v", "error", "-show_format", "-show_streams", f.path});
        std::printf("%-16s %8.1f %8.2f ms %6d %-18s %6.2f MB %5.2f%% %6.2f MB %5.2f%% %7.1f ms %6d "
                    "%8.3f%s\n",
                    f.form, size / 1e6, ours, track.validCount(), qPrintable(track.form.left(18)),
                    bytes / 1e6, 100.0 * bytes / size, probe.bytes / 1e6,
                    100.0 * probe.bytes / size, tool, toolFixes, ours / tool,
                    ok ? "" : " (exiftool failed)");
        std::fflush(stdout);
    }
    std::printf("ratio = readTrack / exiftool; bytes read = what the read took from the file "
                "(rchar of /proc/self/io, FFmpeg's reads included); ffprobe reads = ffprobe "
                "-show_format -show_streams on the same file (the index only)\n");
    for (const FormFile &f : files) {
        // The forms are picked by the labels given in formFiles, so a label renamed there must be
        // renamed here too.
        if (qstrcmp(f.form, "nmea-subtitle") != 0 && qstrcmp(f.form, "thinkware") != 0)
            continue;
        const double size = QFileInfo(f.path).size();
        const qint64 demuxed = demuxerSubtitleBytes(f.path);
        // The last figure divides by the 180 cues and by 1024: 18432000 bytes would print as 100.0
        // KB a fix.
        std::printf("%-16s every cue through the FFmpeg demuxer: %6.2f MB %5.2f%% (%.1f KB a "
                    "fix)\n",
                    f.form, demuxed / 1e6, 100.0 * demuxed / size, demuxed / 180.0 / 1024);
    }
}

// A card of `clips` clips: hard links of the form recordings, one folder per clip.
void cardTable(int clips)
{
    const QVector<FormFile> files = formFiles();
    if (files.isEmpty())
        return;
    // The folder lies inside the bench data folder because a hard link cannot cross to another
    // file system, as the system's temporary folder may be. It is deleted when the function
    // returns; the recordings keep their own names and so survive.
    QTemporaryDir card(QDir(bench::dataDir()).filePath("card-XXXXXX"));
    QStringList paths;
    double bytes = 0;
    for (int i = 0; i < clips; ++i) {
        // The forms repeat in turn: with 24 recordings, clip 24 is the first form again. A folder
        // per clip, "0000", "0001" and so on, lets the repeats keep the same file name.
        const FormFile &f = files[i % files.size()];
        const QString dir = card.filePath(QString("%1").arg(i, 4, 10, QChar('0')));
        QDir().mkpath(dir);
        const QString path = dir + "/" + QFileInfo(f.path).fileName();
        if (::link(QFile::encodeName(f.path).constData(), QFile::encodeName(path).constData()) !=
            0) {
            std::fprintf(stderr, "could not link %s\n", qPrintable(path));
            return;
        }
        paths << path;
        // A recording is counted once per link, so this is the size the card would have with real
        // copies, not the disk space in use.
        bytes += QFileInfo(f.path).size();
    }
    // The player is expected one folder above the one that holds this bench program.
    const QString player = QCoreApplication::applicationDirPath() + "/../dashcam-player";
    // Warm the page cache for both.
    runChild(player, QStringList{"--export-track", "json"} + paths);
    // The two commands are measured once each, so their times vary more from run to run than the
    // medians in the other tables.
    const ChildCost identify = runChild(player, QStringList{"--identify"} + paths);
    const ChildCost full = runChild(player, QStringList{"--export-track", "json"} + paths);
    std::printf("\ncard of %d clips (%.1f GB, %d forms in turn), page cache warm\n", clips,
                bytes / 1e9, int(files.size()));
    std::printf("%-34s %10s %9s %12s %10s\n", "", "wall", "CPU", "bytes read", "per clip");
    // The total is in MB of 1000000 bytes, the share per clip in KB of 1024 bytes: 102400000 bytes
    // over 1000 clips print as 102.4 MB and 100.0 KB.
    const auto row = [&](const char *name, const ChildCost &c) {
        std::printf("%-34s %7.0f ms %7.2f s %9.1f MB %7.1f KB%s\n", name, c.wallMs, c.cpuSeconds,
                    c.bytes / 1e6, c.bytes / 1024.0 / clips,
                    c.status == 0 ? "" : " (exit status not 0)");
    };
    row("dashcam-player --identify", identify);
    row("dashcam-player --export-track json", full);
    std::printf("ratio identify / full read: wall %.3f, CPU %.3f, bytes %.3f\n",
                identify.wallMs / full.wallMs, identify.cpuSeconds / full.cpuSeconds,
                double(identify.bytes) / double(full.bytes));
    // An estimate from the byte counts alone, with no CPU or seek time in it: 400000000 bytes
    // would give 10.0 s.
    std::printf("at 40 MB/s (an SD card, cold): identify %.1f s, full read %.1f s\n",
                identify.bytes / 40e6, full.bytes / 40e6);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR); // no stream listing per open
    qInstallMessageHandler(quiet);

    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == "--card") {
        // Without a number the card has 1000 clips. Text that is not a number converts to 0 and is
        // raised to 1, which also keeps the division per clip valid.
        cardTable(args.size() > 2 ? qMax(1, args.at(2).toInt()) : 1000);
        return 0;
    }
    if (args.size() > 1 && args.at(1) == "--forms") {
        formsTable(args.size() > 2 ? qMax(1, args.at(2).toInt()) : 3);
        return 0;
    }
    // Holds the generated recording and its subtitle text, and is deleted with its contents at the
    // end of main, so it must stay in scope for as long as path is read.
    QTemporaryDir dir;
    QString path = args.size() > 1 ? args.at(1) : QString();
    const int runs = args.size() > 2 ? qMax(1, args.at(2).toInt()) : 5;
    if (path.isEmpty()) {
        path = dir.filePath("drive-1080p30.mp4");
        if (!generate(path, dir.filePath("gps.srt"))) {
            std::fprintf(stderr, "could not generate the recording\n");
            return 1;
        }
    }
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(path));
        return 1;
    }

    QVector<VcLocation> track;
    // Both reads work on the same file in this process, so the difference between this time and
    // the next one leaves out the cost of starting a program.
    const double ours = medianMs(runs, [&] { readSubtitleTrack(path, track); });
    int fixesWithout = 0;
    const double without = medianMs(runs, [&] { fixesWithout = readWithoutDiscard(path); });
    QByteArray srt;
    bool toolOk = true;
    // The time covers starting ffmpeg and taking its output through a pipe. toolOk is carried from
    // call to call, so one failed run, the warm-up included, marks the line as FAILED.
    const double tool = medianMs(runs, [&] {
        QProcess p;
        p.start(ffmpegTool(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-map",
                               "0:s:0", "-f", "srt", "-"});
        p.waitForFinished(-1);
        srt = p.readAllStandardOutput();
        toolOk = toolOk && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    });

    std::printf("file: %s (%.1f MB)\n", qPrintable(path), QFileInfo(path).size() / 1e6);
    std::printf("median of %d runs after a warm-up\n", runs);
    std::printf("readSubtitleTrack:                   %8.2f ms  (%d samples)\n", ours,
                int(track.size()));
    std::printf("  same read without AVDISCARD_ALL:   %8.2f ms  (%d fixes)\n", without,
                fixesWithout);
    std::printf("ffmpeg -i FILE -map 0:s:0 -f srt -:  %8.2f ms  (%d bytes of SRT%s)\n", tool,
                int(srt.size()), toolOk ? "" : ", FAILED");
    std::printf("ratio readSubtitleTrack / ffmpeg:    %8.3f\n", ours / tool);
    // Without an option the two other tables follow the subtitle comparison, using the same number
    // of runs for the forms and the default size for the card.
    formsTable(runs);
    cardTable(1000);
    return 0;
}
