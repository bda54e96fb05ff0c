// CPU seconds per second of playback, peak memory, context switches and pictures shown: the
// whole player window (1280 x 720, panels, chart, map, engine, the picture view) against mpv
// (--vo=x11) and ffplay in windows of the same size, on the same display and sound server,
// each playing the same recording to its end: a 1080p30 H.264 clip and a 2160p30 HEVC clip,
// both with a GPS track of one fix a second (so the chart, readouts and map move as in a
// drive), the former also in full screen, the latter also pinned to two cores. Each player runs as
// a child process; its figures are those of its whole process tree (the web engine's processes with
// the window): CPU from the kernel's accounting of every process of the tree once all have ended,
// memory sampled five times a second (the sum of Pss, which shares a shared page among the
// processes that map it, and the main process's own high-water mark).
//   playback_cpu [seconds1080] [seconds2160] [cores] [fullscreen]
// (default 60, 10 and the two least busy cores, e.g. "4,5"; 0 s of 2160p leaves those runs
// out, and a fourth argument "fullscreen" all but the full-screen run; under
// tests/with-display.sh). A fourth argument "colour" instead runs the 1080p clip with the
// picture as recorded, brighter with more contrast, with gamma too (a night clip's settings),
// and with that and a 2× and an 8× zoom, in each way of drawing the picture, beside mpv: what
// the adjustment and the zoom cost.
#include "BenchHome.h"
#include "BenchMedia.h"
#include "ProcessTree.h"
#include "TrackFormFiles.h"
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "dashboard/SpeedChart.h"
#include "dashboard/WebEngineProcesses.h"
#include "media/VcFFPlayer.h"
#include "settings/VcLanguage.h"
#include "video/ColourAdjust.h"
#include "video/LxVideoView.h"
#include "video/SoftwareRenderer.h"
#include "video/VcVideoView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double cpuSeconds(const rusage &u)
{
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// CPU seconds of each thread of this process by name, largest first: where the time goes.
QString threadTimes()
{
    QMap<QString, double> byName;
    const long tick = sysconf(_SC_CLK_TCK);
    for (const QString &task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        QString name = line.mid(open + 1, close - open - 1);
        name.remove(QRegularExpression("[0-9:]+$"));
        const QStringList fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        byName[name] += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    QList<QPair<double, QString>> sorted;
    for (auto it = byName.begin(); it != byName.end(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.first > b.first; });
    QStringList parts;
    for (int i = 0; i < sorted.size() && i < 8; ++i)
        parts << QString("%1 %2").arg(sorted[i].second).arg(sorted[i].first, 0, 'f', 2);
    return parts.join(", ");
}

// How the child shows the picture: as recorded, brighter with more contrast, that with gamma
// too (a night clip's settings), or that zoomed in 2× or 8×.
enum class Look
{
    Plain,
    Linear,
    Adjusted,
    Zoomed2,
    Zoomed8
};

// The player window playing `path` to its end; prints what it showed.
int child(int argc, char *argv[], const QString &path, bool fullScreen, Look look = Look::Plain)
{
    // Its own settings, playlists and caches, never the user's; the map's real pages.
    QTemporaryDir home;
    bench::usePrivateHome(home);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As the program does.
    prepareDrawing();
    QApplication app(argc, argv);
    limitWebEngineProcesses(drawPicturesOnCpu());
    initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
    VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
    VcLanguage::load("english");
    MainWindow window;
    window.resize(1280, 720);
    window.show();
    // As the full-screen button does.
    // Without a window manager (a bare X server) nothing gives the window the screen: it takes
    // it itself first, as a manager would (a new geometry afterwards would end full screen).
    if (fullScreen) {
        window.setGeometry(window.screen()->geometry());
        window._onClickFullscreenButton(false);
    }
    int swaps = 0;
    QElapsedTimer wall;
    QTimer poll;
    bool opened = false;
    double lastTime = 0;
    QString threads;
    // Every picture drawn ends in a swap of the view; a swap that shows the same picture time
    // again (an expose, a resize) is no picture shown. The second picture is where the clock
    // runs freely: the first waits (boundedly) for the sound device.
    double secondWall = -1, secondMedia = 0, lastWall = 0, lastMedia = 0, counted = -1;
    qint64 atEndMs = -1;
    VcVideoView *view = window.videoView()->videoView();
    QStringList passedOver; // the last time shown before each gap
    // A look at the window halfway (DASHCAM_BENCH_SHOT names the picture to write).
    const QString shot = qEnvironmentVariable("DASHCAM_BENCH_SHOT");
    if (!shot.isEmpty())
        QTimer::singleShot(8000, &app, [&] { window.screen()->grabWindow(0).save(shot); });
    // A night clip's settings, as a driver would set them in the panel.
    if (look == Look::Linear)
        view->setColourAdjust(ColourAdjust{0.15, 1.3, 1.0});
    else if (look != Look::Plain)
        view->setColourAdjust(ColourAdjust{0.1, 1.2, 2.0});
    QTimer::singleShot(500, &app, [&] {
        wall.start();
        window.openVideo(path);
        // Another recording starts at 1×: the zoom comes once it has started.
        if (look == Look::Zoomed2 || look == Look::Zoomed8)
            view->zoomBy(look == Look::Zoomed2 ? 2 : 8,
                         QPointF(view->width() * 0.7, view->height() * 0.6));
        opened = true;
    });
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!opened)
            return;
        VcFFPlayer *player = window.player();
        if (player->isOpened())
            lastTime = player->videoTime();
        const double duration = player->duration();
        // Taken while the engine's threads still run.
        if (threads.isEmpty() && duration > 0 && lastTime >= duration - 0.3)
            threads = threadTimes();
        // The engine's clock reaches the last picture before the view has swapped it.
        if (atEndMs < 0 && duration > 0 && lastTime >= duration - 0.04)
            atEndMs = wall.elapsed();
        const bool done = !player->isOpened() || (duration > 0 && lastMedia >= duration - 0.04) ||
                          (atEndMs >= 0 && wall.elapsed() - atEndMs > 300);
        if (done || wall.elapsed() > 600000)
            app.quit();
    });
    poll.start(20);
    const QMetaObject::Connection counting =
        QObject::connect(view, &VcVideoView::frameSwapped, &app, [&] {
            const double media = view->shownTime();
            if (!opened || media < 0 || media == counted)
                return;
            // A picture time passed over (more than one and a half intervals of 30 fps).
            if (counted >= 0 && media - counted > 0.05)
                passedOver << QString::number(counted, 'f', 3);
            counted = media;
            const double now = wall.nsecsElapsed() / 1e9;
            ++swaps;
            if (swaps == 2) {
                secondWall = now;
                secondMedia = media;
            }
            lastWall = now;
            lastMedia = media;
        });
    app.exec();
    std::printf("CHILD shown=%d media=%.3f steadywall=%.3f steadymedia=%.3f view=%dx%d "
                "track=%d chart=%d zoom=%.2f adjusted=%d\n",
                swaps, lastTime, lastWall - secondWall, lastMedia - secondMedia, view->width(),
                view->height(), window.track().samples.size(), int(window.chart()->isVisible()),
                view->zoom().scale(), int(!view->colourAdjust().isNeutral()));
    std::printf("THREADS %s\n", qPrintable(threads));
    std::printf("GAPS %s\n", passedOver.isEmpty() ? "none" : qPrintable(passedOver.join(' ')));
    std::fflush(stdout);
    QObject::disconnect(counting);
    return 0;
}

struct Figures
{
    double cpu = 0; // the whole tree's
    double wall = 0;
    bench::TreeMemory memory; // peaks over the run
    long switches = 0;        // the main process's and those it waited for
    QString output;
    bool ok = false;
};

// Runs argv to its end with every process it starts and takes their resource use; its output
// is kept. This process is the tree's subreaper, so a process orphaned by its parent comes
// here and is waited for too: the kernel's children's account then holds all of them.
Figures run(const QStringList &command)
{
    Figures f;
    int fds[2];
    if (pipe(fds) != 0)
        return f;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<QByteArray> bytes;
        for (const QString &a : command)
            bytes.push_back(a.toLocal8Bit());
        std::vector<char *> args;
        for (QByteArray &b : bytes)
            args.push_back(b.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return f;
    }
    QByteArray out;
    char buffer[4096];
    bench::PeakMemory peak;
    int status = 0;
    rusage own{};
    bool ended = false;
    qint64 endedAt = 0, sampledAt = -1000;
    int samples = 0;
    pollfd p{fds[0], POLLIN, 0};
    bool open = true;
    // Sleeps in poll() between samples; output wakes it.
    while (true) {
        if (open && poll(&p, 1, 200) > 0) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, int(n));
            else
                open = false;
        } else if (!open) {
            usleep(200000);
        }
        // Distinct pages once a second: the page maps take longer to read.
        if (!ended && wall.elapsed() - sampledAt >= 200) {
            sampledAt = wall.elapsed();
            peak.add(bench::treeMemory(pid, ++samples % 5 == 0));
        }
        // The player, and orphans left behind by its tree (a web engine helper), which end
        // with it or are ended below.
        int st = 0;
        rusage ru{};
        pid_t done;
        while ((done = wait4(-1, &st, WNOHANG, &ru)) > 0) {
            if (done == pid) {
                ended = true;
                status = st;
                own = ru;
                endedAt = wall.elapsed();
                f.wall = wall.nsecsElapsed() / 1e9;
            }
        }
        if (ended && !open)
            break;
        if (ended && wall.elapsed() - endedAt > 5000) {
            for (const bench::ProcessStat &s : bench::processTree(getpid()))
                if (s.pid != getpid())
                    kill(s.pid, SIGKILL);
        }
    }
    close(fds[0]);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    f.cpu = cpuSeconds(after) - cpuSeconds(before);
    f.memory = peak.peak;
    f.switches = own.ru_nvcsw + own.ru_nivcsw;
    f.output = QString::fromLocal8Bit(out).replace('\r', '\n');
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

QString lastMatch(const QString &text, const QString &pattern)
{
    QString last;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        last = it.next().captured(1);
    return last;
}

void report(const char *who, const Figures &f, const QString &shown, int expected, double media)
{
    std::printf("  %-7s %6.3f cpu-s/s  memory: tree %6.1f MB distinct, %6.1f MB Pss, %6.1f MB Rss "
                "(%d processes), main %6.1f MB  %6.0f switches/s  pictures %s of %d  wall %.2f s "
                "for %.2f s of media%s\n",
                who, f.wall > 0 ? f.cpu / f.wall : 0.0, f.memory.distinctKb / 1024.0,
                f.memory.pssKb / 1024.0, f.memory.rssKb / 1024.0, f.memory.processes,
                f.memory.rootPeakKb / 1024.0, f.wall > 0 ? f.switches / f.wall : 0.0,
                qPrintable(shown), expected, f.wall, media, f.ok ? "" : "  (failed)");
}

void compare(const QString &self, const QString &path, int seconds, const QString &cores,
             bool fullScreen = false)
{
    const QStringList pin = cores.isEmpty() ? QStringList() : QStringList{"taskset", "-c", cores};
    const int expected = seconds * 30;
    std::printf("%s%s%s\n", qPrintable(QFileInfo(path).fileName()),
                cores.isEmpty() ? "" : qPrintable(", pinned to cores " + cores),
                fullScreen ? ", full screen" : "");

    Figures ours = run(pin + QStringList{self, fullScreen ? "--child-fs" : "--child", path});
    const QString shown = lastMatch(ours.output, "CHILD shown=(\\d+)");
    const double media = lastMatch(ours.output, "media=([0-9.]+)").toDouble();
    const double played = lastMatch(ours.output, "steadywall=([0-9.]+)").toDouble();
    const double steadyMedia = lastMatch(ours.output, "steadymedia=([0-9.]+)").toDouble();
    report("ours", ours, shown, expected, media);
    std::printf("          picture view %s, track of %s samples, chart shown %s; threads "
                "(cpu-s): %s\n",
                qPrintable(lastMatch(ours.output, "view=(\\d+x\\d+)")),
                qPrintable(lastMatch(ours.output, "track=(\\d+)")),
                qPrintable(lastMatch(ours.output, "chart=(\\d)")),
                qPrintable(lastMatch(ours.output, "THREADS ([^\n]*)")));
    std::printf("          pictures passed over after: %s\n",
                qPrintable(lastMatch(ours.output, "GAPS ([^\n]*)")));
    if (played > 0 && steadyMedia > 0)
        std::printf(
            "          second picture to last: %.3f s wall for %.3f s of media (%+.2f %%)\n",
            played, steadyMedia, 100.0 * (played - steadyMedia) / steadyMedia);

    Figures mpv = run(pin + QStringList{"mpv", "--no-config", "--vo=x11", "--ao=pulse",
                                        fullScreen ? "--fs" : "--geometry=1280x720",
                                        "--msg-level=all=warn,statusline=status",
                                        "--term-status-msg=STATUS est=${estimated-frame-number} "
                                        "drop=${frame-drop-count} vodrop=${vo-drop-frame-count}",
                                        path});
    const int est = lastMatch(mpv.output, "est=(\\d+)").toInt() + 1;
    const int mpvDrops = lastMatch(mpv.output, "drop=(\\d+)").toInt() +
                         lastMatch(mpv.output, "vodrop=(\\d+)").toInt();
    report("mpv", mpv, QString::number(est - mpvDrops), expected, seconds);

    Figures ffplay =
        run(pin + QStringList{"ffplay", "-hide_banner", "-autoexit"} +
            (fullScreen ? QStringList{"-fs"} : QStringList{"-x", "1280", "-y", "720"}) +
            QStringList{path});
    const int fd = lastMatch(ffplay.output, "fd=\\s*(\\d+)").toInt();
    report("ffplay", ffplay, QString("%1 (%2 dropped)").arg(expected - fd).arg(fd), expected,
           seconds);
    if (mpv.wall > 0 && mpv.cpu > 0)
        std::printf("  ratio ours/mpv: cpu %.2f, tree memory %.2f distinct, %.2f Rss, main "
                    "process %.2f\n",
                    (ours.cpu / ours.wall) / (mpv.cpu / mpv.wall),
                    double(ours.memory.distinctKb) / std::max(1L, mpv.memory.distinctKb),
                    double(ours.memory.rssKb) / std::max(1L, mpv.memory.rssKb),
                    double(ours.memory.rootPeakKb) / std::max(1L, mpv.memory.rootPeakKb));
    std::fflush(stdout);
}

// The picture as recorded, adjusted, and adjusted and zoomed, in each way of drawing it,
// against mpv playing the same clip in the same run.
void compareLooks(const QString &self, const QString &path, int seconds)
{
    const int expected = seconds * 30;
    std::printf("%s: brightness/contrast/gamma and zoom\n", qPrintable(QFileInfo(path).fileName()));
    Figures mpv = run(QStringList{"mpv", "--no-config", "--vo=x11", "--ao=pulse",
                                  "--geometry=1280x720", "--msg-level=all=warn,statusline=status",
                                  "--term-status-msg=STATUS est=${estimated-frame-number}", path});
    report("mpv", mpv, lastMatch(mpv.output, "est=(\\d+)"), expected, seconds);
    const double mpvCpu = mpv.wall > 0 ? mpv.cpu / mpv.wall : 0;
    for (const char *drawing : {"image", "gl"}) {
        qputenv("DASHCAM_PICTURE_DRAWING", drawing);
        double plainCpu = 0;
        for (const auto &[flag, name] : {std::pair<const char *, const char *>{"--child", "plain"},
                                         {"--child-linear", "brighter"},
                                         {"--child-adjusted", "gamma"},
                                         {"--child-zoomed2", "gamma+2x"},
                                         {"--child-zoomed8", "gamma+8x"}}) {
            Figures ours = run(QStringList{self, flag, path});
            const QString label = QString("%1/%2").arg(drawing, name);
            report(qPrintable(label), ours, lastMatch(ours.output, "CHILD shown=(\\d+)"), expected,
                   lastMatch(ours.output, "media=([0-9.]+)").toDouble());
            const double cpu = ours.wall > 0 ? ours.cpu / ours.wall : 0;
            if (plainCpu == 0)
                plainCpu = cpu;
            std::printf("          zoom %s adjusted %s; cpu ratio to %s/plain %.3f, to mpv %.2f\n",
                        qPrintable(lastMatch(ours.output, "zoom=([0-9.]+)")),
                        qPrintable(lastMatch(ours.output, "adjusted=(\\d)")), drawing,
                        plainCpu > 0 ? cpu / plainCpu : 0.0, mpvCpu > 0 ? cpu / mpvCpu : 0.0);
            std::fflush(stdout);
        }
    }
    qunsetenv("DASHCAM_PICTURE_DRAWING");
}

// A recording with a GPS track: the pattern clip with Novatek blocks, one fix a second.
QString withTrack(const QString &base, int seconds)
{
    if (base.isEmpty())
        return QString();
    const QFileInfo info(base);
    const QString out = QDir(info.path()).filePath(info.completeBaseName() + "-gps.MP4");
    if (QFileInfo(out).size() > 0)
        return out;
    if (!bench::novatekFile(base, out, bench::benchDrive(seconds))) {
        QFile::remove(out);
        return QString();
    }
    return out;
}

// The two cores least busy over half a second, as "a,b".
QString quietCores()
{
    auto busy = [] {
        QVector<QPair<double, double>> cores; // busy, total jiffies
        QFile stat("/proc/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return cores;
        for (const QByteArray &line : stat.readAll().split('\n')) {
            if (!line.startsWith("cpu") || line.startsWith("cpu "))
                continue;
            const QList<QByteArray> v = line.simplified().split(' ');
            double total = 0;
            for (int i = 1; i < v.size(); ++i)
                total += v[i].toDouble();
            const double idle = v.value(4).toDouble() + v.value(5).toDouble();
            cores.append({total - idle, total});
        }
        return cores;
    };
    const auto a = busy();
    usleep(500000);
    const auto b = busy();
    QVector<QPair<double, int>> load;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double total = b[i].second - a[i].second;
        load.append({total > 0 ? (b[i].first - a[i].first) / total : 1, i});
    }
    std::sort(load.begin(), load.end());
    if (load.size() < 2)
        return "0,1";
    return QString("%1,%2")
        .arg(std::min(load[0].second, load[1].second))
        .arg(std::max(load[0].second, load[1].second));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && QByteArray(argv[1]).startsWith("--child")) {
        const QByteArray flag(argv[1]);
        return child(argc, argv, QString::fromLocal8Bit(argv[2]), flag == "--child-fs",
                     flag == "--child-linear"     ? Look::Linear
                     : flag == "--child-adjusted" ? Look::Adjusted
                     : flag == "--child-zoomed2"  ? Look::Zoomed2
                     : flag == "--child-zoomed8"  ? Look::Zoomed8
                                                  : Look::Plain);
    }
    QCoreApplication app(argc, argv);
    const int seconds1080 = argc > 1 ? std::max(3, atoi(argv[1])) : 60;
    // 0 leaves the 2160p runs out.
    const int seconds2160 = argc > 2 ? (atoi(argv[2]) == 0 ? 0 : std::max(3, atoi(argv[2]))) : 10;
    const QString hd = withTrack(bench::pattern1080(seconds1080), seconds1080);
    const QString uhd =
        seconds2160 > 0 ? withTrack(bench::hevc2160(seconds2160), seconds2160) : QString();
    if (hd.isEmpty() || (seconds2160 > 0 && uhd.isEmpty()))
        return 1;
    // Every process the players start is waited for here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const QString self = QCoreApplication::applicationFilePath();
    std::printf("playback_cpu: whole window 1280 x 720; cpu-s/s, memory and context "
                "switches of each player's process tree\n");
    if (argc > 4 && QByteArray(argv[4]) == "colour") {
        compareLooks(self, hd, seconds1080);
        return 0;
    }
    const bool onlyFullScreen = argc > 4 && QByteArray(argv[4]) == "fullscreen";
    if (!onlyFullScreen)
        compare(self, hd, seconds1080, QString());
    compare(self, hd, seconds1080, QString(), true);
    if (seconds2160 > 0 && !onlyFullScreen) {
        compare(self, uhd, seconds2160, QString());
        compare(self, uhd, seconds2160, argc > 3 ? QString(argv[3]) : quietCores());
    }
    return 0;
}
