// A car's six cameras (1280 x 960 at 36 fps each, one moment of a Tesla card) played in the 3 x 2
// car grid with the whole program pinned to four cores: pictures shown per camera against those
// expected, the worst offset of each other camera from the front as shown, and CPU per second of
// the process tree (the window's web engine helpers too) beside ffmpeg decoding the same six
// files on the same four cores.
//   six_cameras [seconds]   (default 10)
#include "BenchMedia.h"
#include "BenchWait.h"
#include "ProcessTree.h"
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "dashboard/WebEngineProcesses.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"
#include "session/PlaybackSession.h"
#include "trips/CameraStream.h"
#include "trips/SecondCamera.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/SoftwareRenderer.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using bench::waitUntil;

// The index into this table is shared by everything below: 0 is the front camera, and view or
// stream i of the window's other cameras is printed under entry i + 1. The names also end the
// clips' file names.
const char *const kCameras[6] = {"front",          "back",        "left_repeater",
                                 "right_repeater", "left_pillar", "right_pillar"};
const char *const kSources[6] = {"testsrc2",   "testsrc",     "smptebars",
                                 "rgbtestsrc", "smptehdbars", "yuvtestsrc"};

// Only camera 0 gets a tone and an AAC track, so the front clip is the only one with sound. The
// file name carries camera and length, so runs of different lengths get separate files.
QString clip(int camera, int seconds)
{
    const QString len = QString::number(seconds);
    const QString source =
        QString("%1=size=1280x960:rate=36:duration=%2").arg(kSources[camera], len);
    QStringList a{"-f", "lavfi", "-i", source};
    if (camera == 0)
        a << "-f"
          << "lavfi"
          << "-i"
          << "sine=frequency=440:sample_rate=48000:duration=" + len;
    // ffmpeg applies options to the next file named, so both inputs have to be listed before these
    // output options. A group of 36 at 36 fps gives a key frame at least once a second.
    a << "-c:v"
      << "libx264"
      << "-preset"
      << "veryfast"
      << "-g"
      << "36"
      << "-pix_fmt"
      << "yuv420p";
    if (camera == 0)
        a << "-c:a"
          << "aac";
    a << "-t" << len;
    return bench::makeOnce(QString("six-%1-%2s.mp4").arg(kCameras[camera]).arg(seconds), a);
}

// With RUSAGE_CHILDREN this counts only children that have ended and been waited for.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

struct Count
{
    QMutex mutex;
    int pictures = 0;
    void add()
    {
        QMutexLocker lock(&mutex);
        ++pictures;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Four cores for everything this process starts, ffmpeg included.
    cpu_set_t four;
    // Threads and child processes inherit the mask, so it is set before Qt starts any.
    CPU_ZERO(&four);
    for (int c = 0; c < 4; ++c)
        CPU_SET(c, &four);
    sched_setaffinity(0, sizeof four, &four);

    prepareDrawing();
    QApplication app(argc, argv);
    limitWebEngineProcesses(drawPicturesOnCpu());
    initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
    // Text that is no number reads as 0 and so becomes 2.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    QStringList files;
    for (int c = 0; c < 6; ++c) {
        files << clip(c, seconds);
        if (files.last().isEmpty())
            return 1;
    }
    // Declared before the window, so the folder is removed only after the window is gone.
    QTemporaryDir dir;
    const QString recent = dir.path() + "/TeslaCam/RecentClips";
    QDir().mkpath(recent);
    QVector<OtherCamera> others;
    for (int c = 0; c < 6; ++c) {
        // All six share one time stamp and differ only in the ending, such as
        // 2026-11-01_20-20-00-back.mp4, which makes them one moment.
        const QString path = QString("%1/2026-11-01_20-20-00-%2.mp4").arg(recent, kCameras[c]);
        QFile::copy(files.at(c), path);
    }
    MainWindow window;
    window.resize(1600, 1000);
    window.show();
    window.addFolder(dir.path());
    waitUntil([&] { return !window.trips()->isScanning() && window.tripList()->tripCount() >= 1; },
              nullptr, 60000);
    // The views are made with the moment's streams; made here, they can be watched from the
    // first picture on.
    window.session()->play(0, 0);
    // Five streams, because the front plays through the window's main player.
    waitUntil([&] { return window.cameras()->streamCount() == 5; }, nullptr, 10000);
    window.player()->stop();
    window.cameras()->setLayout(CameraLayout::CarGrid);

    Count counts[6];
    QVector<QMetaObject::Connection> connections;
    for (int v = 0; v < 6; ++v) {
        VcVideoView *view =
            v == 0 ? window.videoView()->videoView() : window.cameras()->view(v - 1);
        Count *c = &counts[v];
        // Without a context object the lambda runs in whichever thread emits the signal, hence the
        // lock in Count. Connecting after the warm-up play keeps its pictures out of the counts.
        connections << QObject::connect(view, &VcVideoView::updateYUV420PSignal,
                                        [c](const PicturePtr &) { c->add(); });
    }
    const double cpu0 = bench::treeCpuSeconds(getpid());
    QElapsedTimer wall;
    wall.start();
    window.session()->play(0, 0);
    double worst[5] = {0, 0, 0, 0, 0};
    // Offsets are sampled during playback and the largest is kept here, so a stream that is absent
    // at a later look does not lose its figure.
    waitUntil([&] { return !window.session()->isPlayingTrip(); },
              [&] {
                  for (int i = 0; i < 5; ++i)
                      if (CameraStream *s = window.cameras()->stream(i))
                          worst[i] = std::max(worst[i], s->stats().worstOffset);
              },
              600000);
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = (bench::treeCpuSeconds(getpid()) - cpu0) / elapsed;
    // The lambdas point into counts, which is destroyed before the window.
    for (const QMetaObject::Connection &c : connections)
        QObject::disconnect(c);

    // The children's total also holds earlier ones, such as an ffmpeg that made the clips, so only
    // the difference counts.
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QStringList a{"-nostdin", "-loglevel", "error"};
    for (const QString &f : files)
        a << "-i" << f;
    // Without explicit maps ffmpeg would pick a single video stream; this decodes all six and
    // leaves out the front's sound.
    for (int i = 0; i < 6; ++i)
        a << "-map" << QString("%1:v").arg(i);
    a << "-f"
      << "null"
      << "-";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", a);
    ffmpeg.waitForFinished(-1);
    // Divided by the clip's length, not by ffmpeg's run time, since it decodes as fast as it can:
    // 5 CPU seconds for 10 s clips give 0.5.
    const double peer = (cpuSeconds(RUSAGE_CHILDREN) - before) / seconds;

    const int expected = 36 * seconds;
    std::printf("six cameras, 1280 x 960 at 36 fps, %d s, pinned to 4 cores, car grid\n", seconds);
    std::printf("  pictures shown / expected:");
    for (int v = 0; v < 6; ++v)
        std::printf(" %s %d/%d", kCameras[v], counts[v].pictures, expected);
    std::printf("\n  worst offset from the front as shown (ms):");
    for (int i = 0; i < 5; ++i)
        std::printf(" %s %.1f", kCameras[i + 1], worst[i] * 1000);
    std::printf("  (frame interval 27.8 ms)\n");
    std::printf("  CPU per second: player %.3f, ffmpeg decoding the six %.3f, ratio %.2f\n", cpu,
                peer, peer > 0 ? cpu / peer : 0);
    window.player()->stop();
    return 0;
}
