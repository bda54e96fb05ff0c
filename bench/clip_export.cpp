// A 40 s range across the join of two 60 s clips exported by copy, against ffmpeg's concat
// demuxer doing the same cut and join with -c copy, in the same run: 1080p30 H.264 and 2160p30
// HEVC. Then the export's peak memory for ranges of 10, 60 and 300 s, which should not grow
// with the range. Each figure is the whole process's (wall time, CPU, peak resident memory),
// the best of three runs.
#include "BenchMedia.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Cost
{
    double wall = 1e9, cpu = 1e9;
    long peakKb = 0;
    bool ok = true;
};

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// One run of `program`, standard output and error discarded.
Cost runOnce(const QStringList &command)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : command)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    Cost c;
    std::fflush(stdout); // the child must not write this process's buffered lines again
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    c.wall = now() - start;
    c.cpu =
        u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
    c.peakKb = u.ru_maxrss;
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return c;
}

Cost best(const QStringList &command, int runs = 3)
{
    Cost b;
    for (int i = 0; i < runs; ++i) {
        const Cost c = runOnce(command);
        b.ok = b.ok && c.ok;
        b.wall = std::min(b.wall, c.wall);
        b.cpu = std::min(b.cpu, c.cpu);
        b.peakKb = std::max(b.peakKb, c.peakKb);
    }
    return b;
}

QString program()
{
    return QCoreApplication::applicationDirPath() + "/../dashcam-player";
}

// `count` names for one recording: the drive's clips (hard links cost no disk).
QStringList drive(const QString &clip, int count, const QString &tag)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/drive-%2-%3.mp4").arg(bench::dataDir(), tag).arg(i);
        if (!QFile::exists(path) &&
            ::link(QFile::encodeName(clip).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(clip, path);
        paths << path;
    }
    return paths;
}

// `extra`: further options ("--gps none" leaves out the GPS look-up, which ffmpeg does not do).
Cost ours(const QStringList &clips, double from, double to, const QStringList &extra = {})
{
    const QString out = bench::dataDir() + "/export-ours.mp4";
    return best(QStringList{program(), "--export-clip", out, "--force", "--from",
                            QString::number(from), "--to", QString::number(to)} +
                extra + clips);
}

// ffmpeg's concat demuxer: the first clip from its in point, the last to its out point.
Cost peer(const QStringList &clips, double clipLength, double from, double to)
{
    QByteArray list = "ffconcat version 1.0\n";
    for (int i = 0; i < clips.size(); ++i) {
        const double begin = i * clipLength, end = begin + clipLength;
        if (end <= from || begin >= to)
            continue;
        list += "file '" + QFile::encodeName(clips[i]) + "'\n";
        if (from > begin)
            list += "inpoint " + QByteArray::number(from - begin) + "\n";
        if (to < end)
            list += "outpoint " + QByteArray::number(to - begin) + "\n";
    }
    const QString listPath = bench::dataDir() + "/concat.txt";
    QFile f(listPath);
    f.open(QIODevice::WriteOnly);
    f.write(list);
    f.close();
    return best({"ffmpeg", "-y", "-nostdin", "-loglevel", "error", "-f", "concat", "-safe", "0",
                 "-i", listPath, "-c", "copy", "-movflags", "+faststart",
                 bench::dataDir() + "/export-peer.mp4"});
}

void compare(const char *name, const QStringList &clips, const Cost &start)
{
    const Cost a = ours(clips, 40, 80);
    const Cost b = peer(clips, 60, 40, 80);
    std::printf("%-14s ours %6.3f s wall %6.3f s CPU %6.1f MB | ffmpeg concat -c copy %6.3f s "
                "wall %6.3f s CPU %6.1f MB | time %.2fx  CPU %.2fx | less the program's start: "
                "time %.2fx%s\n",
                name, a.wall, a.cpu, a.peakKb / 1024.0, b.wall, b.cpu, b.peakKb / 1024.0,
                a.wall / b.wall, a.cpu / b.cpu, (a.wall - start.wall) / b.wall,
                a.ok && b.ok ? "" : "  (A RUN FAILED)");
    // The clips carry no GPS, so looking for it reads their first 20 MB for a marker.
    const Cost bare = ours(clips, 40, 80, {"--gps", "none"});
    std::printf("%-14s ours without the GPS look-up %6.3f s wall %6.3f s CPU | time %.2fx  "
                "CPU %.2fx%s\n",
                "", bare.wall, bare.cpu, bare.wall / b.wall, bare.cpu / b.cpu,
                bare.ok ? "" : "  (A RUN FAILED)");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString hd = bench::pattern1080(60);
    const QString uhd = bench::hevc2160(60);
    if (hd.isEmpty() || uhd.isEmpty()) {
        std::fprintf(stderr, "cannot make the recordings\n");
        return 1;
    }
    // What the program costs before it does anything: its libraries (the window's among them)
    // load for a command-line mode too.
    const Cost start = best({program(), "--help"});
    std::printf("program start (--help): %.3f s wall, %.1f MB\n", start.wall,
                start.peakKb / 1024.0);
    std::printf("40 s range across the join of two 60 s clips, copy (GPS looked for):\n");
    compare("1080p30 H.264", drive(hd, 2, "hd"), start);
    compare("2160p30 HEVC", drive(uhd, 2, "uhd"), start);

    // Re-encoded at 1080p with the time, speed and map drawn, both pinned to the same two cores
    // with the same x264 preset and quality; ffmpeg draws its clock with drawtext.
    {
        const QStringList clips = drive(hd, 2, "hd");
        const QString out = bench::dataDir() + "/export-ours-reencode.mp4";
        const Cost a = best(QStringList{"taskset", "-c", "2,3", program(), "--export-clip", out,
                                        "--force", "--from", "40", "--to", "80", "--reencode",
                                        "--quality", "fast", "--overlay", "time,speed,map"} +
                                clips,
                            1);
        QByteArray list = "ffconcat version 1.0\nfile '" + QFile::encodeName(clips[0]) +
                          "'\ninpoint 40\nfile '" + QFile::encodeName(clips[1]) +
                          "'\noutpoint 20\n";
        QFile f(bench::dataDir() + "/concat-reencode.txt");
        f.open(QIODevice::WriteOnly);
        f.write(list);
        f.close();
        const Cost b = best({"taskset",
                             "-c",
                             "2,3",
                             "ffmpeg",
                             "-y",
                             "-nostdin",
                             "-loglevel",
                             "error",
                             "-f",
                             "concat",
                             "-safe",
                             "0",
                             "-i",
                             f.fileName(),
                             "-vf",
                             "drawtext=text='%{pts\\:hms}':fontsize=48:x=20:y=20:"
                             "fontcolor=white:box=1:boxcolor=black@0.5",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "veryfast",
                             "-crf",
                             "24",
                             "-c:a",
                             "aac",
                             "-movflags",
                             "+faststart",
                             bench::dataDir() + "/export-peer-reencode.mp4"},
                            1);
        std::printf("re-encode 40 s 1080p30, two cores: ours %.2f s wall %.2f s CPU %.0f MB "
                    "(%.2fx real time) | ffmpeg drawtext %.2f s wall %.2f s CPU %.0f MB | time "
                    "%.2fx  CPU %.2fx (goal <= 1.15x)%s\n",
                    a.wall, a.cpu, a.peakKb / 1024.0, 40 / a.wall, b.wall, b.cpu, b.peakKb / 1024.0,
                    a.wall / b.wall, a.cpu / b.cpu, a.ok && b.ok ? "" : "  (A RUN FAILED)");
    }

    std::printf("peak memory by range length (1080p30, from 30 s of a 6-clip drive):\n");
    const QStringList six = drive(hd, 6, "hd");
    long least = 0, most = 0;
    for (int length : {10, 60, 300}) {
        const Cost c = ours(six, 30, 30 + length);
        std::printf("  %3d s range: %7.1f MB peak, %6.3f s wall%s\n", length, c.peakKb / 1024.0,
                    c.wall, c.ok ? "" : "  (FAILED)");
        least = least ? std::min(least, c.peakKb) : c.peakKb;
        most = std::max(most, c.peakKb);
    }
    std::printf("  largest / smallest peak: %.2fx (goal within 1.10x)\n", double(most) / least);

    // The re-encode holds pictures in its decoder and encoder: bounded by their threads, never
    // by the range. Beside it, ffmpeg with x264 alone (the same preset, threads and size,
    // decoding on one thread): what the encoder itself needs.
    std::printf("re-encode peak memory by range length (1080p30, fast, time,speed,map, two "
                "cores):\n");
    least = most = 0;
    for (int length : {10, 60, 300}) {
        const QString out = bench::dataDir() + "/export-ours-reencode.mp4";
        const Cost c =
            best(QStringList{"taskset", "-c", "2,3", program(), "--export-clip", out, "--force",
                             "--from", "30", "--to", QString::number(30 + length), "--reencode",
                             "--quality", "fast", "--overlay", "time,speed,map"} +
                     six,
                 1);
        std::printf("  %3d s range: %7.1f MB peak, %6.2f s wall%s\n", length, c.peakKb / 1024.0,
                    c.wall, c.ok ? "" : "  (FAILED)");
        least = least ? std::min(least, c.peakKb) : c.peakKb;
        most = std::max(most, c.peakKb);
    }
    const Cost x264 = best({"taskset",   "-c",
                            "2,3",       "ffmpeg",
                            "-y",        "-nostdin",
                            "-loglevel", "error",
                            "-threads",  "1",
                            "-t",        "10",
                            "-i",        six.first(),
                            "-an",       "-c:v",
                            "libx264",   "-preset",
                            "veryfast",  "-crf",
                            "24",        "-bf",
                            "0",         "-threads",
                            "2",         bench::dataDir() + "/export-peer-reencode.mp4"},
                           1);
    std::printf("  largest / smallest peak: %.2fx (goal within 1.10x); ffmpeg + x264 veryfast "
                "alone, 2 threads: %.1f MB%s\n",
                double(most) / least, x264.peakKb / 1024.0, x264.ok ? "" : "  (FAILED)");
    // The outputs are large and of no further use; the recordings stay for the next run.
    for (const char *name : {"export-ours.mp4", "export-peer.mp4", "export-ours-reencode.mp4",
                             "export-peer-reencode.mp4", "concat.txt", "concat-reencode.txt"})
        QFile::remove(bench::dataDir() + "/" + name);
    return 0;
}
