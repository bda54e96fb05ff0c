// How long the window's event loop stalls while the track of a 3-minute 4K recording is read:
// in the background (TrackReader, as the window does it) against the same read on the GUI
// thread (as it was done before), beside `ffmpeg -i FILE -map 0:s:0 -f srt -` reading the
// same subtitle track. A 1 ms timer in the GUI thread records the longest gap between its
// ticks during each read.
//
//   track_read_gui [FILE] [RUNS]

#include "BenchMedia.h"
#include "app/TrackReader.h"
#include "gps/CameraTrack.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, '0');
}

// One RMC sentence per second as SRT cues.
QString gpsSubtitles(int seconds)
{
    QString srt;
    for (int i = 0; i < seconds; ++i) {
        const QString body = QString("GPRMC,12%1%2.000,A,%3,N,%4,E,27.0,45.0,120517,,,A")
                                 .arg(twoDigits(i / 60), twoDigits(i % 60))
                                 .arg(3954.0 + i * 0.006, 0, 'f', 4)
                                 .arg(11624.0 + i * 0.006, 0, 'f', 4);
        unsigned char sum = 0;
        for (char c : body.toLatin1())
            sum ^= static_cast<unsigned char>(c);
        srt += QString("%1\n00:%2:%3,000 --> 00:%4:%5,000\n$%6*%7\n\n")
                   .arg(i + 1)
                   .arg(twoDigits(i / 60), twoDigits(i % 60))
                   .arg(twoDigits((i + 1) / 60), twoDigits((i + 1) % 60))
                   .arg(body)
                   .arg(QString::number(sum, 16).rightJustified(2, '0').toUpper());
    }
    return srt;
}

QString recording4k()
{
    const QString srt = QDir(bench::dataDir()).filePath("gps-180s.srt");
    QFile f(srt);
    if (!f.open(QIODevice::WriteOnly) || f.write(gpsSubtitles(180).toLatin1()) < 0)
        return QString();
    f.close();
    // MPEG-4 part 2 encodes 4K quickly; the size per second is what a camera writes.
    return bench::makeOnce("gps-4k30-180s.mp4",
                           {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=180",
                            "-i", srt, "-map", "0:v", "-map", "1:s", "-c:v", "mpeg4", "-b:v", "40M",
                            "-c:s", "mov_text", "-t", "180"});
}

// Runs `work` while a 1 ms timer ticks in this thread; returns the longest gap in ms.
template <typename Work> double longestGap(Work work, double *elapsedMs)
{
    QElapsedTimer clock, since;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    tick.start();
    // Let the timer settle before the read starts.
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    longest = 0;
    since.start();
    clock.start();
    work();
    *elapsedMs = clock.nsecsElapsed() / 1e6;
    tick.stop();
    return std::max(longest, since.nsecsElapsed() / 1e6);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : recording4k();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (path.isEmpty()) {
        std::fprintf(stderr, "no recording\n");
        return 1;
    }
    std::printf("%s, %.0f MB\n", qPrintable(path), QFileInfo(path).size() / 1e6);

    std::vector<double> backgroundGap, backgroundTime, guiGap, guiTime, peerTime;
    int samples = 0;
    for (int k = 0; k < runs; ++k) {
        double elapsed = 0;
        TrackReader reader;
        backgroundGap.push_back(longestGap(
            [&] {
                QEventLoop wait;
                QObject::connect(&reader, &TrackReader::trackRead, &wait,
                                 [&](const QString &, const Track &t) {
                                     samples = t.samples.size();
                                     wait.quit();
                                 });
                reader.start(path);
                wait.exec();
            },
            &elapsed));
        backgroundTime.push_back(elapsed);

        guiGap.push_back(longestGap(
            [&] {
                Track t;
                readTrack(path, t);
            },
            &elapsed));
        guiTime.push_back(elapsed);

        QElapsedTimer clock;
        clock.start();
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-nostdin", "-v", "error", "-i", path, "-map", "0:s:0", "-f", "srt", "-"});
        ffmpeg.waitForFinished(-1);
        peerTime.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("samples read: %d, runs: %d (medians)\n", samples, runs);
    std::printf("background read: longest GUI gap %.1f ms (goal: under 50 ms), read %.0f ms\n",
                median(backgroundGap), median(backgroundTime));
    std::printf("read on the GUI thread: longest GUI gap %.1f ms, read %.0f ms\n", median(guiGap),
                median(guiTime));
    std::printf("ffmpeg -map 0:s:0 -f srt: %.0f ms; our read / ffmpeg = %.2f; GUI gap "
                "background / GUI-thread read = %.3f\n",
                median(peerTime), median(backgroundTime) / median(peerTime),
                median(backgroundGap) / median(guiGap));
    return 0;
}
