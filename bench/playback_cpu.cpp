// CPU seconds per second of playback and peak memory: this engine with its OpenGL view in a
// 980 x 480 window, against Debian's ffplay in a window of the same size, on the same display
// and sound server, playing the same 1080p30 recording for the same time.
//   playback_cpu [seconds]     (default 30; run under tests/with-display.sh)
#include "BenchMedia.h"
#include "media/VcFFPlayer.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double cpuSeconds(const rusage &u)
{
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

struct Figures
{
    double cpu = 0;
    double wall = 0;
    long peakKb = 0;
};

Figures ours(QApplication &app, const QString &path, int seconds, bool withView)
{
    LxVideoView container;
    container.resize(980, 480);
    container.showVideo();
    if (withView)
        container.show();
    VcFFPlayer player;
    player.setPictureSink(withView ? container.videoView() : nullptr);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    player.open(path.toUtf8().constData());
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    player.stop();
    Figures f;
    f.wall = wall.nsecsElapsed() / 1e9;
    getrusage(RUSAGE_SELF, &after);
    f.cpu = cpuSeconds(after) - cpuSeconds(before);
    f.peakKb = after.ru_maxrss;
    return f;
}

Figures ffplay(const QString &path, int seconds)
{
    Figures f;
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray file = path.toLocal8Bit();
        const QByteArray len = QByteArray::number(seconds);
        execlp("ffplay", "ffplay", "-hide_banner", "-loglevel", "error", "-autoexit", "-x", "980",
               "-y", "480", "-t", len.constData(), file.constData(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || wait4(pid, &status, 0, &u) < 0)
        return f;
    f.wall = wall.nsecsElapsed() / 1e9;
    f.cpu = cpuSeconds(u);
    f.peakKb = u.ru_maxrss;
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 30;
    const QString path = bench::pattern1080(seconds);
    if (path.isEmpty())
        return 1;
    const Figures a = ours(app, path, seconds, true);
    const Figures b = ffplay(path, seconds);
    // The engine alone, its pictures dropped instead of drawn: what the view costs.
    const Figures c = ours(app, path, seconds, false);
    std::printf("playback_cpu: %d s of 1080p30 H.264 + AAC in a 980 x 480 window\n", seconds);
    std::printf("%-8s cpu %6.2f s over %5.1f s: %.3f cpu-s per s   peak rss %7.1f MB\n", "ours",
                a.cpu, a.wall, a.cpu / a.wall, a.peakKb / 1024.0);
    std::printf("%-8s cpu %6.2f s over %5.1f s: %.3f cpu-s per s   peak rss %7.1f MB\n", "ffplay",
                b.cpu, b.wall, b.wall > 0 ? b.cpu / b.wall : 0.0, b.peakKb / 1024.0);
    std::printf("%-8s cpu %6.2f s over %5.1f s: %.3f cpu-s per s   (engine without a view)\n",
                "ours", c.cpu, c.wall, c.cpu / c.wall);
    if (b.cpu > 0 && b.peakKb > 0)
        std::printf("ratio ours/ffplay: cpu %.2f, peak memory %.2f\n",
                    (a.cpu / a.wall) / (b.cpu / b.wall), double(a.peakKb) / b.peakKb);
    return 0;
}
