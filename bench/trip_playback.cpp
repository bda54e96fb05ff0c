// A two-camera trip of three clips played in the window from its start to its end: pictures
// shown against those expected per camera, the worst offset between the cameras as shown, the
// gap at each clip change (last picture of one clip to the first of the next, and from that first
// picture to the second, beside the frame interval; with the next clip opened ahead and without),
// and CPU per second of two-camera against one-camera playback, beside ffmpeg decoding the same
// clips. Then a three-camera card (front, rear, interior): pictures and worst offset per camera,
// CPU against front only. CPU is that of this process's tree (the window's web engine processes
// too), as a process sampler reads it, while the bench waits on events between its looks.
//   trip_playback [seconds-per-clip]   (default 6; a 1080p30 pair, then 2160p30 with 1080p30)
#include "BenchHome.h"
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
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using bench::waitUntil;

// Size, length, source and sound all go into the file name, as in
// "trip-1920x1080-6s-testsrc-mute.mp4", so two different requests can't share a file. Rate 30 is
// fixed here, and the expected picture counts and the 33.3 ms interval in the reports rest on it.
// An empty return means the clip couldn't be made, and main checks for it.
QString clip(const QString &size, int seconds, bool sound, const char *source)
{
    const QString len = QString::number(seconds);
    QStringList a{"-f", "lavfi", "-i",
                  QString("%1=size=%2:rate=30:duration=%3").arg(source, size, len)};
    if (sound)
        a << "-f"
          << "lavfi"
          << "-i"
          << "sine=frequency=440:sample_rate=48000:duration=" + len;
    a << "-c:v"
      << "libx264"
      << "-preset"
      << "veryfast"
      << "-g"
      << "30"
      << "-pix_fmt"
      << "yuv420p";
    if (sound)
        a << "-c:a"
          << "aac";
    a << "-t" << len;
    return bench::makeOnce(QString("trip-%1-%2s-%3%4.mp4")
                               .arg(size)
                               .arg(seconds)
                               .arg(source)
                               .arg(sound ? "" : "-mute"),
                           a);
}

// User plus system time. With RUSAGE_CHILDREN the kernel counts only children that have ended and
// been waited for, so a process still running adds nothing yet.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// This process and its web engine helpers.
double treeCpu()
{
    return bench::treeCpuSeconds(getpid());
}

// Steady clock, so a change of the system time in mid-run can't distort the gaps. Only differences
// between two readings mean anything.
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Pictures as they reach a view, from the presentation thread.
struct Watch
{
    QMutex mutex;
    QVector<double> pts;
    QVector<int64_t> at;
    void add(double p)
    {
        QMutexLocker lock(&mutex);
        pts << p;
        at << nowUs();
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        pts.clear();
        at.clear();
    }
};

// The rear count and worst offset come from the second camera; gaps are taken from the front
// pictures only. cpuPerSecond is per second of wall time, so 1.0 is one core kept busy.
struct Result
{
    int front = 0, rear = 0;
    double worstOffsetMs = 0;
    QVector<double> gapsMs;
    // From the first picture after each change to the second (the clock's wait for the sound).
    QVector<double> secondMs;
    int taken = 0; // clip changes that took a clip opened ahead over
    double cpuPerSecond = 0;
    double seconds = 0;
};

// Plays the trip once and returns what was seen. Settings and signal connections come first, then
// the clocks start, then playback; the recorded pictures are evaluated only after the player has
// stopped. The window is reused by later calls, so each one sets the layout and the preparing of
// clips anew.
Result play(MainWindow &window, bool twoCameras, bool prepare)
{
    window.session()->setPreparesNextClip(prepare);
    // The player's counter runs on over several plays, so only its growth during this call belongs
    // to this result.
    const int taken0 = window.player()->preparedTaken();
    // The lambdas below hold references to these two locals, so both connections must be cut
    // before the function returns.
    Watch front, rear;
    // Direct: in the presentation thread, as the pictures are handed over.
    const QMetaObject::Connection c1 =
        QObject::connect(window.videoView()->videoView(), &VcVideoView::updateYUV420PSignal,
                         [&front](const PicturePtr &p) { front.add(p->pts); });
    const QMetaObject::Connection c2 =
        QObject::connect(window.cameras()->view(), &VcVideoView::updateYUV420PSignal,
                         [&rear](const PicturePtr &p) { rear.add(p->pts); });
    window.cameras()->setLayout(twoCameras ? CameraLayout::PictureInPicture
                                           : CameraLayout::FrontOnly);
    Result r;
    const double cpu0 = treeCpu();
    QElapsedTimer wall;
    wall.start();
    window.session()->play(0, 0);
    CameraStream *stream = nullptr;
    double streamWorst = 0;
    // The session ends the wait by itself when the trip is over; 600000 ms is the upper limit. The
    // second lambda samples the stream's statistics while playback goes on, because they can't be
    // read from a stream that has been replaced.
    waitUntil([&] { return !window.session()->isPlayingTrip(); },
              [&] {
                  CameraStream *now = window.cameras()->stream();
                  // A different pointer means another stream with statistics of its own. The peak
                  // of the previous one is folded into the result first, in ms: peaks of 0.012 and
                  // 0.020 s give 20 ms in the end. The old pointer is compared but not
                  // dereferenced, as its stream may be gone.
                  if (now != stream) {
                      r.worstOffsetMs = std::max(r.worstOffsetMs, streamWorst * 1000);
                      stream = now;
                      streamWorst = 0;
                  }
                  if (stream)
                      streamWorst = std::max(streamWorst, stream->stats().worstOffset);
              },
              600000);
    // The last stream has no successor to trigger the fold above, so its peak is added here.
    r.worstOffsetMs = std::max(r.worstOffsetMs, streamWorst * 1000);
    r.seconds = wall.elapsed() / 1000.0;
    r.cpuPerSecond = (treeCpu() - cpu0) / r.seconds;
    window.player()->stop();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QMutexLocker lock(&front.mutex);
    r.front = front.pts.size();
    // A clip change shows as a fall of more than one second in the picture time. With 6 s clips
    // the last picture is at about 5.967 and the next at 0, and 0 < 4.967 holds. Smaller steps
    // back are not taken for a change.
    for (int i = 1; i < front.pts.size(); ++i)
        if (front.pts[i] < front.pts[i - 1] - 1.0) {
            r.gapsMs << (front.at[i] - front.at[i - 1]) / 1000.0;
            // A change on the very last recorded picture has no second picture to measure to, so
            // secondMs can be shorter than gapsMs.
            if (i + 1 < front.pts.size())
                r.secondMs << (front.at[i + 1] - front.at[i]) / 1000.0;
        }
    QMutexLocker lockRear(&rear.mutex);
    r.rear = rear.pts.size();
    r.taken = window.player()->preparedTaken() - taken0;
    return r;
}

// CPU time ffmpeg needs to decode the inputs once, as the growth of the children's total. The
// result is near zero if ffmpeg can't start, so callers test it before dividing.
double ffmpegCpu(const QStringList &inputs)
{
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QStringList a{"-nostdin", "-loglevel", "error"};
    for (const QString &in : inputs)
        a << "-i" << in;
    // Without explicit maps ffmpeg would pick a single video stream for the output and leave the
    // other inputs undecoded.
    for (int i = 0; i < inputs.size(); ++i)
        a << "-map" << QString("%1:v").arg(i);
    a << "-f"
      << "null"
      << "-";
    QProcess p;
    p.start("ffmpeg", a);
    // No time limit, and the wait must come before the second reading: the child's time enters
    // RUSAGE_CHILDREN only once it has been reaped.
    p.waitForFinished(-1);
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

void runCard(const QString &label, const QString &frontClip, const QString &rearClip, int seconds)
{
    // Declared before the window, so it is destroyed after it and the clips stay on disk as long
    // as the window exists.
    QTemporaryDir dir;
    const QDateTime first(QDate(2024, 3, 15), QTime(9, 0, 0), Qt::UTC);
    for (int i = 0; i < 3; ++i) {
        // Stamps lie exactly one clip length apart, so each clip begins where the one before ends:
        // with 6 s, 2024_0315_090000, then 090006 and 090012. Front and rear of a moment share
        // stamp and number and differ only in the letter F or R.
        const QString stamp = first.addSecs(seconds * i).toString("yyyy_MMdd_HHmmss");
        QFile::copy(frontClip,
                    QString("%1/%2_%3F.MP4").arg(dir.path(), stamp).arg(i + 1, 4, 10, QChar('0')));
        QFile::copy(rearClip,
                    QString("%1/%2_%3R.MP4").arg(dir.path(), stamp).arg(i + 1, 4, 10, QChar('0')));
    }
    MainWindow window;
    window.show();
    window.addFolder(dir.path());
    // Both conditions are needed: the scan has to be over and a trip has to be listed before
    // play() can start one.
    waitUntil([&] { return !window.trips()->isScanning() && window.tripList()->tripCount() >= 1; },
              nullptr, 60000);
    const Result two = play(window, true, true);
    const Result one = play(window, false, true);
    const Result unprepared = play(window, true, false);
    // With 6 s clips: 30 * 6 * 3 = 540 pictures per camera over 18 s of media.
    const int expected = 30 * seconds * 3;
    const double media = 3.0 * seconds;
    // One set of clips is decoded and its cost taken three times, as the three moments are copies.
    // For 6 s clips, 1.2 s of CPU gives 1.2 * 3 / 18 = 0.2 per second of media.
    const double peerTwo = ffmpegCpu({frontClip, rearClip}) * 3 / media;
    const double peerOne = ffmpegCpu({frontClip}) * 3 / media;

    std::printf("%s, 3 clips of %d s\n", qPrintable(label), seconds);
    std::printf("  pictures shown / expected: front %d / %d, rear %d / %d\n", two.front, expected,
                two.rear, expected);
    std::printf("  worst offset between the cameras as shown: %.1f ms (frame interval 33.3 ms)\n",
                two.worstOffsetMs);
    auto list = [](const QVector<double> &values) {
        QStringList texts;
        for (double v : values)
            texts << QString::number(v, 'f', 1);
        return texts.isEmpty() ? QString("-") : texts.join(", ");
    };
    // The longest gap in frame intervals: 40 ms gives 1.20. The empty case is split off because
    // max_element would return end(), which must not be dereferenced.
    auto worst = [](const QVector<double> &values) {
        return values.isEmpty()
                   ? QString("-")
                   : QString::number(*std::max_element(values.begin(), values.end()) / 33.3, 'f',
                                     2);
    };
    std::printf("  gap at each clip change (last picture to first), next clip opened ahead (%d "
                "of %d taken over): %s ms, ratio of the worst to the frame interval %s; opened "
                "at the change: %s ms, ratio %s\n",
                two.taken, int(two.gapsMs.size()), qPrintable(list(two.gapsMs)),
                qPrintable(worst(two.gapsMs)), qPrintable(list(unprepared.gapsMs)),
                qPrintable(worst(unprepared.gapsMs)));
    std::printf("  then first to second picture: ahead %s ms, at the change %s ms\n",
                qPrintable(list(two.secondMs)), qPrintable(list(unprepared.secondMs)));
    std::printf("  CPU per second: two cameras %.3f, front only %.3f (ratio %.2f); front pictures "
                "front only %d / %d\n",
                two.cpuPerSecond, one.cpuPerSecond,
                one.cpuPerSecond > 0 ? two.cpuPerSecond / one.cpuPerSecond : 0, one.front,
                expected);
    std::printf("  ffmpeg decoding the same (CPU per second of media): both %.3f, front %.3f; "
                "player / ffmpeg: two %.2f, one %.2f\n",
                peerTwo, peerOne, peerTwo > 0 ? two.cpuPerSecond / peerTwo : 0,
                peerOne > 0 ? one.cpuPerSecond / peerOne : 0);
}

// A three-camera card (front, rear and interior of each moment, three moments) played with
// picture in picture, then front only: pictures shown against those expected per camera, the
// worst offset of each other camera from the front as shown, CPU per second of both runs,
// beside ffmpeg decoding the three clips.
void runThreeCameras(const QString &label, const QString &frontClip, const QString &rearClip,
                     const QString &interiorClip, int seconds)
{
    QTemporaryDir dir;
    const QDateTime first(QDate(2024, 3, 15), QTime(9, 0, 0), Qt::UTC);
    // The order rear, interior fixes the indices used below: view(0), stream(0) and worstMs[0] are
    // the rear, index 1 the interior.
    QVector<OtherCamera> firstOthers;
    for (int i = 0; i < 3; ++i) {
        const QString base =
            QString("%1/%2_%3")
                .arg(dir.path(), first.addSecs(seconds * i).toString("yyyy_MMdd_HHmmss"))
                .arg(i + 1, 4, 10, QChar('0'));
        QFile::copy(frontClip, base + "F.MP4");
        QFile::copy(rearClip, base + "R.MP4");
        QFile::copy(interiorClip, base + "I.MP4");
        if (i == 0)
            firstOthers = {{base + "R.MP4", 0, Camera::Rear},
                           {base + "I.MP4", 0, Camera::Interior}};
    }
    MainWindow window;
    window.show();
    window.addFolder(dir.path());
    waitUntil([&] { return !window.trips()->isScanning() && window.tripList()->tripCount() >= 1; },
              nullptr, 60000);
    // The small views are made with the first moment's streams; made here, they can be watched
    // from the first picture on.
    window.cameras()->setClips(firstOthers);
    // Ends these streams before the first measured run; the views have to remain, since each run
    // connects to them before it calls play().
    window.cameras()->stop();

    // The front has index 0 in shown but no entry in worstMs, because it is the reference the
    // other two are measured against.
    struct Run
    {
        int shown[3] = {0, 0, 0};
        double worstMs[2] = {0, 0};
        double cpuPerSecond = 0;
    };
    auto run = [&](bool others) {
        Watch watches[3];
        VcVideoView *views[3] = {window.videoView()->videoView(), window.cameras()->view(0),
                                 window.cameras()->view(1)};
        QVector<QMetaObject::Connection> connections;
        for (int v = 0; v < 3; ++v) {
            // The pointer is captured by value, as v changes with each pass; it stays valid
            // because the array lives until run() returns, after the disconnects.
            Watch *w = &watches[v];
            connections << QObject::connect(views[v], &VcVideoView::updateYUV420PSignal,
                                            [w](const PicturePtr &p) { w->add(p->pts); });
        }
        window.cameras()->setLayout(others ? CameraLayout::PictureInPicture
                                           : CameraLayout::FrontOnly);
        Run r;
        const double cpu0 = treeCpu();
        QElapsedTimer wall;
        wall.start();
        window.session()->play(0, 0);
        CameraStream *streams[2] = {nullptr, nullptr};
        double worst[2] = {0, 0};
        waitUntil([&] { return !window.session()->isPlayingTrip(); },
                  [&] {
                      // Each camera's stream is followed on its own, as the two need not be
                      // replaced at the same look.
                      for (int i = 0; i < 2; ++i) {
                          CameraStream *now = window.cameras()->stream(i);
                          if (now != streams[i]) {
                              r.worstMs[i] = std::max(r.worstMs[i], worst[i] * 1000);
                              streams[i] = now;
                              worst[i] = 0;
                          }
                          if (now)
                              worst[i] = std::max(worst[i], now->stats().worstOffset);
                      }
                  },
                  600000);
        for (int i = 0; i < 2; ++i)
            r.worstMs[i] = std::max(r.worstMs[i], worst[i] * 1000);
        const double elapsed = wall.elapsed() / 1000.0;
        r.cpuPerSecond = (treeCpu() - cpu0) / elapsed;
        window.player()->stop();
        for (const QMetaObject::Connection &c : connections)
            QObject::disconnect(c);
        for (int v = 0; v < 3; ++v) {
            QMutexLocker lock(&watches[v].mutex);
            r.shown[v] = watches[v].pts.size();
        }
        return r;
    };
    const Run three = run(true);
    const Run one = run(false);
    const int expected = 30 * seconds * 3;
    const double media = 3.0 * seconds;
    const double peerThree = ffmpegCpu({frontClip, rearClip, interiorClip}) * 3 / media;
    const double peerOne = ffmpegCpu({frontClip}) * 3 / media;

    std::printf("%s, 3 clips of %d s\n", qPrintable(label), seconds);
    std::printf("  pictures shown / expected: front %d / %d, rear %d / %d, interior %d / %d\n",
                three.shown[0], expected, three.shown[1], expected, three.shown[2], expected);
    std::printf("  worst offset from the front as shown: rear %.1f ms, interior %.1f ms (frame "
                "interval 33.3 ms)\n",
                three.worstMs[0], three.worstMs[1]);
    // The last number sums rear and interior pictures of the front-only run, so anything above 0
    // means the small views were still being fed.
    std::printf("  CPU per second: three cameras %.3f, front only %.3f (ratio %.2f); front "
                "pictures front only %d / %d, other pictures %d\n",
                three.cpuPerSecond, one.cpuPerSecond,
                one.cpuPerSecond > 0 ? three.cpuPerSecond / one.cpuPerSecond : 0, one.shown[0],
                expected, one.shown[1] + one.shown[2]);
    std::printf("  ffmpeg decoding the same (CPU per second of media): all three %.3f, front %.3f; "
                "player / ffmpeg: three %.2f, one %.2f\n",
                peerThree, peerOne, peerThree > 0 ? three.cpuPerSecond / peerThree : 0,
                peerOne > 0 ? one.cpuPerSecond / peerOne : 0);
}

} // namespace

int main(int argc, char *argv[])
{
    // Its own settings, playlists and caches, never the user's; the map's real pages.
    QTemporaryDir home;
    // Has to precede everything that reads settings, and home is declared before app so that the
    // directory outlives it.
    bench::usePrivateHome(home);
    prepareDrawing();
    QApplication app(argc, argv);
    limitWebEngineProcesses(drawPicturesOnCpu());
    initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
    // Text that isn't a number gives 0 from atoi and so becomes 2. Clips of one second would end
    // at about 0.967, and the fall to 0 would be too small for play() to see a clip change.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 6;
    // Only the front clip has sound; the other cameras' clips are mute.
    const QString front1080 = clip("1920x1080", seconds, true, "testsrc2");
    const QString rear1080 = clip("1920x1080", seconds, false, "testsrc");
    if (front1080.isEmpty() || rear1080.isEmpty())
        return 1;
    runCard("1080p30 front + 1080p30 rear", front1080, rear1080, seconds);
    const QString front2160 = clip("3840x2160", seconds, true, "testsrc2");
    // A failed 4K clip drops just this card, while the 1080p pair above is required since the
    // later runs use it too.
    if (!front2160.isEmpty())
        runCard("2160p30 front + 1080p30 rear", front2160, rear1080, seconds);
    const QString interior1080 = clip("1920x1080", seconds, false, "smptebars");
    if (!interior1080.isEmpty())
        runThreeCameras("1080p30 front + rear + interior", front1080, rear1080, interior1080,
                        seconds);
    return 0;
}
