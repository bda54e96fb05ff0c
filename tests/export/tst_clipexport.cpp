// A range of a drive exported by copy: across a join, checked by decoding the result against
// the clips; the GPS read back; and every refusal and failure leaving the inputs as they were
// and no partial file.
// test-timeout: 300
#include "export/ClipExport.h"
#include "export/GpmfWriter.h"
#include "fixtures/Fixtures.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraTrack.h"
#include "gps/TrackTimeline.h"
#include "media/FFmpegPtr.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kClips = 3;
constexpr double kClipSeconds = 3; // 10 fps, a keyframe every second

// A card of three 3 s front clips (sound, an RMC fix a second on the clock the name says) and
// their rear clips, in one folder; the clips hold frame numbers only through their time.
QString card()
{
    static QString made;
    if (!made.isEmpty())
        return made;
    const QString root = fixtures::tempPath("export-card");
    QDir().mkpath(root);
    for (int c = 0; c < kClips; ++c) {
        const int second = 30 + 3 * c;
        QVector<fixtures::GpsFix> fixes = fixtures::drive(int(kClipSeconds));
        QStringList cues;
        for (int k = 0; k < fixes.size(); ++k) {
            fixtures::GpsFix f = fixes[k];
            f.latitude = 39.9 + (3 * c + k) * 0.0001;
            f.longitude = 116.4 + (3 * c + k) * 0.0002;
            f.day = 15, f.month = 3, f.year = 24;
            f.hour = 14, f.minute = 25, f.second = second + k;
            cues << fixtures::rmcSentence(f);
        }
        fixtures::Recording front;
        front.seconds = kClipSeconds;
        front.width = 160;
        front.height = 120;
        front.rate = "10";
        front.subtitles = cues;
        front.extraArgs = QStringList{"-g", "10"};
        const QString name = QString("2024_0315_1425%1_000%2").arg(second).arg(c + 1);
        fixtures::Recording rear = front;
        rear.width = 96;
        rear.height = 64;
        rear.audio = false;
        rear.subtitles.clear();
        // Keyframes the front's do not share (0 and 1.5 s), so that a rear copied from its
        // keyframe before the front's first picture starts before it.
        rear.extraArgs = QStringList{"-g", "15", "-sc_threshold", "0"};
        if (!fixtures::make(front, root + "/" + name + "F.MP4") ||
            !fixtures::make(rear, root + "/" + name + "R.MP4"))
            return QString();
    }
    made = root;
    return made;
}

QStringList frontClips()
{
    QStringList paths;
    for (const QString &name : QDir(card()).entryList({"*F.MP4"}, QDir::Files, QDir::Name))
        paths << card() + "/" + name;
    return paths;
}

struct Decoded
{
    QVector<double> times;        // pictures' times
    QVector<QByteArray> pictures; // their luma planes
    double soundSeconds = 0;
    double soundStepError = 0; // the largest gap or overlap between two sound frames, seconds
};

// Every picture of the file's `whichVideo`th video stream and the sound's length, decoded.
Decoded decode(const QString &path, int whichVideo = 0)
{
    Decoded d;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return d;
    ffmpeg::FormatContextPtr format(raw);
    avformat_find_stream_info(raw, nullptr);
    ffmpeg::CodecContextPtr video, audio;
    int vi = -1, ai = -1;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVCodecParameters *p = raw->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && whichVideo-- > 0)
            continue;
        if ((p->codec_type != AVMEDIA_TYPE_VIDEO || vi >= 0) &&
            (p->codec_type != AVMEDIA_TYPE_AUDIO || ai >= 0))
            continue;
        const AVCodec *codec = avcodec_find_decoder(p->codec_id);
        ffmpeg::CodecContextPtr c(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(c.get(), p);
        if (avcodec_open2(c.get(), codec, nullptr) < 0)
            continue;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            vi = int(i);
            video = std::move(c);
        } else {
            ai = int(i);
            audio = std::move(c);
        }
    }
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    int64_t samples = 0;
    double soundEnd = -1;
    auto drain = [&](AVCodecContext *c, int index) {
        while (avcodec_receive_frame(c, frame.get()) >= 0) {
            if (index == vi) {
                d.times << frame->best_effort_timestamp * av_q2d(raw->streams[vi]->time_base);
                QByteArray luma;
                for (int y = 0; y < frame->height; ++y)
                    luma.append(
                        reinterpret_cast<const char *>(frame->data[0] + y * frame->linesize[0]),
                        frame->width);
                d.pictures << luma;
            } else {
                const double at =
                    frame->best_effort_timestamp * av_q2d(raw->streams[ai]->time_base);
                if (soundEnd >= 0)
                    d.soundStepError = std::max(d.soundStepError, std::fabs(at - soundEnd));
                soundEnd = at + double(frame->nb_samples) / frame->sample_rate;
                samples += frame->nb_samples;
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        ffmpeg::PacketUnref unref(packet.get());
        AVCodecContext *c = packet->stream_index == vi   ? video.get()
                            : packet->stream_index == ai ? audio.get()
                                                         : nullptr;
        if (!c)
            continue;
        avcodec_send_packet(c, packet.get());
        drain(c, packet->stream_index);
    }
    if (video) {
        avcodec_send_packet(video.get(), nullptr);
        drain(video.get(), vi);
    }
    if (audio) {
        avcodec_send_packet(audio.get(), nullptr);
        drain(audio.get(), ai);
        d.soundSeconds = double(samples) / audio->sample_rate;
    }
    return d;
}

// Mean difference of two luma planes, 0 for the same picture.
double difference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 255;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum / a.size();
}

// The source picture shown at `driveSeconds` of the card's drive, by the front camera or the
// rear.
QByteArray sourcePicture(double driveSeconds, bool rear = false)
{
    static QVector<Decoded> fronts, rears;
    QVector<Decoded> &clips = rear ? rears : fronts;
    if (clips.isEmpty())
        for (const QString &path : frontClips())
            clips << decode(rear ? QString(path).replace("F.MP4", "R.MP4") : path);
    const int clip = std::min(kClips - 1, int(driveSeconds / kClipSeconds));
    const int frame = int(std::lround((driveSeconds - clip * kClipSeconds) * 10));
    return clips.value(clip).pictures.value(frame);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return h.result();
}

QMap<QString, QByteArray> cardHashes()
{
    QMap<QString, QByteArray> hashes;
    for (const QString &name : QDir(card()).entryList(QDir::Files))
        hashes.insert(name, hashOf(card() + "/" + name));
    return hashes;
}

struct Run
{
    int status = -1;
    QByteArray out, err;
};

Run runProgram(const QStringList &arguments, const QString &wrapper = QString())
{
    QProcess process;
    if (wrapper.isEmpty())
        process.start(DASHCAM_BINARY_DIR "/dashcam-player", arguments);
    else
        process.start("unshare", QStringList{"-rm", "sh", "-c", wrapper,
                                             DASHCAM_BINARY_DIR "/dashcam-player"} +
                                     arguments);
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ClipExportRequest requestFor(const QString &output, double from, double to)
{
    ClipExportRequest r;
    QString error;
    if (!driveFromPaths({card()}, 1, r.drive, &error))
        qWarning("%s", qPrintable(error));
    r.from = from;
    r.to = to;
    r.output = output;
    return r;
}

// The valid fixes of the card whose drive time lies in [from, to), by their clock.
QVector<TrackSample> sourceFixes(double from, double to)
{
    QVector<TrackSample> fixes;
    const QStringList clips = frontClips();
    for (int c = 0; c < clips.size(); ++c) {
        Track t;
        readTrack(clips[c], t);
        const QVector<double> times = sampleTimes(t, kClipSeconds);
        for (int i = 0; i < t.samples.size(); ++i) {
            const double at = c * kClipSeconds + times.value(i);
            if (t.samples[i].valid && at >= from && at < to)
                fixes << t.samples[i];
        }
    }
    return fixes;
}

} // namespace

class TestClipExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_ERROR);
        QVERIFY2(!card().isEmpty(), "the card could not be made");
    }

    // The range across the first join, by copy from the keyframe before the mark and exactly
    // from the mark: picture count, first and last picture, sound length, no jump in time.
    void range_acrossJoin_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<double>("firstShown"); // drive second of the first picture
        QTest::newRow("keyframe start") << false << 2.0;
        QTest::newRow("exact start") << true << 2.3;
    }
    void range_acrossJoin()
    {
        QFETCH(bool, exact);
        QFETCH(double, firstShown);
        const QString out = fixtures::tempPath(exact ? "exact.mp4" : "copy.mp4");
        ClipExportRequest request = requestFor(out, 2.3, 5.6);
        request.exact = exact;
        ClipExportResult result;
        QString error;
        QVERIFY2(ClipExport::run(request, result, nullptr, nullptr, &error), qPrintable(error));
        QCOMPARE(result.mux.headMadeAnew, exact);
        QVERIFY(!result.mux.soundMadeAnew);

        const Decoded d = decode(out);
        const int expected = int(std::lround((5.6 - firstShown) * 10));
        QCOMPARE(d.pictures.size(), expected);
        for (int i = 1; i < d.times.size(); ++i)
            QVERIFY2(std::fabs(d.times[i] - d.times[i - 1] - 0.1) < 0.002,
                     qPrintable(QString("time jumps at picture %1: %2 -> %3")
                                    .arg(i)
                                    .arg(d.times[i - 1])
                                    .arg(d.times[i])));
        QCOMPARE(d.times.first(), 0.0);
        // Copied pictures are the source's bits; made-anew ones are close to them.
        QVERIFY(difference(d.pictures.first(), sourcePicture(firstShown)) < (exact ? 2.5 : 0.01));
        QVERIFY(difference(d.pictures.first(), sourcePicture(firstShown + 0.1)) > 1);
        QCOMPARE(difference(d.pictures.last(), sourcePicture(5.5)), 0.0);
        const double length = expected / 10.0;
        QVERIFY2(
            std::fabs(d.soundSeconds - length) < 0.05,
            qPrintable(QString("sound %1 s for %2 s of pictures").arg(d.soundSeconds).arg(length)));
        // At the join the sound goes on within one sound frame (1024 samples at 48 kHz).
        QVERIFY2(d.soundStepError <= 1024.0 / 48000 + 1e-4,
                 qPrintable(QString("sound jumps by %1 s").arg(d.soundStepError)));

        // The fixes of the range, at their new times, with their clock times.
        Track back;
        QVERIFY(readTrack(out, back));
        QCOMPARE(back.form, QString("gopro-gpmf"));
        const QVector<TrackSample> fixes = sourceFixes(firstShown - 0.001, 5.6);
        QCOMPARE(back.validCount(), fixes.size());
        QCOMPARE(result.fixes, fixes.size());
        int k = 0;
        for (const TrackSample &s : back.samples) {
            if (!s.valid)
                continue;
            const TrackSample &f = fixes.at(k++);
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC),
                     QDateTime::fromMSecsSinceEpoch(f.clockMs, Qt::UTC));
            QVERIFY(std::fabs(s.latitude - f.latitude) < 1e-6);
            QVERIFY(std::fabs(s.longitude - f.longitude) < 1e-6);
            QVERIFY(std::fabs(s.speedKmh - f.speedKmh) < 0.01);
            // The fix at 14:25:30 + n s is at drive second n.
            const double drive = (f.clockMs % 60000) / 1000.0 - 30;
            QVERIFY2(
                std::fabs(s.time - (drive - firstShown)) < 0.002,
                qPrintable(QString("fix at %1, expected %2").arg(s.time).arg(drive - firstShown)));
        }
    }

    // A stream that reorders pictures (B-frames) ends in decode order: no picture before the
    // out mark loses its reference, the reference after it is shown too (at most two more
    // pictures, the last a step further on), and no fix past the mark comes along.
    void range_reorderingStream_endsWhole()
    {
        QStringList clips;
        for (int c = 0; c < 2; ++c) {
            QStringList cues;
            for (int k = 0; k < 3; ++k) {
                fixtures::GpsFix f;
                f.latitude = 39.9 + (3 * c + k) * 0.0001;
                f.longitude = 116.4;
                f.second = 3 * c + k;
                cues << fixtures::rmcSentence(f);
            }
            fixtures::Recording r;
            r.seconds = 3;
            r.width = 160;
            r.height = 120;
            r.rate = "10";
            r.subtitles = cues;
            r.extraArgs = QStringList{"-g", "10", "-bf", "2"};
            clips << fixtures::tempPath(QString("bframes-%1.mp4").arg(c));
            QVERIFY(fixtures::make(r, clips.last()));
        }
        ClipExportRequest request;
        QString error;
        QVERIFY(driveFromPaths(clips, 1, request.drive, &error));
        request.from = 1;
        request.to = 5; // a fix is on the mark itself
        request.output = fixtures::tempPath("bframes-out.mp4");
        ClipExportResult result;
        QVERIFY2(ClipExport::run(request, result, nullptr, nullptr, &error), qPrintable(error));
        const Decoded d = decode(request.output);
        QVERIFY2(d.pictures.size() >= 40 && d.pictures.size() <= 42,
                 qPrintable(QString::number(d.pictures.size())));
        for (int i = 1; i < 40; ++i)
            QVERIFY(std::fabs(d.times[i] - d.times[i - 1] - 0.1) < 0.002);
        QVERIFY(d.times.last() < 4.35);
        Track back;
        QVERIFY(readTrack(request.output, back));
        QCOMPARE(back.validCount(), 4); // the fixes of seconds 1, 2, 3 and 4
    }

    // A MOV carries the fixes twice, as NMEA text and as GPMF; the program reads them back
    // from either, and from the command line's output.
    void commandLine_movWithBothTracks()
    {
        const QString out = fixtures::tempPath("both.mov");
        const Run run =
            runProgram({"--export-clip", out, "--from", "00:02.3", "--to", "5.6", card()});
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromUtf8(run.out).trimmed(), QFileInfo(out).absoluteFilePath());
        QVERIFY2(!run.err.contains("%"), "progress is shown on a terminal only");
        QCOMPARE(mediafixtures::probe(out, "stream=codec_name", "s:0"), QString("mov_text"));
        QCOMPARE(mediafixtures::probe(out, "stream=codec_tag_string", "d:0"), QString("gpmd"));
        Track back;
        QVERIFY(readTrack(out, back));
        QCOMPARE(back.form, QString("nmea-subtitle"));
        const QVector<TrackSample> fixes = sourceFixes(2.0, 5.6);
        QCOMPARE(back.validCount(), fixes.size());
        for (int i = 0; i < fixes.size(); ++i) {
            QCOMPARE(back.samples[i].clockMs, fixes[i].clockMs);
            QVERIFY(std::fabs(back.samples[i].latitude - fixes[i].latitude) < 1e-6);
        }
        // Only the GPMF track: read back from the MOV as well.
        const QString gpmdOnly = fixtures::tempPath("gpmd.mov");
        const Run gpx = runProgram({"--export-clip", gpmdOnly, "--from", "2.3", "--to", "5.6",
                                    "--gps", "gpmd", "--gpx", card()});
        QCOMPARE(gpx.status, 0);
        const QString gpxPath = fixtures::tempPath("gpmd.gpx");
        QCOMPARE(gpx.out, (QFileInfo(gpmdOnly).absoluteFilePath() + "\n" +
                           QFileInfo(gpxPath).absoluteFilePath() + "\n")
                              .toUtf8());
        QCOMPARE(readAll(gpxPath).count("<trkpt"), fixes.size());
        QVERIFY(readTrack(gpmdOnly, back));
        QCOMPARE(back.form, QString("gopro-gpmf"));
        QCOMPARE(back.validCount(), fixes.size());
    }

    // Another tool reads the same fixes: ExifTool, where it is installed.
    void exiftool_readsTheSameFixes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("gps");
        QTest::newRow("mp4 gpmd") << "tool.mp4"
                                  << "gpmd";
        QTest::newRow("mov gpmd") << "tool.mov"
                                  << "gpmd";
        QTest::newRow("mov nmea") << "tool-nmea.mov"
                                  << "nmea";
    }
    void exiftool_readsTheSameFixes()
    {
        QFETCH(QString, name);
        QFETCH(QString, gps);
        const QString tool = QStandardPaths::findExecutable("exiftool");
        if (tool.isEmpty())
            QSKIP("exiftool is not installed");
        const QString out = fixtures::tempPath(name);
        QCOMPARE(
            runProgram({"--export-clip", out, "--from", "2.3", "--to", "5.6", "--gps", gps, card()})
                .status,
            0);
        QByteArray text;
        QCOMPARE(fixtures::runTool(tool,
                                   {"-ee", "-n", "-q", "-q", "-p",
                                    "$GPSDateTime|$GPSLatitude|$GPSLongitude", out},
                                   &text),
                 0);
        QStringList lines;
        for (const QByteArray &line : text.split('\n'))
            if (line.count('|') == 2)
                lines << QString::fromUtf8(line);
        const QVector<TrackSample> fixes = sourceFixes(2.0, 5.6);
        QCOMPARE(lines.size(), fixes.size());
        for (int i = 0; i < fixes.size(); ++i) {
            const QStringList f = lines[i].split('|');
            QCOMPARE(f[0].left(19), QDateTime::fromMSecsSinceEpoch(fixes[i].clockMs, Qt::UTC)
                                        .toString("yyyy:MM:dd HH:mm:ss"));
            QVERIFY2(std::fabs(f[1].toDouble() - fixes[i].latitude) < 1e-6, qPrintable(lines[i]));
            QVERIFY2(std::fabs(f[2].toDouble() - fixes[i].longitude) < 1e-6, qPrintable(lines[i]));
        }
    }

    // Refusals and failures on the command line: each says why, leaves every input and an
    // existing output byte for byte as they were, and leaves no partial file.
    void commandLine_refusesAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("output"); // "@" is the card's folder, "%" a fresh one
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("mount"); // a tmpfs mounted on the fresh folder first
        QTest::addColumn<QString>("message");
        const QString clip = "2024_0315_142530_0001F.MP4";
        QTest::newRow("the input itself") << "@/" + clip << QStringList{"--force"} << ""
                                          << "is the input";
        QTest::newRow("another spelling")
            << "@/./../export-card//" + clip << QStringList{"--force"} << ""
            << "is the input";
        QTest::newRow("a link to it") << "%/link.mp4" << QStringList{"--force"} << ""
                                      << "is the input";
        QTest::newRow("a hard link to it") << "%/hard.mp4" << QStringList{"--force"} << ""
                                           << "is the input";
        QTest::newRow("another camera's clip it reads")
            << "@/2024_0315_142530_0001R.MP4" << QStringList{"--force", "--cameras", "all"} << ""
            << "is the input";
        QTest::newRow("existing output") << "%/old.mp4" << QStringList() << ""
                                         << "exists already";
        QTest::newRow("unwritable folder") << "%/new.mp4" << QStringList() << "ro,size=1m"
                                           << "could not write";
        QTest::newRow("full disk over an old file")
            << "%/old.mp4" << QStringList{"--force"} << "size=48k"
            << "No space left";
        QTest::newRow("no such trip") << "%/new.mp4" << QStringList{"--trip", "2"} << ""
                                      << "there is no trip 2";
        QTest::newRow("shaping without re-encode")
            << "%/new.mp4" << QStringList{"--size", "640x360"} << ""
            << "need --reencode";
        QTest::newRow("crop outside the picture")
            << "%/new.mp4" << QStringList{"--reencode", "--crop", "100,100,200,200"} << ""
            << "not inside";
        QTest::newRow("every camera in a re-encode")
            << "%/new.mp4" << QStringList{"--cameras", "all", "--reencode"} << ""
            << "with a layout";
        QTest::newRow("cameras that cannot join") << "%/new.mp4" << QStringList{"REAR"} << ""
                                                  << "cannot be joined";
    }
    void commandLine_refusesAndLeavesNothing()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, extra);
        QFETCH(QString, mount);
        QFETCH(QString, message);
        static int n = 0;
        const QString fresh = fixtures::tempPath(QString("refusal-%1").arg(++n));
        QVERIFY(QDir().mkpath(fresh));
        const QString input = card() + "/2024_0315_142530_0001F.MP4";
        QFile::link(input, fresh + "/link.mp4");
        QVERIFY(::link(QFile::encodeName(input).constData(),
                       QFile::encodeName(fresh + "/hard.mp4").constData()) == 0);
        QByteArray old;
        while (old.size() < 20000)
            old += "o\n";
        QVERIFY(fixtures::writeFile(fresh + "/old.mp4", old));
        output.replace("@", card()).replace("%", fresh);
        const QMap<QString, QByteArray> before = cardHashes();

        QStringList arguments = {"--export-clip", output, "--from", "1", "--to", "7.5"};
        QStringList inputs = {card()};
        if (extra.contains("REAR")) {
            extra.removeAll("REAR");
            inputs = QStringList{input, card() + "/2024_0315_142533_0002R.MP4"};
        }
        arguments << extra << inputs;
        QString wrapper;
        if (!mount.isEmpty()) {
            // The tmpfs hides the folder's files: the old file is made again inside it.
            const QString remake =
                mount.startsWith("ro")
                    ? QString()
                    : QString("yes o | head -c 20000 > '%1/old.mp4'; ").arg(fresh);
            wrapper = QString("mount -t tmpfs -o %1 tmpfs '%2' || exit 99; %3"
                              "\"$0\" \"$@\"; s=$?; ls -A '%2' >&2; "
                              "cat '%2/old.mp4' 2>/dev/null | sha1sum >&2; exit $s")
                          .arg(mount, fresh, remake);
        }
        const Run run = runProgram(arguments, wrapper);
        if (!mount.isEmpty() && run.status == 99)
            QSKIP("cannot mount a tmpfs here (no user namespaces)");
        QVERIFY2(run.status != 0 && run.status != -1, run.err.constData());
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(cardHashes(), before);
        const QStringList left = QDir(fresh).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(left, (QStringList{"hard.mp4", "link.mp4", "old.mp4"}));
        QCOMPARE(readAll(fresh + "/old.mp4"), old);
        if (!mount.isEmpty()) {
            // Inside the tmpfs: only the old file, whole.
            const QByteArray want = mount.startsWith("ro") ? "" : "old.mp4\n";
            QVERIFY2(run.err.contains(want + QCryptographicHash::hash(
                                                 mount.startsWith("ro") ? QByteArray() : old,
                                                 QCryptographicHash::Sha1)
                                                 .toHex()),
                     run.err.constData());
        }
    }

    // A pipe is refused before it is opened: nothing reads it, and opening it would wait.
    void commandLine_pipeOutput_isRefusedAtOnce()
    {
        const QString pipe = fixtures::tempPath("export-pipe.mp4");
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const Run run = runProgram({"--export-clip", pipe, "--from", "1", "--to", "2", card()});
        QVERIFY2(run.status > 0, run.err.constData());
        QVERIFY2(run.err.contains("is a device"), run.err.constData());
        QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    }

    // Broken recordings: refused with a reason, or exported as far as they hold; never a crash
    // or a partial file.
    void brokenClips_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("cut in mdat") << int(fixtures::Standard::Truncated);
        QTest::newRow("zero bytes") << int(fixtures::Standard::ZeroBytes);
        QTest::newRow("not media") << int(fixtures::Standard::NotMedia);
    }
    void brokenClips()
    {
        QFETCH(int, which);
        const QString broken = fixtures::standard(fixtures::Standard(which));
        QVERIFY(!broken.isEmpty());
        const QString out = fixtures::tempPath(QString("broken-%1.mp4").arg(which));
        const Run run = runProgram(
            {"--export-clip", out, "--from", "0", "--to", "4", frontClips().first(), broken});
        if (run.status == 0) {
            QVERIFY(decode(out).pictures.size() >= 30);
        } else {
            QCOMPARE(run.status, 1);
            QVERIFY2(run.err.contains(QFileInfo(broken).fileName().toUtf8()), run.err.constData());
            QVERIFY(!QFileInfo::exists(out));
        }
        QCOMPARE(QDir(QFileInfo(out).path()).entryList({".broken-*"}, QDir::Hidden | QDir::Files),
                 QStringList());
    }

    // Cancel, and a clip that goes away while the export runs: false with the reason, no file.
    void stopped_leavesNoFile_data()
    {
        QTest::addColumn<bool>("removeClip");
        QTest::newRow("cancel") << false;
        QTest::newRow("clip removed") << true;
    }
    void stopped_leavesNoFile()
    {
        QFETCH(bool, removeClip);
        const QString folder = fixtures::tempPath(removeClip ? "removed" : "cancelled");
        QDir().mkpath(folder);
        QStringList clips;
        for (const QString &clip : frontClips()) {
            clips << folder + "/" + QFileInfo(clip).fileName();
            QVERIFY(QFile::copy(clip, clips.last()));
        }
        ClipExportRequest request;
        QString error;
        QVERIFY(driveFromPaths(clips, 1, request.drive, &error));
        request.from = 1;
        request.to = 8;
        request.output = folder + "/out.mp4";
        std::atomic<bool> cancel{false};
        auto progress = [&](double, double) {
            if (removeClip)
                QFile::remove(clips[1]);
            else
                cancel = true;
        };
        ClipExportResult result;
        QVERIFY(!ClipExport::run(request, result, progress, &cancel, &error));
        QVERIFY2(error.contains(removeClip ? "no longer there" : "cancelled"), qPrintable(error));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), removeClip ? 2 : 3);
        QVERIFY(!QFileInfo::exists(request.output));
    }

    // Made anew at another size with every overlay: the range's pictures at their times, the
    // data drawn where asked and nowhere else, the sound throughout, the fixes read back.
    void reencode_withOverlays()
    {
        const QString out = fixtures::tempPath("reencoded.mp4");
        const Run run =
            runProgram({"--export-clip", out, "--from", "2.3", "--to", "5.6", "--reencode",
                        "--size", "320x240", "--overlay",
                        "time:tl,speed:bl,position:tl,gforce,map:br,watermark=W:tr", card()});
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(mediafixtures::probe(out, "stream=width"), QString("320"));
        const Decoded d = decode(out);
        QCOMPARE(d.pictures.size(), 33);
        for (int i = 1; i < d.times.size(); ++i)
            QVERIFY(std::fabs(d.times[i] - d.times[i - 1] - 0.1) < 0.002);
        QVERIFY2(std::fabs(d.soundSeconds - 3.3) < 0.05,
                 qPrintable(QString::number(d.soundSeconds)));
        // The picture is the source's scaled twice up: compare the middle band, where nothing
        // is drawn, against the source at 2.3 s; the top-left corner carries the time.
        const QByteArray src = sourcePicture(2.3);
        auto at = [](const QByteArray &plane, int width, int x, int y) {
            return int(quint8(plane.at(y * width + x)));
        };
        double middle = 0, corner = 0;
        int n = 0;
        for (int y = 100; y < 140; y += 2)
            for (int x = 40; x < 280; x += 2, ++n)
                middle += std::abs(at(d.pictures.first(), 320, x, y) - at(src, 160, x / 2, y / 2));
        for (int y = 10; y < 22; ++y)
            for (int x = 10; x < 100; ++x)
                corner += std::abs(at(d.pictures.first(), 320, x, y) - at(src, 160, x / 2, y / 2));
        QVERIFY2(middle / n < 12, qPrintable(QString::number(middle / n)));
        QVERIFY2(corner / (12 * 90) > 20, qPrintable(QString::number(corner / (12 * 90))));
        Track back;
        QVERIFY(readTrack(out, back));
        QCOMPARE(back.validCount(), sourceFixes(2.3, 5.6).size());
    }

    // Cameras side by side: the rear's picture of the same moment fills the right half.
    void reencode_sideBySide()
    {
        const QString out = fixtures::tempPath("side.mp4");
        const Run run = runProgram({"--export-clip", out, "--from", "2.3", "--to", "5.6",
                                    "--reencode", "--layout", "side", card()});
        QVERIFY2(run.status == 0, run.err.constData());
        const Decoded d = decode(out);
        QCOMPARE(d.pictures.size(), 33);
        const QByteArray &p = d.pictures.last();
        QCOMPARE(p.size(), 320 * 120);
        // The lead on the left is the front's picture; the right half is the rear's (the same
        // test pattern at another size), not the black of a missing camera.
        double left = 0, right = 0;
        for (int y = 30; y < 90; ++y)
            for (int x = 0; x < 160; ++x) {
                left += std::abs(int(quint8(p[y * 320 + x])) -
                                 int(quint8(sourcePicture(5.5).at(y * 160 + x))));
                right += quint8(p[y * 320 + 160 + x]);
            }
        QVERIFY2(left / (60 * 160) < 12, qPrintable(QString::number(left / (60 * 160))));
        QVERIFY2(right / (60 * 160) > 40, qPrintable(QString::number(right / (60 * 160))));
        // Files given one by one have no other camera to lay out.
        const Run refused =
            runProgram({"--export-clip", fixtures::tempPath("grid.mp4"), "--from", "1", "--to", "2",
                        "--reencode", "--layout", "grid", frontClips().first()});
        QCOMPARE(refused.status, 1);
        QVERIFY(refused.err.contains("no other camera"));
    }

    // Every camera copied: the rear as a second video track, in step with the front across
    // the join. The rear's keyframe before the front's first picture lies earlier (1.5 s): the
    // pictures before it are decoded but not shown, so both tracks start with the same moment,
    // from the front's keyframe or, with an exact start, from the mark.
    void copy_allCameras_inStep_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<double>("start");
        QTest::newRow("keyframe start") << false << 2.0;
        QTest::newRow("exact start") << true << 2.3;
    }
    void copy_allCameras_inStep()
    {
        QFETCH(bool, exact);
        QFETCH(double, start);
        ClipExportRequest request =
            requestFor(fixtures::tempPath(QString("all-%1.mp4").arg(exact)), 2.3, 5.6);
        request.allCameras = true;
        request.exact = exact;
        const int count = int(std::lround((5.6 - start) * 10));
        ClipExportResult result;
        QString error;
        QVERIFY2(ClipExport::run(request, result, nullptr, nullptr, &error), qPrintable(error));
        QCOMPARE(result.mux.otherTracks, 1);
        QCOMPARE(mediafixtures::probe(request.output, "stream=width", "v:1"), QString("96"));
        QCOMPARE(mediafixtures::probe(request.output, "stream=width", "v:2"), QString());
        const Decoded front = decode(request.output, 0);
        const Decoded rear = decode(request.output, 1);
        QCOMPARE(front.pictures.size(), count);
        QCOMPARE(rear.pictures.size(), count);
        QCOMPARE(rear.times.first(), front.times.first());
        QVERIFY(std::fabs(rear.times.last() - front.times.last()) < 1e-6);
        for (int i = 1; i < rear.times.size(); ++i)
            QVERIFY2(std::fabs(rear.times[i] - rear.times[i - 1] - 0.1) < 0.002,
                     qPrintable(QString::number(rear.times[i])));
        // Copied, so bit for bit the rear's own pictures of the front's moments: the first,
        // the one after the join at 3.0 s, the last at 5.5 s.
        QCOMPARE(rear.pictures.first(), sourcePicture(start, true));
        QCOMPARE(rear.pictures.at(int(std::lround((3.0 - start) * 10))), sourcePicture(3.0, true));
        QCOMPARE(rear.pictures.last(), sourcePicture(5.5, true));
        Track back;
        QVERIFY(readTrack(request.output, back));
        QCOMPARE(back.validCount(), sourceFixes(start, 5.6).size());
        if (exact)
            return;

        // A re-encode puts the cameras in one picture instead.
        request.reencode = true;
        QVERIFY(!ClipExport::run(request, result, nullptr, nullptr, &error));
        QVERIFY2(error.contains("layout"), qPrintable(error));
    }

    // A moment without a rear: the rear's track starts with the first moment that has one,
    // at that moment's place in the output.
    void copy_allCameras_cameraMissingFromAMoment()
    {
        const QString partial = fixtures::tempPath("partial-card");
        QVERIFY(QDir().mkpath(partial));
        for (const char *name : {"2024_0315_142530_0001F.MP4", "2024_0315_142533_0002F.MP4",
                                 "2024_0315_142533_0002R.MP4"})
            QVERIFY(QFile::copy(card() + "/" + name, partial + "/" + QString(name)));
        ClipExportRequest request;
        QString error;
        QVERIFY(driveFromPaths({partial}, 1, request.drive, &error));
        request.from = 2.3;
        request.to = 5.6;
        request.output = fixtures::tempPath("partial.mp4");
        request.allCameras = true;
        ClipExportResult result;
        QVERIFY2(ClipExport::run(request, result, nullptr, nullptr, &error), qPrintable(error));
        QCOMPARE(result.mux.otherTracks, 1);
        const Decoded front = decode(request.output, 0);
        const Decoded rear = decode(request.output, 1);
        QCOMPARE(front.pictures.size(), 36);
        QCOMPARE(rear.pictures.size(), 26);
        // The join is 1 s into the output (the front from its keyframe at 2.0 s).
        QVERIFY2(std::fabs(rear.times.first() - 1.0) < 0.002,
                 qPrintable(QString::number(rear.times.first())));
        QVERIFY(std::fabs(rear.times.last() - front.times.last()) < 1e-6);
        QCOMPARE(rear.pictures.first(), sourcePicture(3.0, true));

        // A rear clip of another size cannot continue the rear's track: refused, naming both,
        // and nothing written.
        fixtures::Recording bigger;
        bigger.seconds = kClipSeconds;
        bigger.width = 128;
        bigger.height = 96;
        bigger.rate = "10";
        bigger.audio = false;
        QVERIFY(fixtures::make(bigger, partial + "/2024_0315_142530_0001R.MP4"));
        QVERIFY(driveFromPaths({partial}, 1, request.drive, &error));
        request.output = fixtures::tempPath("partial-refused.mp4");
        QVERIFY(!ClipExport::run(request, result, nullptr, nullptr, &error));
        QVERIFY2(error.contains("cannot be joined") && error.contains("0001R.MP4") &&
                     error.contains("0002R.MP4"),
                 qPrintable(error));
        QVERIFY(!QFile::exists(request.output));
    }

    // The index goes to the front by inserting blocks where the file system can (ext4, XFS)
    // and by moving the data where it cannot (tmpfs): the same whole file either way.
    void copy_indexToFront_whereBlocksCannotBeInserted()
    {
        const QString fresh = fixtures::tempPath("no-insert");
        QVERIFY(QDir().mkpath(fresh + "/mount"));
        const QString kept = fresh + "/kept.mp4";
        const QString wrapper =
            QString("mount -t tmpfs -o size=8m tmpfs '%1/mount' || exit 99; \"$0\" \"$@\"; "
                    "s=$?; cp '%1/mount/out.mp4' '%2'; exit $s")
                .arg(fresh, kept);
        const Run run = runProgram(
            {"--export-clip", fresh + "/mount/out.mp4", "--from", "2.3", "--to", "5.6", card()},
            wrapper);
        if (run.status == 99)
            QSKIP("cannot mount a tmpfs here (no user namespaces)");
        QVERIFY2(run.status == 0, run.err.constData());
        const QByteArray bytes = readAll(kept);
        QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));
        QCOMPARE(bytes.mid(qFromBigEndian<quint32>(bytes.constData()) + 4, 4), QByteArray("moov"));
        const Decoded d = decode(kept);
        QCOMPARE(d.pictures.size(), 36);
        QCOMPARE(d.pictures.first(), sourcePicture(2.0));
        QCOMPARE(d.pictures.last(), sourcePicture(5.5));
        Track back;
        QVERIFY(readTrack(kept, back));
        QCOMPARE(back.validCount(), sourceFixes(2.0, 5.6).size());
    }

    // A drive whose second clip is smaller than the first: made anew at the first's size, every
    // picture of both (the smaller one shown whole, not read as if it had the first's size).
    void reencode_clipsOfTwoSizes()
    {
        const QString rear = QDir(card()).entryList({"*R.MP4"}, QDir::Files, QDir::Name).first();
        ClipExportRequest request;
        QString error;
        QVERIFY(driveFromPaths({frontClips()[0], card() + "/" + rear}, 1, request.drive, &error));
        request.from = 2;
        request.to = 4.5;
        request.reencode = true;
        request.output = fixtures::tempPath("two-sizes.mp4");
        ClipExportResult result;
        QVERIFY2(ClipExport::run(request, result, nullptr, nullptr, &error), qPrintable(error));
        QCOMPARE(mediafixtures::probe(request.output, "stream=width"), QString("160"));
        const Decoded d = decode(request.output);
        QCOMPARE(d.pictures.size(), 25);
        // The last picture is the rear clip's at 1.4 s stretched to 160 x 120.
        const QByteArray small = sourcePicture(1.4, true);
        QCOMPARE(small.size(), 96 * 64);
        double off = 0;
        for (int y = 4; y < 116; ++y)
            for (int x = 4; x < 156; ++x)
                off += std::abs(int(quint8(d.pictures.last().at(y * 160 + x))) -
                                int(quint8(small.at((y * 64 / 120) * 96 + x * 96 / 160))));
        off /= 112 * 152;
        QVERIFY2(off < 12, qPrintable(QString::number(off)));
        // The sound of the first clip, silence for the second's 1.5 s.
        QVERIFY2(std::fabs(d.soundSeconds - 2.5) < 0.05,
                 qPrintable(QString::number(d.soundSeconds)));
    }

    // Clips whose sound differs (rate, channels) or is missing: the sound is made anew and
    // runs the whole range, each clip's within a sound frame of its pictures.
    void sound_madeAnew_whenClipsDiffer()
    {
        fixtures::Recording other;
        other.seconds = kClipSeconds;
        other.width = 160;
        other.height = 120;
        other.rate = "10";
        other.sampleRate = 44100;
        other.channels = 1;
        other.extraArgs = QStringList{"-g", "10"};
        fixtures::Recording silent = other;
        silent.audio = false;
        const QString a = fixtures::tempPath("other-sound.mp4");
        const QString b = fixtures::tempPath("no-sound.mp4");
        QVERIFY(fixtures::make(other, a) && fixtures::make(silent, b));
        ClipExportRequest request;
        QString error;
        QVERIFY(driveFromPaths({frontClips()[0], a, b, frontClips()[1]}, 1, request.drive, &error));
        request.from = 1;
        request.to = 11.5;
        request.output = fixtures::tempPath("sound.mp4");
        ClipExportResult result;
        QVERIFY2(ClipExport::run(request, result, nullptr, nullptr, &error), qPrintable(error));
        QVERIFY(result.mux.soundMadeAnew);
        const Decoded d = decode(request.output);
        QCOMPARE(d.pictures.size(), 105);
        QVERIFY2(std::fabs(d.soundSeconds - 10.5) < 0.05,
                 qPrintable(QString::number(d.soundSeconds)));
    }
};

DASHCAM_TEST_MAIN(TestClipExport)
#include "tst_clipexport.moc"
