// How far the sound heard is from the picture shown. Plays a 1080p30 recording whose picture
// flashes white while its sound beeps, once a second, in a 980 x 480 view; notes when each
// flash picture reaches the screen (the view's first buffer swap after it was delivered) and
// when each beep comes out of the sound server (its monitor of the output, read with parec,
// so what the device has played rather than what was written). Prints the offsets, at 1x
// and again at 2x (the sound through the tempo filter).
//   av_sync [seconds]     (default 60; run under tests/with-display.sh)
#include "BenchMedia.h"
#include "MonitorRecording.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QElapsedTimer wall; // one clock for pictures and sound

double nowMs()
{
    return wall.nsecsElapsed() / 1e6;
}

// Reads the sound server's monitor of the default output and notes when each beep starts.
class MonitorListener
{
public:
    static constexpr int rate = 48000;

    bool start()
    {
        return monitor.start([this](const int16_t *buffer, int count) { take(buffer, count); });
    }
    void stop() { monitor.stop(); }
    // Wall times (ms) at which beeps began to be played.
    std::vector<double> onsets()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<double> out;
        for (int64_t sample : onsetSamples)
            out.push_back(origin + sample * 1000.0 / rate);
        return out;
    }

private:
    void take(const int16_t *buffer, int count)
    {
        const double arrived = nowMs();
        for (int i = 0; i < count; ++i) {
            const int64_t s = samples + i;
            if (std::abs(int(buffer[i])) > 2000) {
                if (!sounding && s - quietSince > rate / 4) {
                    std::lock_guard<std::mutex> lock(mutex);
                    onsetSamples.push_back(s);
                }
                sounding = true;
                quietSince = s;
            } else if (sounding && s - quietSince > rate / 100) {
                sounding = false;
            }
        }
        samples += count;
        // A sample cannot be read before it was played: the smallest such offset over all
        // reads is the time the first sample was played.
        std::lock_guard<std::mutex> lock(mutex);
        origin = std::min(origin, arrived - samples * 1000.0 / rate);
    }

    // The reader thread's own state.
    int64_t samples = 0;
    int64_t quietSince = 0;
    bool sounding = false;
    std::mutex mutex;
    std::vector<int64_t> onsetSamples;
    double origin = 1e300;
    bench::MonitorRecording monitor; // last: its reader stops before the state above goes
};

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 60;
    const QString path = bench::flashBeep(seconds);
    if (path.isEmpty())
        return 1;
    wall.start();

    LxVideoView container;
    container.resize(980, 480);
    container.showVideo();
    container.show();
    VcVideoView *view = container.videoView();

    // One playback at `speed`, measured; the sound follows at that speed with its pitch kept.
    auto runAt = [&](double speed) -> bool {
        const double runStart = nowMs();
        // Flash pictures as the presentation thread hands them on, then as they reach the screen.
        std::mutex mutex;
        std::vector<double> emitted, shown;
        std::atomic<bool> lastWasFlash{false};
        std::atomic<bool> flashDelivered{false};
        QObject context; // the run's connections end with it
        QObject::connect(
            view, &VcVideoView::updateYUV420PSignal, &context,
            [&](const PicturePtr &p) {
                const bool flash = p->planes[0][(p->height / 2) * p->width + p->width / 2] > 128;
                if (flash && !lastWasFlash) {
                    std::lock_guard<std::mutex> lock(mutex);
                    emitted.push_back(nowMs());
                }
                lastWasFlash = flash;
            },
            Qt::DirectConnection);
        bool previous = false;
        QObject::connect(
            view, &VcVideoView::updateYUV420PSignal, &context,
            [&](const PicturePtr &p) {
                const bool flash = p->planes[0][(p->height / 2) * p->width + p->width / 2] > 128;
                if (flash && !previous)
                    flashDelivered = true;
                previous = flash;
            },
            Qt::QueuedConnection);
        QObject::connect(view, &VcVideoView::frameSwapped, &context, [&] {
            if (flashDelivered.exchange(false)) {
                std::lock_guard<std::mutex> lock(mutex);
                shown.push_back(nowMs());
            }
        });

        MonitorListener monitor;
        if (!monitor.start()) {
            std::fprintf(stderr, "parec did not start\n");
            return false;
        }
        QThread::msleep(300); // let the monitor stream settle

        VcFFPlayer player;
        player.setPictureSink(view);
        player.setSpeed(speed);
        player.setCallback(&app, [](void *, int type, double, double) {
            if (type != VcFFPlayer::NotifyPicture)
                QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        });
        if (player.open(path.toUtf8().constData()) < 0)
            return false;
        // A limit of this run only: it must not end the next one.
        QTimer::singleShot(int(seconds / speed * 1000) + 5000, &context, [] { qApp->quit(); });
        app.exec();
        QThread::msleep(500); // the last beep leaves the device
        const int underruns = player.audioUnderruns();
        player.stop();
        monitor.stop();

        const std::vector<double> beeps = monitor.onsets();
        auto offsets = [&](const std::vector<double> &pictures) {
            std::vector<double> out;
            for (double p : pictures) {
                double best = NAN;
                for (double b : beeps)
                    if (std::isnan(best) || std::abs(b - p) < std::abs(best))
                        best = b - p;
                if (!std::isnan(best) && std::abs(best) < 500)
                    out.push_back(best);
            }
            return out;
        };
        auto report = [&](const char *what, const std::vector<double> &o) {
            double worst = 0;
            for (double x : o)
                worst = std::max(worst, std::abs(x));
            std::printf("%-34s pairs %3zu  median %+7.1f ms  worst %6.1f ms\n", what, o.size(),
                        median(o), worst);
        };
        std::printf("av_sync at %gx: %d s 1080p30, %zu flashes handed on, %zu shown, %zu beeps "
                    "heard, %.1f s played (positive: sound after picture)\n",
                    speed, seconds, emitted.size(), shown.size(), beeps.size(),
                    (nowMs() - runStart) / 1000.0);
        report("sound heard vs picture on screen", offsets(shown));
        report("sound heard vs picture handed on", offsets(emitted));
        std::printf("sound device ran dry %d times\n", underruns);
        return true;
    };
    if (!runAt(1.0) || !runAt(2.0))
        return 1;
    std::printf("goal: median within 45 ms, worst within 100 ms (at 1x and at 2x)\n");
    return 0;
}
