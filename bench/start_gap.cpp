// The longest wait between two pictures on screen after a recording's first picture, on the
// first open and on each next recording opened when the one before ends (as the window
// advances through a playlist), and the gap from a recording's last picture to the next one's
// first. The same for mpv (--vo=x11) advancing through the same files on the same sound
// server, read from its per-picture log lines. Twice for ours: the whole window started as the
// program starts (a fresh process given the recordings on its command line, the map's web
// engine and the playlist with it), so its first open is the first after launch, and a bare
// picture view with the engine alone.
//   start_gap [clips] [seconds] [2160]   (default 4 clips of 3 s of 1080p30 H.264; "2160":
//   2160p30 HEVC, as 4K cameras write; run under tests/with-display.sh)
#include "BenchHome.h"
#include "BenchMedia.h"
#include "app/MainWindow.h"
#include "app/StartupFiles.h"
#include "app/initConfiguration.h"
#include "dashboard/WebEngineProcesses.h"
#include "media/VcFFPlayer.h"
#include "settings/VcLanguage.h"
#include "video/LxVideoView.h"
#include "video/SoftwareRenderer.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

struct Open
{
    std::vector<double> shown; // ms
};

// Longest gap after the first picture, over the first `windowMs` of the recording.
double longestGap(const Open &o, double windowMs = 2000)
{
    double worst = 0;
    for (size_t i = 1; i < o.shown.size(); ++i) {
        if (o.shown[i] - o.shown.front() > windowMs)
            break;
        worst = std::max(worst, o.shown[i] - o.shown[i - 1]);
    }
    return worst;
}

void report(const char *who, const std::vector<Open> &opens)
{
    for (size_t i = 0; i < opens.size(); ++i) {
        const Open &o = opens[i];
        if (o.shown.empty()) {
            std::printf("  %-6s open %zu: no picture\n", who, i + 1);
            continue;
        }
        const double advance =
            i > 0 && !opens[i - 1].shown.empty() ? o.shown.front() - opens[i - 1].shown.back() : 0;
        std::printf("  %-6s open %zu (%s): %4zu pictures, longest gap after the first %6.1f ms",
                    who, i + 1, i == 0 ? "first" : "next ", o.shown.size(), longestGap(o));
        if (i > 0)
            std::printf(", last picture to next first %6.1f ms", advance);
        std::printf("\n");
    }
}

std::vector<Open> ours(QApplication &app, const QStringList &clips)
{
    LxVideoView container;
    container.resize(1280, 720);
    container.showVideo();
    container.show();
    QElapsedTimer wall;
    wall.start();
    std::vector<Open> opens(size_t(clips.size()));
    int current = -1;
    QObject::connect(container.videoView(), &VcVideoView::frameSwapped, &app, [&] {
        if (current >= 0 && current < int(opens.size()))
            opens[size_t(current)].shown.push_back(wall.nsecsElapsed() / 1e6);
    });
    VcFFPlayer player;
    player.setPictureSink(container.videoView());
    struct Ends
    {
        QApplication *app;
        std::function<void()> next;
    } ends{&app, nullptr};
    ends.next = [&] {
        ++current;
        if (current >= clips.size()) {
            app.quit();
            return;
        }
        player.open(clips[current].toUtf8().constData());
    };
    player.setCallback(&ends, [](void *data, int type, double, double) {
        if (type == VcFFPlayer::NotifyPicture)
            return;
        auto *e = static_cast<Ends *>(data);
        // To the GUI thread, as the window does it.
        QMetaObject::invokeMethod(
            e->app, [e] { e->next(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(300, &app, [&] { ends.next(); });
    QTimer::singleShot(120000, &app, &QApplication::quit);
    app.exec();
    player.stop();
    return opens;
}

// The program's window in this (fresh) process, given the clips as on its command line; prints
// "SWAP <clip> <ms since launch>" for each picture drawn.
int windowChild(int argc, char *argv[])
{
    QElapsedTimer launch;
    launch.start();
    // Its own settings, playlists and caches, never the user's; the map's real pages.
    QTemporaryDir home;
    bench::usePrivateHome(home);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As main() does.
    prepareDrawing();
    QApplication app(argc, argv);
    limitWebEngineProcesses(drawPicturesOnCpu());
    initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
    VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
    VcLanguage::load("english");
    QStringList clips;
    for (int i = 2; i < argc; ++i)
        clips << QString::fromLocal8Bit(argv[i]);
    MainWindow window;
    window.resize(1280, 720);
    window.show();
    openStartupFiles(window, clips);
    VcVideoView *view = window.videoView()->videoView();
    QObject::connect(view, &VcVideoView::frameSwapped, &app, [&] {
        const int clip = int(clips.indexOf(window.filePath()));
        if (clip >= 0 && view->shownTime() >= 0)
            std::printf("SWAP %d %.3f\n", clip, launch.nsecsElapsed() / 1e6);
    });
    // Done once the last clip has been opened and the engine has let it go.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (window.filePath() == clips.last() && !window.player()->isOpened())
            app.quit();
    });
    poll.start(50);
    QTimer::singleShot(120000, &app, &QApplication::quit);
    app.exec();
    std::fflush(stdout);
    return 0;
}

std::vector<Open> wholeWindow(const QStringList &clips)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--window"} + clips);
    std::vector<Open> opens(size_t(clips.size()));
    if (!p.waitForFinished(180000))
        return opens;
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(' ');
        if (f.size() == 3 && f[0] == "SWAP") {
            const int clip = f[1].toInt();
            if (clip >= 0 && clip < clips.size())
                opens[size_t(clip)].shown.push_back(f[2].toDouble());
        }
    }
    return opens;
}

std::vector<Open> mpv(const QStringList &clips)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("mpv", QStringList{"--no-config", "--vo=x11", "--ao=pulse", "--geometry=1280x720",
                               "--msg-time", "--msg-level=all=warn,cplayer=trace"} +
                       clips);
    std::vector<Open> opens;
    if (!p.waitForFinished(120000))
        return opens;
    const QStringList lines = QString::fromLocal8Bit(p.readAll()).split('\n');
    const QRegularExpression stamp("^\\[\\s*([0-9.]+)\\]");
    for (const QString &line : lines) {
        if (line.contains("Playing:"))
            opens.emplace_back();
        else if (line.contains("frametime=") && !opens.empty()) {
            const auto m = stamp.match(line);
            if (m.hasMatch())
                opens.back().shown.push_back(m.captured(1).toDouble() * 1000);
        }
    }
    return opens;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == "--window")
        return windowChild(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, atoi(argv[1])) : 4;
    const int seconds = argc > 2 ? std::max(2, atoi(argv[2])) : 3;
    const bool uhd = argc > 3 && QByteArray(argv[3]) == "2160";
    QStringList clips;
    for (int i = 0; i < count; ++i) {
        const QString len = QString::number(seconds);
        const QStringList video =
            uhd ? QStringList{"-c:v",      "libx265",      "-preset",
                              "ultrafast", "-x265-params", "log-level=error:keyint=30",
                              "-tag:v",    "hvc1"}
                : QStringList{"-c:v", "libx264", "-preset", "veryfast", "-g", "30"};
        clips << bench::makeOnce(
            QString("start-%1-%2s%3.mp4").arg(i).arg(seconds).arg(uhd ? "-2160" : ""),
            QStringList{"-f", "lavfi", "-i",
                        QString("testsrc2=size=%1:rate=30:duration=%2")
                            .arg(uhd ? "3840x2160" : "1920x1080", len),
                        "-f", "lavfi", "-i",
                        QString("sine=frequency=%1:sample_rate=48000:duration=%2")
                            .arg(300 + 100 * i)
                            .arg(len)} +
                video + QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac", "-t", len});
        if (clips.last().isEmpty())
            return 1;
    }
    std::printf("start_gap: %d recordings of %d s %s + AAC, each opened when the one "
                "before ends; goal: longest gap after the first picture at most 70 ms on every "
                "open\n",
                count, seconds, uhd ? "2160p30 HEVC" : "1080p30 H.264");
    const std::vector<Open> window = wholeWindow(clips);
    if (!window.empty() && !window.front().shown.empty())
        std::printf("  window: launch to its first picture %.1f ms\n",
                    window.front().shown.front());
    report("window", window);
    report("view", ours(app, clips));
    report("mpv", mpv(clips));
    return 0;
}
