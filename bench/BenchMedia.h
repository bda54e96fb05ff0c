#pragma once
// Recordings for the benchmarks, made with Debian's ffmpeg tool and kept in the temporary
// folder between runs (they take a while at 1080p).

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace bench {

inline QString dataDir()
{
    const QString dir = QDir::temp().filePath("dashcam-bench");
    QDir().mkpath(dir);
    return dir;
}

// Runs ffmpeg with `arguments` ending in the output path unless that file already exists.
inline QString makeOnce(const QString &name, const QStringList &arguments)
{
    const QString path = QDir(dataDir()).filePath(name);
    if (QFileInfo(path).size() > 0)
        return path;
    std::fprintf(stderr, "making %s ...\n", qPrintable(path));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("ffmpeg", QStringList{"-y", "-nostdin", "-hide_banner", "-loglevel", "error"} +
                          arguments + QStringList{path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

// 1080p30 black pictures with a white flash in the first 0.1 s of every second, and a 1 kHz
// beep over exactly the same tenth of a second.
inline QString flashBeep(int seconds)
{
    const QString len = QString::number(seconds);
    return makeOnce(QString("flashbeep-1080p30-%1s.mp4").arg(seconds),
                    {"-f",
                     "lavfi",
                     "-i",
                     "color=c=black:size=1920x1080:rate=30:duration=" + len +
                         ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,1),0.1)'",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=1000:sample_rate=48000:duration=" + len +
                         ",volume=volume=0:enable='gte(mod(t,1),0.1)'",
                     "-c:v",
                     "libx264",
                     "-preset",
                     "veryfast",
                     "-g",
                     "30",
                     "-pix_fmt",
                     "yuv420p",
                     "-c:a",
                     "aac",
                     "-b:a",
                     "128k",
                     "-t",
                     len});
}

// 1080p30 moving test pattern with a tone: a picture that costs what camera footage costs.
inline QString pattern1080(int seconds, bool sound = true)
{
    const QString len = QString::number(seconds);
    QStringList a{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + len};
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
      << "-bf"
      << "2"
      << "-pix_fmt"
      << "yuv420p";
    if (sound)
        a << "-c:a"
          << "aac";
    a << "-t" << len;
    return makeOnce(QString("pattern-1080p30-%1s%2.mp4").arg(seconds).arg(sound ? "" : "-mute"), a);
}

// Motion-JPEG 1080p30 in full-range 4:2:2, as cameras write AVI: every picture is scaled.
inline QString mjpeg1080(int seconds)
{
    const QString len = QString::number(seconds);
    return makeOnce(QString("pattern-1080p30-%1s.avi").arg(seconds),
                    {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + len, "-c:v",
                     "mjpeg", "-q:v", "4", "-pix_fmt", "yuvj422p", "-t", len});
}

// 2160p30 HEVC with AAC sound, as 4K cameras record.
inline QString hevc2160(int seconds)
{
    const QString len = QString::number(seconds);
    return makeOnce(QString("pattern-2160p30-hevc-%1s.mp4").arg(seconds),
                    {"-f",           "lavfi",
                     "-i",           "testsrc2=size=3840x2160:rate=30:duration=" + len,
                     "-f",           "lavfi",
                     "-i",           "sine=frequency=440:sample_rate=48000:duration=" + len,
                     "-c:v",         "libx265",
                     "-preset",      "ultrafast",
                     "-x265-params", "log-level=error",
                     "-pix_fmt",     "yuv420p",
                     "-tag:v",       "hvc1",
                     "-c:a",         "aac",
                     "-t",           len});
}

// 2160p30 H.264 without sound.
inline QString h264_2160(int seconds)
{
    const QString len = QString::number(seconds);
    return makeOnce(QString("pattern-2160p30-h264-%1s.mp4").arg(seconds),
                    {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=" + len,
                     "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-t", len});
}

} // namespace bench
