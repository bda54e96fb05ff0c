// A card of many clips scanned in the background while the window's event loop runs: the
// longest the GUI thread went without handling a 5 ms timer (the bound is 50 ms), when
// the first trip was listed and when the scan ended, beside ffprobe reading the duration of a
// share of the same files (one process per file, as a script would) scaled to all of them.
// Each card is scanned twice, as two runs of the program would: with its clip store cold (no
// store yet), then warm (the store the first scan wrote); each says how many clips it read
// from their files.
//   card_scan [clips]   (default 1000 clips, half front, half rear: once empty files, once
//                        copies of a 2 s 64 x 48 recording, once copies of a 50 s recording
//                        with an RMC cue a second)
#include "trips/ClipCache.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "trips/TripScanner.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// "$GPRMC,...*hh" of a car heading east from (39.9, 116.4) at 50 km/h, one fix a second.
QString rmc(int second)
{
    const double minutes = 24.0 + second * 0.0139 * 60 / 111.32 / 0.767;
    const QString body = QString("GPRMC,0800%1.000,A,3954.0000,N,116%2,E,27.0,90.0,150324,,,A")
                             .arg(second, 2, 10, QChar('0'))
                             .arg(minutes, 7, 'f', 4, QChar('0'));
    quint8 sum = 0;
    for (const QChar c : body)
        sum ^= quint8(c.toLatin1());
    return QString("$%1*%2").arg(body).arg(sum, 2, 16, QChar('0')).toUpper();
}

// A 50 s clip, 64 x 48 at 1 fps, with an RMC subtitle cue a second: what a card's clips
// carry, so the store holds real tracks. Empty when ffmpeg failed.
QString makeDrive(const QString &folder)
{
    QFile srt(folder + "/drive.srt");
    if (!srt.open(QIODevice::WriteOnly))
        return QString();
    for (int i = 0; i < 50; ++i)
        srt.write(QString("%1\n00:00:%2,000 --> 00:00:%3,000\n%4\n\n")
                      .arg(i + 1)
                      .arg(i, 2, 10, QChar('0'))
                      .arg(i + 1, 2, 10, QChar('0'))
                      .arg(rmc(i))
                      .toLatin1());
    srt.close();
    const QString path = folder + "/drive.mp4";
    QProcess make;
    make.start("ffmpeg",
               {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                "testsrc2=size=64x48:rate=1:duration=50", "-i", srt.fileName(), "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "mov_text", path});
    make.waitForFinished(60000);
    return make.exitCode() == 0 && QFileInfo(path).size() > 0 ? path : QString();
}

struct ScanFigures
{
    qint64 worstGap = 0, firstTripMs = -1, endMs = -1;
    int trips = 0, reads = -1;
};

// One scan of the card in a new list and controller, as a new run of the program would do it.
ScanFigures scanOnce(QApplication &app, const QString &root)
{
    TripListWidget list;
    list.resize(300, 400);
    list.show();
    TripController trips(&list);
    const TripScanner *scanner = trips.findChild<TripScanner *>();

    ScanFigures f;
    QElapsedTimer clock, sinceTick;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        f.worstGap = std::max(f.worstGap, sinceTick.elapsed());
        sinceTick.restart();
        if (f.firstTripMs < 0 && list.tripCount() > 0)
            f.firstTripMs = clock.elapsed();
    });
    QObject::connect(&trips, &TripController::scanFinished,
                     [&](const QString &, int, int) { f.endMs = clock.elapsed(); });
    clock.start();
    sinceTick.start();
    tick.start();
    trips.addFolder(root);
    while (f.endMs < 0 && clock.elapsed() < 600000)
        app.processEvents(QEventLoop::AllEvents, 5);
    // A few more ticks after the last rows went in.
    const qint64 settle = clock.elapsed() + 200;
    while (clock.elapsed() < settle)
        app.processEvents(QEventLoop::AllEvents, 5);
    if (f.firstTripMs < 0 && list.tripCount() > 0)
        f.firstTripMs = f.endMs;
    f.trips = list.tripCount();
    f.reads = scanner ? scanner->lastReads() : -1;
    return f;
}

qint64 storeBytes(const QString &root)
{
    return QFileInfo(ClipCache(root).file()).size();
}

void run(QApplication &app, const QString &label, const QString &root, int count,
         const QString &source)
{
    const QStringList files = makeCard(root, count, source);
    QFile::remove(ClipCache(root).file());
    const ScanFigures cold = scanOnce(app, root);
    const qint64 bytes = storeBytes(root);
    const ScanFigures warm = scanOnce(app, root);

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

    std::printf("%s: clips %d, trips %d (warm %d)\n", qPrintable(label), int(files.size()),
                cold.trips, warm.trips);
    std::printf("  ffprobe, one process per clip: %.0f ms for all (timed on %d)\n", probeAll,
                sample);
    const struct
    {
        const char *name;
        const ScanFigures &f;
    } rows[] = {{"cold store", cold}, {"warm store", warm}};
    for (const auto &row : rows) {
        std::printf("  %s: clips read from their files %d of %d\n", row.name, row.f.reads,
                    int(files.size()));
        std::printf("    longest GUI gap while scanning: %lld ms (bound 50 ms, timer 5 ms)\n",
                    (long long)row.f.worstGap);
        std::printf("    first trip listed after %lld ms, scan done after %lld ms\n",
                    (long long)row.f.firstTripMs, (long long)row.f.endMs);
        std::printf("    scan / ffprobe: %.3f\n", probeAll > 0 ? row.f.endMs / probeAll : 0.0);
    }
    std::printf("  store file: %lld bytes (%.0f a clip)\n", (long long)bytes,
                double(bytes) / std::max(1, int(files.size())));
}

} // namespace

int main(int argc, char *argv[])
{
    // The clip stores go to a cache of the bench's own, never the user's.
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + "/cache"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const QString tiny = dir.path() + "/tiny.mp4";
    QProcess make;
    make.start("ffmpeg", {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "testsrc2=size=64x48:rate=10:duration=2", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", tiny});
    make.waitForFinished(60000);
    const QString drive = makeDrive(dir.path());
    run(app, "empty files", dir.path() + "/empty", count, QString());
    run(app, "tiny recordings", dir.path() + "/tiny", count, tiny);
    if (!drive.isEmpty())
        run(app, "50 s recordings with a GPS fix a second", dir.path() + "/drive", count, drive);
    return 0;
}
