// The playlist panel with many playlist files: how soon the first rows are there (when the
// window can appear), how long until every row is listed, and how long the panel takes to go
// while rows arrive and the loader is busy (what Exit waits for). The peer, measured in the
// same run on the same files, is the floor of the job: reading and parsing every file into
// its record, with no rows at all. Then what the rows cost: the process's memory per row once
// every row is listed and filled in, and the CPU of the loader's work on a first start
// (every recording opened, its thumbnail made) and on the next (what the first found is kept).
//   playlist_load [count]   (default 10000; runs in its own temporary HOME and XDG folders)
#include "BenchMedia.h"
#include "config/VcFileUtils.h"
#include "library/VcListWidget.h"
#include "library/VcVideoInfo.h"
#include "library/VcVideoInfoLoadThread.h"
#include "library/VcVideoListWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>

#include <unistd.h>

namespace {

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// Bytes the program holds from the allocator (small blocks and mapped ones).
long heapKb()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

// A panel made as at a start, with every row listed and the loader done: its CPU seconds and
// the memory it holds, in kB, while it stands.
struct Start
{
    double cpu = 0, seconds = 0;
    long gainedKb = 0;
    int rows = 0;
};

Start start(QApplication &app)
{
    Start s;
    const long before = heapKb();
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    auto panel = std::make_unique<VcVideoListWidget>(nullptr);
    panel->resize(300, 600);
    panel->show();
    // Waits on events; looks every 50 ms.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        VcVideoInfoLoadThread *loader = panel->listWidget()->videoInfoLoader();
        if ((!panel->isLoading() && (!loader || !loader->isRunning())) || t.elapsed() > 900000)
            loop.quit();
    });
    look.start(50);
    loop.exec();
    app.processEvents(); // the last results
    s.seconds = t.elapsed() / 1000.0;
    s.cpu = cpuSeconds() - cpu0;
    s.rows = panel->listWidget()->count();
    s.gainedKb = heapKb() - before;
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, home.path().toLocal8Bit() + "/" + name);
    QLoggingCategory::setFilterRules("default.debug=false");
    QApplication app(argc, argv);

    const QString tiny = bench::makeOnce(
        "tiny-160x120-1s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    if (tiny.isEmpty())
        return 1;
    const QString videos = home.path() + "/card";
    QDir().mkpath(videos);
    const QString folder = VcFileUtils::playlistFolder();
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/REC_%2.MP4").arg(videos).arg(i, 5, 10, QChar('0'));
        if (::link(QFile::encodeName(tiny).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(tiny, path);
        VcVideoInfo info;
        VcVideoInfo::fromFile(path, info);
        info.save(QString("%1/%2.xml").arg(folder, info.name));
    }

    QElapsedTimer peer;
    peer.start();
    int parsed = 0;
    for (const QFileInfo &entry : QDir(folder).entryInfoList({"*.xml"}, QDir::Files))
        parsed += VcVideoInfo(entry.absoluteFilePath()).videos.size();
    const double peerMs = ms(peer);

    QElapsedTimer t;
    t.start();
    auto panel = std::make_unique<VcVideoListWidget>(nullptr);
    panel->resize(300, 600);
    panel->show();
    const double firstMs = ms(t);
    const int firstRows = panel->listWidget()->count();
    bool done = !panel->isLoading();
    QObject::connect(panel.get(), &VcVideoListWidget::playlistLoaded, [&] { done = true; });
    while (!done)
        app.processEvents(QEventLoop::AllEvents, 50);
    const double allMs = ms(t);
    const int rows = panel->listWidget()->count();
    std::fprintf(stderr, "all rows listed; closing the panel\n");
    QElapsedTimer gone;
    gone.start();
    panel.reset();
    const double goneMs = ms(gone);

    // Exit while rows are still arriving.
    auto early = std::make_unique<VcVideoListWidget>(nullptr);
    early->show();
    app.processEvents();
    const int earlyRows = early->listWidget()->count();
    QElapsedTimer exitEarly;
    exitEarly.start();
    early.reset();
    const double earlyMs = ms(exitEarly);

    std::printf("playlist files: %d (parsed by the peer: %d records)\n", count, parsed);
    std::printf("peer, read and parse every file:  %9.1f ms\n", peerMs);
    std::printf("first rows (%5d) listed after:   %9.1f ms\n", firstRows, firstMs);
    std::printf("every row (%5d) listed after:    %9.1f ms  (%.2f x the peer)\n", rows, allMs,
                allMs / peerMs);
    std::printf("panel gone, all rows, loader busy: %9.1f ms\n", goneMs);
    std::printf("panel gone while loading (%5d):  %9.1f ms\n", earlyRows, earlyMs);
    std::fflush(stdout);

    const Start first = start(app);
    const Start next = start(app);
    std::printf("first start, loader done: %8.1f cpu-s (%.1f s), %5d rows, %6.1f KB per row\n",
                first.cpu, first.seconds, first.rows, first.gainedKb / double(first.rows));
    std::printf("next start, loader done:  %8.1f cpu-s (%.1f s), %5d rows, %6.1f KB per row; "
                "%.2f x the peer's parse\n",
                next.cpu, next.seconds, next.rows, next.gainedKb / double(next.rows),
                next.cpu * 1000 / peerMs);
    return 0;
}
