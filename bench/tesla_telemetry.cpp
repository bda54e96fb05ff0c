// The car's telemetry read from a one-minute 1280 x 960 36 fps front clip, what a user pays for
// it: `dashcam-player --export-track json` (walks the NAL units, decodes no picture) against
// `ffprobe -show_frames` listing the same SEI (decodes every picture), each a whole process,
// measured in the same run: wall time, CPU (user + system) and peak memory.
//
//   tesla_telemetry [RUNS]

#include "fixtures/Fixtures.h"
#include "fixtures/TeslaFixtures.h"
#include "gps/ByteSource.h"
#include "gps/CameraReaders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// The defaults double as the failure result: a program that could not be started comes back with
// zero figures and ok false.
struct Cost
{
    double wallMs = 0, cpuMs = 0, peakMb = 0;
    bool ok = false;
};

// Runs the program with stdout to `output` (or /dev/null) and measures its whole process.
Cost run(const QStringList &command, const QString &output = QString())
{
    Cost c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these files itself before the program starts. O_TRUNC empties the output on
    // each run, so after several runs the file holds the last run's text and not a pile of all of
    // them.
    const QByteArray out = (output.isEmpty() ? QString("/dev/null") : output).toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv will hold raw pointers into these byte arrays, so the list is filled completely first
    // and must stay unchanged until the spawn has returned.
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    // The argument list is ended by a null pointer, as exec requires.
    argv.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // The error comes back as the return value, with 0 for success. A bare name such as ffprobe is
    // looked up in PATH, while a name with a slash is taken as a path.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        return c;
    int status = 0;
    rusage use{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would add up the earlier runs and
    // keep the largest peak among them.
    wait4(pid, &status, 0, &use);
    c.wallMs = t.nsecsElapsed() / 1e6;
    // Seconds and microseconds are summed apart: 1 s 250000 us user plus 0 s 50000 us system gives
    // 1000 + 300 = 1300 ms.
    c.cpuMs = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
              (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    // Linux gives ru_maxrss in KB, so 51200 becomes 50.0.
    c.peakMb = use.ru_maxrss / 1024.0;
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// The median is taken per figure, so wall time, CPU and memory may come from different runs. It
// needs at least one run, which main ensures.
Cost median(int runs, const QStringList &command, const QString &output = QString())
{
    run(command, output); // warm-up: the file in the page cache for both
    std::vector<Cost> costs;
    for (int i = 0; i < runs; ++i)
        costs.push_back(run(command, output));
    auto mid = [&](double Cost::*field) {
        std::vector<double> v;
        for (const Cost &c : costs)
            v.push_back(c.*field);
        std::sort(v.begin(), v.end());
        // Five runs take index 2, the middle one; four runs also take index 2, the upper of the
        // two middle values.
        return v[v.size() / 2];
    };
    Cost m;
    m.wallMs = mid(&Cost::wallMs);
    m.cpuMs = mid(&Cost::cpuMs);
    m.peakMb = mid(&Cost::peakMb);
    m.ok = std::all_of(costs.begin(), costs.end(), [](const Cost &c) { return c.ok; });
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString dir = QDir::temp().filePath("dashcam-bench");
    QDir().mkpath(dir);
    const QString clip = QDir(dir).filePath("tesla-front-1280x960-36fps-60s.mp4");
    // The size is 0 for a missing file as well as an empty one. A clip with content is reused as
    // it is, so new clip settings below take effect after the old file is deleted.
    if (QFileInfo(clip).size() == 0) {
        std::fprintf(stderr, "making %s ...\n", qPrintable(clip));
        teslafixtures::Clip c;
        c.width = 1280;
        c.height = 960;
        c.pictures = 36 * 60;
        QString error;
        if (!teslafixtures::makeClip(c, clip, &error)) {
            std::fprintf(stderr, "could not make the clip: %s\n", qPrintable(error));
            return 1;
        }
    }
    // This read inside the bench supplies the byte and sample counts for the report; the timings
    // come from the separate processes.
    FileByteSource source(clip);
    Track track;
    readTeslaSei(source, track);

    const QString player = QStringLiteral(DASHCAM_BINARY_DIR "/dashcam-player");
    const QString json = QDir(dir).filePath("tesla-telemetry.jsonl");
    const Cost ours = median(runs, {player, "--export-track", "json", clip}, json);
    const QString listing = QDir(dir).filePath("tesla-ffprobe.txt");
    const Cost peer = median(runs,
                             {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames",
                              "-show_entries", "frame=pts_time:side_data", clip},
                             listing);
    QFile l(listing);
    l.open(QIODevice::ReadOnly);
    const QByteArray listed = l.readAll();
    const int seiEntries = listed.count("User Data Unregistered");
    // The closing tag is [/FRAME], which does not match, so a frame counts once.
    const int frames = listed.count("[FRAME]");

    std::printf("clip: %s (%.1f MB, %d pictures)\n", qPrintable(clip), QFileInfo(clip).size() / 1e6,
                36 * 60);
    std::printf("median of %d runs after a warm-up; whole process each\n", runs);
    std::printf("bytes our reader took from the file: %lld of %lld (%.3f %%), %d samples\n",
                source.bytesRead(), source.size(), 100.0 * source.bytesRead() / source.size(),
                int(track.samples.size()));
    std::printf("%-44s %9s %9s %8s\n", "", "wall ms", "CPU ms", "peak MB");
    std::printf("%-44s %9.1f %9.1f %8.1f%s\n", "dashcam-player --export-track json", ours.wallMs,
                ours.cpuMs, ours.peakMb, ours.ok ? "" : "  FAILED");
    std::printf("%-44s %9.1f %9.1f %8.1f%s  (%d user-data SEI in %d frames)\n",
                "ffprobe -show_frames (side data)", peer.wallMs, peer.cpuMs, peer.peakMb,
                peer.ok ? "" : "  FAILED", seiEntries, frames);
    std::printf("ratio ours / ffprobe: wall %.3f  CPU %.3f  memory %.3f\n",
                ours.wallMs / peer.wallMs, ours.cpuMs / peer.cpuMs, ours.peakMb / peer.peakMb);
    return 0;
}
