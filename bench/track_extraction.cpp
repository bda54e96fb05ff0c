// Times readSubtitleTrack against `ffmpeg -i FILE -map 0:s:0 -f srt -` on the same recording:
// a 60 s 1080p30 H.264 + AAC file with a fix per second in its subtitle stream, generated
// unless a file is given. Also times the same read without discarding the other streams, to
// show what skipping their payloads is worth.
//
//   track_extraction [FILE] [RUNS]

#include "gps/TrackLoader.h"
#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString ffmpegTool()
{
    const QString p = QStandardPaths::findExecutable("ffmpeg");
    return p.isEmpty() ? QString("/usr/bin/ffmpeg") : p;
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, '0');
}

// One RMC sentence per second, from 12:00:00, heading north-east from Beijing.
QString gpsSubtitles(int seconds)
{
    QString srt;
    for (int i = 0; i < seconds; ++i) {
        const double lat = 3954.0 + i * 0.006, lon = 11624.0 + i * 0.006;
        const QString body = QString("GPRMC,12%1%2.000,A,%3,N,%4,E,27.0,45.0,120517,,,A")
                                 .arg(twoDigits(i / 60), twoDigits(i % 60))
                                 .arg(lat, 0, 'f', 4)
                                 .arg(lon, 0, 'f', 4);
        unsigned char sum = 0;
        for (char c : body.toLatin1())
            sum ^= static_cast<unsigned char>(c);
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

bool generate(const QString &path, const QString &srtPath)
{
    QFile srt(srtPath);
    if (!srt.open(QIODevice::WriteOnly) || srt.write(gpsSubtitles(60).toLatin1()) < 0)
        return false;
    srt.close();
    std::printf("generating %s (60 s, 1920 x 1080 at 30 fps) ...\n", qPrintable(path));
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Median wall time in milliseconds of `runs` calls, after one warm-up call.
double medianMs(int runs, const std::function<void()> &work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The subtitle read with every stream's packets read in full.
int readWithoutDiscard(const QString &path)
{
    StreamReader reader;
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.subtitleCodecContext())
        return 0;
    int fixes = 0;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    while (reader.readPacket(packet.get()) >= 0) {
        ffmpeg::PacketUnref release(packet.get());
        if (!reader.isSubtitlePacket(packet.get()))
            continue;
        AVSubtitle sub = {};
        int got = 0;
        if (avcodec_decode_subtitle2(reader.subtitleCodecContext(), &sub, &got, packet.get()) >=
                0 &&
            got) {
            for (unsigned i = 0; i < sub.num_rects; ++i) {
                VcLocation l;
                if (sub.rects[i]->ass &&
                    l.parse(subtitleEventText(sub.rects[i]->ass).constData()) == 0)
                    ++fixes;
            }
        }
        avsubtitle_free(&sub);
    }
    reader.close();
    return fixes;
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR); // no stream listing per open
    qInstallMessageHandler(quiet);

    const QStringList args = app.arguments();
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
    const double ours = medianMs(runs, [&] { readSubtitleTrack(path, track); });
    int fixesWithout = 0;
    const double without = medianMs(runs, [&] { fixesWithout = readWithoutDiscard(path); });
    QByteArray srt;
    bool toolOk = true;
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
    return 0;
}
