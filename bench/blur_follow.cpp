// Following a region: the tracker's time per picture (one region, one core) at 1080p and 4K,
// and the whole `--follow-region` command against ffmpeg decoding the same file on one thread,
// the least any follower of every picture pays.
//
//   blur_follow [SECONDS]

#include "BenchMedia.h"

#include "blur/LumaReader.h"
#include "blur/RegionFile.h"
#include "blur/RegionFinder.h"
#include "blur/RegionFollower.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <opencv2/core/utility.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// The whole process's CPU: OpenCV may spread work over threads of its own.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// CPU seconds of a whole command (its process tree), which runs to its end.
double commandSeconds(const QStringList &command, long *peakKb)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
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
    int status = 0;
    rusage u{};
    if (pid < 0 || wait4(pid, &status, 0, &u) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    *peakKb = u.ru_maxrss;
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

QString movingPlate(int width, int height, int seconds)
{
    const QString len = QString::number(seconds);
    const int pw = width / 16, ph = width / 48;
    return bench::makeOnce(
        QString("plate-%1x%2-%3s.mp4").arg(width).arg(height).arg(seconds),
        {"-f", "lavfi", "-i",
         QString("color=c=gray:s=%1x%2:r=30:d=%3[bg];testsrc2=s=%4x%5:r=30:d=%3[p];"
                 "[bg][p]overlay=x='%6+t*%7':y='%8+t*%9'")
             .arg(width)
             .arg(height)
             .arg(len)
             .arg(pw)
             .arg(ph)
             .arg(width / 20)
             .arg(width / 30)
             .arg(height / 3)
             .arg(height / 100),
         "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p"});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // One core, as the goal is stated; the command line's follower runs the same way.
    cv::setNumThreads(1);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const QString player = QCoreApplication::applicationDirPath() + "/../dashcam-player";
    std::printf("blur_follow: one region followed through %d s at 30 pictures a second\n", seconds);
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const QString path = movingPlate(size.width(), size.height(), seconds);
        if (path.isEmpty()) {
            std::printf("  cannot make the %dx%d recording\n", size.width(), size.height());
            return 1;
        }
        LumaReader reader;
        QString error;
        if (!reader.open(path, &error))
            return 1;
        const QRectF box(size.width() / 20.0, size.height() / 3.0, size.width() / 16.0,
                         size.width() / 48.0);
        double t = 0;
        cv::Mat luma;
        reader.next(&t, &luma);
        RegionFollower follower;
        double tracking = threadSeconds();
        follower.start(luma, box);
        tracking = threadSeconds() - tracking;
        int pictures = 0;
        double worst = 0;
        while (reader.next(&t, &luma)) {
            const double before = threadSeconds();
            follower.follow(luma);
            const double spent = threadSeconds() - before;
            worst = std::max(worst, spent);
            tracking += spent;
            ++pictures;
        }
        // The detectors over the same pictures: each looks at every RegionFinder::kDetectEvery-th.
        for (const auto kind : {RegionFinder::Kind::Plates, RegionFinder::Kind::Faces}) {
            RegionFinder finder(kind);
            if (!finder.ready())
                continue;
            std::vector<BlurRegion> found;
            const double before = threadSeconds();
            finder.find(path, 0, -1, {}, &found, &error);
            const double spent = threadSeconds() - before;
            const int looked = (pictures + RegionFinder::kDetectEvery) / RegionFinder::kDetectEvery;
            std::printf("  %dx%d: finding %s %.1f cpu-s for %d pictures, decoding included: "
                        "%.1f ms a picture the detector looks at (%zu regions)\n",
                        size.width(), size.height(),
                        kind == RegionFinder::Kind::Plates ? "plates" : "faces", spent,
                        pictures + 1, 1000 * spent / looked, found.size());
        }
        long oursKb = 0, peerKb = 0;
        const QString from = "0";
        const double ours = commandSeconds(
            {player, "--follow-region", from,
             QString("%1,%2,%3,%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()),
             path},
            &oursKb);
        const double peer = commandSeconds(
            {"ffmpeg", "-nostdin", "-threads", "1", "-i", path, "-an", "-f", "null", "-"}, &peerKb);
        std::printf(
            "  %dx%d: tracker %.2f ms a picture (worst %.2f ms) over %d pictures, one core\n",
            size.width(), size.height(), pictures ? 1000 * tracking / pictures : 0.0, 1000 * worst,
            pictures);
        std::printf("    --follow-region %.2f cpu-s, peak %.0f MB; ffmpeg -threads 1 decode %.2f "
                    "cpu-s, peak %.0f MB; ratio %.2f\n",
                    ours, oursKb / 1024.0, peer, peerKb / 1024.0, peer > 0 ? ours / peer : 0.0);
        // The re-encoding export of the whole clip with 0, 1 and 5 regions.
        double plain = 0;
        for (const int count : {0, 1, 5}) {
            QStringList command{player,
                                "--export-clip",
                                bench::dataDir() + "/blurred.mp4",
                                "--from",
                                "0",
                                "--to",
                                QString::number(seconds),
                                "--reencode",
                                "--force",
                                "--gps",
                                "none"};
            if (count > 0) {
                std::vector<BlurRegion> regions;
                for (int r = 0; r < count; ++r) {
                    BlurRegion region;
                    region.setKey(0, box.translated(r * box.width() * 1.2, 0));
                    region.setKey(seconds,
                                  box.translated(r * box.width() * 1.2, size.height() / 4.0));
                    regions.push_back(region);
                }
                const QString file = bench::dataDir() + "/regions.json";
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly) || out.write(regionsToJson(regions)) <= 0)
                    return 1;
                out.close();
                command << "--blur" << file;
            }
            command << path;
            long kb = 0;
            const double spent = commandSeconds(command, &kb);
            if (count == 0)
                plain = spent;
            std::printf("    export re-encoded with %d regions: %.2f cpu-s, peak %.0f MB; ratio to "
                        "none %.2f\n",
                        count, spent, kb / 1024.0, plain > 0 ? spent / plain : 0.0);
        }
    }
    return 0;
}
