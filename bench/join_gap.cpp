// The silence heard at the joins of clips played one after the other, each opened ahead while
// the one before plays (as a trip plays its moments): three clips of one continuous tone, the
// sound server's monitor of the output read with parec, and the longest stretch of silence
// between the first and the last sound reported per join. The peer is mpv playing the same
// clips as one playlist on the same server. Then as a user plays a trip: the program's whole
// window, in a process of its own, given a card of three-camera moments (front with the tone,
// rear and interior beside it, in picture in picture) and playing its trip from the first
// moment to the end, heard on the same monitor.
//   join_gap [clips] [seconds]     (default 3 clips of 3 s; run under tests/with-display.sh)
#include "BenchHome.h"
#include "BenchMedia.h"
#include "BenchWait.h"
#include "MonitorRecording.h"
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "dashboard/WebEngineProcesses.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "trips/CameraStream.h"
#include "trips/SecondCamera.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/SoftwareRenderer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRate = bench::MonitorRecording::kRate;

// Everything the monitor plays, as 16-bit mono samples.
class Recorder
{
public:
    bool start()
    {
        return monitor.start([this](const int16_t *buffer, int count) {
            std::lock_guard<std::mutex> lock(mutex);
            samples.insert(samples.end(), buffer, buffer + count);
        });
    }
    std::vector<int16_t> stop()
    {
        monitor.stop();
        std::lock_guard<std::mutex> lock(mutex);
        return samples;
    }

private:
    std::mutex mutex;
    std::vector<int16_t> samples;
    bench::MonitorRecording monitor; // last: its reader stops before the samples go
};

// Silent stretches longer than 2 ms between the first and the last sound, in ms, in order.
std::vector<double> silences(const std::vector<int16_t> &s)
{
    std::vector<double> out;
    const auto loud = [](int16_t v) { return std::abs(int(v)) > 300; };
    const auto first = std::find_if(s.begin(), s.end(), loud);
    const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
    // A 440 Hz tone crosses zero every 1.1 ms: a quiet run longer than 2 ms is silence.
    size_t run = 0;
    for (auto it = first; it < last; ++it) {
        if (!loud(*it)) {
            ++run;
            continue;
        }
        if (run > size_t(kRate / 500))
            out.push_back(run * 1000.0 / kRate);
        run = 0;
    }
    return out;
}

void report(const char *who, const std::vector<double> &gaps)
{
    std::printf("  %-5s %zu silences:", who, gaps.size());
    for (double g : gaps)
        std::printf(" %.1f", g);
    std::printf(" ms; longest %.1f ms\n",
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
}

std::vector<double> ours(QCoreApplication &app, const QStringList &clips)
{
    Recorder recorder;
    if (!recorder.start())
        return {};
    QThread::msleep(300); // let the monitor stream settle
    VcFFPlayer player;
    int current = -1;
    auto next = [&] {
        ++current;
        if (current >= clips.size()) {
            app.quit();
            return;
        }
        player.open(clips[current].toUtf8().constData());
        if (current + 1 < clips.size())
            player.prepareNext(clips[current + 1].toUtf8().constData());
    };
    struct Ends
    {
        QCoreApplication *app;
        std::function<void()> *next;
    } ends{&app, nullptr};
    std::function<void()> nextFn = next;
    ends.next = &nextFn;
    player.setCallback(&ends, [](void *data, int type, double, double) {
        if (type == VcFFPlayer::NotifyPicture)
            return;
        auto *e = static_cast<Ends *>(data);
        // To the GUI thread, as the window does it.
        QMetaObject::invokeMethod(
            e->app, [e] { (*e->next)(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(0, &app, [&] { nextFn(); });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    app.exec();
    QThread::msleep(500); // what the device still holds
    player.stop();
    return silences(recorder.stop());
}

std::vector<double> mpv(const QStringList &clips)
{
    Recorder recorder;
    if (!recorder.start())
        return {};
    QThread::msleep(300);
    QProcess p;
    p.start("mpv", QStringList{"--no-config", "--vo=null", "--ao=pulse", "--really-quiet"} + clips);
    p.waitForFinished(120000);
    QThread::msleep(500);
    return silences(recorder.stop());
}

// The window playing the trip of the card `folder`; prints how many pictures each other camera
// showed.
int windowChild(int argc, char *argv[])
{
    QTemporaryDir home;
    bench::usePrivateHome(home);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As main() does.
    prepareDrawing();
    QApplication app(argc, argv);
    limitWebEngineProcesses(drawPicturesOnCpu());
    initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
    MainWindow window;
    window.resize(1280, 720);
    window.show();
    window.addFolder(QString::fromLocal8Bit(argv[2]));
    bench::waitUntil(
        [&] { return !window.trips()->isScanning() && window.tripList()->tripCount() >= 1; },
        nullptr, 60000);
    window.session()->play(0, 0);
    int moments = 0, othersShown = 0, mostStreams = 0;
    QString playing;
    bench::waitUntil([&] { return !window.session()->isPlayingTrip(); },
                     [&] {
                         if (window.filePath() != playing) {
                             playing = window.filePath();
                             ++moments;
                         }
                         const int streams = window.cameras()->streamCount();
                         mostStreams = std::max(mostStreams, streams);
                         int shown = 0;
                         for (int i = 0; i < streams; ++i)
                             shown += window.cameras()->stream(i)->stats().shown;
                         othersShown = std::max(othersShown, shown);
                     },
                     120000);
    std::printf("WINDOW moments=%d streams=%d othersShownInAMoment=%d\n", moments, mostStreams,
                othersShown);
    std::fflush(stdout);
    return 0;
}

// A card of three-camera moments, `seconds` apart, whose front clips are `fronts`.
bool makeCard(const QString &folder, const QStringList &fronts, int seconds)
{
    const QString len = QString::number(seconds);
    const QString other = bench::makeOnce(
        QString("join-other-%1s.mp4").arg(seconds),
        {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=30:duration=" + len, "-c:v", "libx264",
         "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", "-t", len});
    if (other.isEmpty())
        return false;
    const QDateTime first(QDate(2024, 3, 15), QTime(9, 0, 0), Qt::UTC);
    for (int i = 0; i < fronts.size(); ++i) {
        const QString base =
            QString("%1/%2_%3")
                .arg(folder, first.addSecs(seconds * i).toString("yyyy_MMdd_HHmmss"))
                .arg(i + 1, 4, 10, QChar('0'));
        if (!QFile::copy(fronts[i], base + "F.MP4") || !QFile::copy(other, base + "R.MP4") ||
            !QFile::copy(other, base + "I.MP4"))
            return false;
    }
    return true;
}

std::vector<double> wholeWindow(const QStringList &fronts, int seconds, QString *note)
{
    QTemporaryDir card;
    if (!makeCard(card.path(), fronts, seconds))
        return {};
    Recorder recorder;
    if (!recorder.start())
        return {};
    QThread::msleep(300);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--window", card.path()});
    p.waitForFinished(180000);
    QThread::msleep(500);
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("WINDOW "))
            *note = line.mid(7);
    return silences(recorder.stop());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == "--window")
        return windowChild(argc, argv);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QStringList clips;
    for (int i = 0; i < count; ++i) {
        const QString len = QString::number(seconds);
        const QString clip = bench::makeOnce(
            QString("join-tone-%1-%2s.mp4").arg(i).arg(seconds),
            {"-f",   "lavfi",   "-i",       "testsrc2=size=640x360:rate=30:duration=" + len,
             "-f",   "lavfi",   "-i",       "sine=frequency=440:sample_rate=48000:duration=" + len,
             "-c:v", "libx264", "-preset",  "veryfast",
             "-g",   "30",      "-pix_fmt", "yuv420p",
             "-c:a", "aac",     "-t",       len});
        if (clip.isEmpty())
            return 1;
        clips << clip;
    }
    std::printf("join_gap: %d clips of %d s with one continuous tone, each opened ahead; silence "
                "heard between the first and the last sound (goal: none longer than a sound "
                "frame, 21 ms)\n",
                count, seconds);
    report("ours", ours(app, clips));
    report("mpv", mpv(clips));
    QString note;
    report("trip", wholeWindow(clips, seconds, &note));
    std::printf("        (the window playing a card of %d three-camera moments: %s)\n", count,
                qPrintable(note));
    return 0;
}
