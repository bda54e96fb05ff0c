// Following a region: the tracker's time per picture (one region, one core) at 1080p and 4K,
// the detectors' time per picture they look at, and the whole `--follow-region` command
// against ffmpeg decoding the same file on one thread, the least any follower of every picture
// pays. Then the re-encoding export at 1080p without blur and with 0, 1 and 5 regions, against
// ffmpeg making the same re-encode with a box blur over the same boxes.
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

// The boxes the export bench hides: `count` plates side by side, moving down a quarter of the
// picture over the clip.
std::vector<BlurRegion> plates(const QSize &size, int count, int seconds)
{
    std::vector<BlurRegion> regions;
    const QRectF box(size.width() / 20.0, size.height() / 3.0, size.width() / 16.0,
                     size.width() / 48.0);
    for (int r = 0; r < count; ++r) {
        BlurRegion region;
        region.setKey(0, box.translated(r * box.width() * 1.2, 0));
        region.setKey(seconds, box.translated(r * box.width() * 1.2, size.height() / 4.0));
        regions.push_back(region);
    }
    return regions;
}

// The same regions as an ffmpeg graph: each box cut out where it is at the picture's time,
// box-blurred as strongly as its size allows, and laid back over the picture.
QString boxblurGraph(const std::vector<BlurRegion> &regions, int seconds)
{
    if (regions.empty())
        return QString();
    QString graph = QString("[0:v]split=%1[base]").arg(regions.size() + 1);
    for (size_t r = 0; r < regions.size(); ++r)
        graph += QString("[c%1]").arg(r);
    graph += ";";
    QString under = "[base]";
    for (size_t r = 0; r < regions.size(); ++r) {
        const QRectF a = regions[r].keys.front().box, b = regions[r].keys.back().box;
        const QString x = QString("%1+%2*t/%3").arg(a.x()).arg(b.x() - a.x()).arg(seconds);
        const QString y = QString("%1+%2*t/%3").arg(a.y()).arg(b.y() - a.y()).arg(seconds);
        graph +=
            QString("[c%1]crop=w=%2:h=%3:x='%4':y='%5',"
                    "boxblur=lr='min(w\\,h)/2-1':lp=3:cr='min(cw\\,ch)/2-1':cp=3[b%1];"
                    "%6[b%1]overlay=x='%4':y='%5'%7")
                .arg(r)
                .arg(int(a.width()))
                .arg(int(a.height()))
                .arg(x, y, under, r + 1 < regions.size() ? QString("[o%1];").arg(r) : QString());
        under = QString("[o%1]").arg(r);
    }
    return graph;
}

// The re-encoding export of the whole 1080p clip without blur, with an empty region file, and
// with 1 and 5 regions; beside each, ffmpeg making the same re-encode (libx264, the export's
// balanced preset and quality) with a box blur on the same boxes.
void exportWithRegions(const QString &player, int seconds)
{
    const QSize size(1920, 1080);
    const QString path = movingPlate(size.width(), size.height(), seconds);
    std::printf("blur_follow: the export of %d s at %dx%d re-encoded, whole process CPU\n", seconds,
                size.width(), size.height());
    double plain = 0, peerPlain = 0;
    for (const int count : {-1, 0, 1, 5}) {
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
        const std::vector<BlurRegion> regions = plates(size, std::max(0, count), seconds);
        if (count >= 0) {
            const QString file = bench::dataDir() + "/regions.json";
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(regionsToJson(regions)) <= 0)
                return;
            out.close();
            command << "--blur" << file;
        }
        command << path;
        // The least of three runs: other work on the machine only ever adds.
        auto least = [](const QStringList &c, long *kb) {
            double best = -1;
            for (int run = 0; run < 3; ++run) {
                long peak = 0;
                const double spent = commandSeconds(c, &peak);
                if (spent >= 0 && (best < 0 || spent < best))
                    best = spent;
                *kb = std::max(*kb, peak);
            }
            return best;
        };
        long kb = 0, peerKb = 0;
        const double spent = least(command, &kb);
        QStringList peer{"ffmpeg", "-nostdin", "-y", "-i", path};
        const QString graph = boxblurGraph(regions, seconds);
        if (!graph.isEmpty())
            peer << "-filter_complex" << graph;
        peer << "-an"
             << "-c:v"
             << "libx264"
             << "-preset"
             << "medium"
             << "-crf"
             << "21"
             << "-bf"
             << "0" << bench::dataDir() + "/peer.mp4";
        const double peerSpent = count == 0 ? peerPlain : least(peer, &peerKb);
        if (count < 0) {
            plain = spent;
            peerPlain = peerSpent;
        }
        std::printf("  %-13s ours %.2f cpu-s, peak %.0f MB (%.2f of no blur); ffmpeg "
                    "%.2f cpu-s%s; ratio %.2f\n",
                    count < 0 ? "no blur:" : qPrintable(QString("%1 regions:").arg(count)), spent,
                    kb / 1024.0, plain > 0 ? spent / plain : 0.0, peerSpent,
                    count == 0
                        ? " (none to blur)"
                        : qPrintable(QString(", peak %1 MB").arg(peerKb / 1024.0, 0, 'f', 0)),
                    peerSpent > 0 ? spent / peerSpent : 0.0);
    }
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
    }
    exportWithRegions(player, seconds);
    return 0;
}
