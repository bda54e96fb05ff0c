// A small window with the video container and the engine, tried as a user would: plays a
// recording with sound, pauses, seeks while paused, plays on, stops and shows the logo,
// printing how long each command took and saving a screenshot of each state.
//   player_window [file] [shot-prefix]   (default: a generated 1080p30 pattern with sound;
//                                         shots /tmp/player_window-*.png)
#include "BenchMedia.h"
#include "media/VcFFPlayer.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

std::atomic<double> lastTime{0};
std::atomic<int> endType{0};

void callback(void *, int type, double current, double)
{
    if (type == VcFFPlayer::NotifyPicture)
        lastTime = current;
    else
        endType = type;
}

double timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : bench::pattern1080(6);
    const QString shots = argc > 2 ? QString::fromLocal8Bit(argv[2]) : "/tmp/player_window";

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *container = new LxVideoView(&window);
    layout->addWidget(container);
    window.resize(980, 480);
    window.show();
    wait(300);

    VcFFPlayer player;
    player.setPictureSink(container->videoView());
    player.setCallback(nullptr, callback);
    auto shot = [&](const char *name) {
        const QString file = QString("%1-%2.png").arg(shots, name);
        window.grab().save(file);
        std::printf("  shot %s (%dx%d)\n", qPrintable(file), window.width(), window.height());
    };

    container->showVideo();
    int r = 0;
    std::printf("%s\n", qPrintable(path));
    std::printf("open   %7.1f ms (result %d)\n",
                timed([&] { r = player.open(path.toUtf8().constData()); }), r);
    if (r < 0)
        return 1;
    wait(1500);
    std::printf("playing at %.3f s, duration %.3f s\n", double(lastTime), player.duration());
    shot("playing");
    // A taller area of the same width: the bands move above and below.
    window.resize(980, 640);
    wait(300);
    shot("playing-980x640");
    window.resize(980, 480);
    wait(100);
    std::printf("pause  %7.1f ms\n", timed([&] { player.pause(); }));
    const double pausedAt = lastTime;
    wait(400);
    std::printf("paused at %.3f s, still %.3f s after 400 ms\n", pausedAt, double(lastTime));
    std::printf("seek   %7.1f ms (to %.1f s, paused)\n",
                timed([&] { player.seek(player.duration() / 2); }), player.duration() / 2);
    wait(300);
    std::printf("play   %7.1f ms\n", timed([&] { player.play(); }));
    wait(800);
    std::printf("playing at %.3f s after the seek\n", double(lastTime));
    shot("after-seek");
    std::printf("stop   %7.1f ms\n", timed([&] { player.stop(); }));
    container->showLogo();
    wait(300);
    shot("stopped");
    // Once more to the end: the end is reported and the window stops the engine.
    endType = 0;
    player.open(path.toUtf8().constData());
    QElapsedTimer t;
    t.start();
    while (!endType && t.elapsed() < 30000)
        wait(20);
    std::printf("played to the end: notification %d at %.3f s\n", int(endType), double(lastTime));
    std::printf("stop   %7.1f ms\n", timed([&] { player.stop(); }));
    return 0;
}
