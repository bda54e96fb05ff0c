// A card of many clips scanned in the background while the window's event loop runs: the
// longest the GUI thread went without handling a 5 ms timer (the bound is 50 ms), when
// the first trip was listed and when the scan ended, beside ffprobe reading the duration of a
// share of the same files (one process per file, as a script would) scaled to all of them.
//   card_scan [clips]   (default 1000 clips, half front, half rear: once empty files, once
//                        copies of a 2 s 64 x 48 recording)
#include "trips/TripController.h"
#include "trips/TripListWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QStringList makeCard(const QString &root, int count, const QString &source)
{
    QStringList files;
    const QDateTime first(QDate(2024, 3, 15), QTime(8, 0, 0), Qt::UTC);
    QDir().mkpath(root + "/Normal/Front");
    QDir().mkpath(root + "/Normal/Rear");
    for (int i = 0; i < count; ++i) {
        const QDateTime at = first.addSecs(60 * (i / 2));
        const bool rear = i % 2;
        const QString file =
            QString("%1/Normal/%2/%3_%4%5")
                .arg(root, rear ? "Rear" : "Front", at.toString("yyyy_MMdd_HHmmss"))
                .arg(i / 2 + 1, 4, 10, QChar('0'))
                .arg(rear ? "R.MP4" : "F.MP4");
        if (source.isEmpty()) {
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                files << file;
        } else if (QFile::copy(source, file)) {
            files << file;
        }
    }
    return files;
}

void run(QApplication &app, const QString &label, const QString &root, int count,
         const QString &source)
{
    const QStringList files = makeCard(root, count, source);
    TripListWidget list;
    list.resize(300, 400);
    list.show();
    TripController trips(&list);

    QElapsedTimer clock, sinceTick;
    qint64 worstGap = 0, firstTripMs = -1, endMs = -1;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, sinceTick.elapsed());
        sinceTick.restart();
        if (firstTripMs < 0 && list.tripCount() > 0)
            firstTripMs = clock.elapsed();
    });
    QObject::connect(&trips, &TripController::scanFinished,
                     [&](const QString &, int, int) { endMs = clock.elapsed(); });
    clock.start();
    sinceTick.start();
    tick.start();
    trips.addFolder(root);
    while (endMs < 0 && clock.elapsed() < 600000)
        app.processEvents(QEventLoop::AllEvents, 5);
    // A few more ticks after the last rows went in.
    const qint64 settle = clock.elapsed() + 200;
    while (clock.elapsed() < settle)
        app.processEvents(QEventLoop::AllEvents, 5);

    // The peer: ffprobe's format duration, one process per file, on a share of the card.
    const int sample = std::min<int>(files.size(), 50);
    QElapsedTimer probeClock;
    probeClock.start();
    for (int i = 0; i < sample; ++i) {
        QProcess p;
        p.start("ffprobe",
                {"-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", files.at(i)});
        p.waitForFinished(10000);
    }
    const double probeAll = probeClock.elapsed() * double(files.size()) / std::max(1, sample);

    std::printf("%s: clips %d, trips %d\n", qPrintable(label), int(files.size()), list.tripCount());
    std::printf("  longest GUI gap while scanning: %lld ms (bound 50 ms, timer 5 ms)\n",
                (long long)worstGap);
    std::printf("  first trip listed after %lld ms, scan done after %lld ms\n",
                (long long)firstTripMs, (long long)endMs);
    std::printf("  ffprobe, one process per clip: %.0f ms for all (timed on %d)\n", probeAll,
                sample);
    std::printf("  scan / ffprobe: %.3f\n", probeAll > 0 ? endMs / probeAll : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    const QString tiny = dir.path() + "/tiny.mp4";
    QProcess make;
    make.start("ffmpeg", {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "testsrc2=size=64x48:rate=10:duration=2", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", tiny});
    make.waitForFinished(60000);
    run(app, "empty files", dir.path() + "/empty", count, QString());
    run(app, "tiny recordings", dir.path() + "/tiny", count, tiny);
    return 0;
}
