#include "app/WindowProgram.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char kWindowProgram[] = "dashcam-player-window";

} // namespace

QString windowProgramPath()
{
    // The running program's own file, links resolved: an installed link in another folder still
    // finds the window beside the real file.
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    if (self.isEmpty())
        return QString();
    return QFileInfo(self).absolutePath() + "/" + kWindowProgram;
}

int runWindowProgram(int argc, char *argv[])
{
    const QString path = windowProgramPath();
    if (path.isEmpty()) {
        std::fprintf(stderr, "dashcam-player: cannot find where %s is\n", kWindowProgram);
        return 127;
    }
    const QByteArray file = QFile::encodeName(path);
    (void)argc; // argv ends with its null entry, as execv wants it
    ::execv(file.constData(), argv);
    std::fprintf(stderr, "dashcam-player: cannot start the window (%s): %s\n", file.constData(),
                 std::strerror(errno));
    return 127;
}
