/*
 * Judges a path by its file type and access rights without opening it. Both checkMediaPath() forms
 * end in the QString one, where the first test that fails decides the problem. mediaPathError()
 * turns that result into an FFmpeg code, and mediaPathProblemKey() turns it into a message key.
 */
#include "media/MediaPath.h"

#include "config/DebugLog.h"

#include <QFile>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

MediaPathCheck problem(MediaPathProblem kind, const char *reason)
{
    MediaPathCheck check;
    check.problem = kind;
    check.reason = QString::fromLatin1(reason);
    return check;
}

} // namespace

MediaPathCheck checkMediaPath(const QString &path)
{
    if (path.isEmpty())
        return problem(MediaPathProblem::Missing, "no file named");
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0) {
        // Here a folder on the way may not be searched, so the file may well exist. Other errors
        // count as missing.
        if (errno == EACCES)
            return problem(MediaPathProblem::Unreadable, "not readable: permission denied");
        return problem(MediaPathProblem::Missing, "no such file");
    }
    if (S_ISDIR(info.st_mode))
        return problem(MediaPathProblem::Folder, "a folder, not a recording");
    if (S_ISFIFO(info.st_mode))
        return problem(MediaPathProblem::NotAFile, "a named pipe, not a regular file");
    if (S_ISSOCK(info.st_mode))
        return problem(MediaPathProblem::NotAFile, "a socket, not a regular file");
    if (S_ISCHR(info.st_mode))
        return problem(MediaPathProblem::NotAFile, "a character device, not a regular file");
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
        return problem(MediaPathProblem::NotAFile, "not a regular file");
    // Tested after the type, so a folder without read permission is still reported as a folder.
    if (::access(name.constData(), R_OK) != 0)
        return problem(MediaPathProblem::Unreadable, "not readable: permission denied");
    return MediaPathCheck();
}

MediaPathCheck checkMediaPath(const char *utf8Path)
{
    // A null pointer becomes an empty path and is reported as missing.
    return checkMediaPath(utf8Path ? QString::fromUtf8(utf8Path) : QString());
}

const char *mediaPathProblemKey(MediaPathProblem problem)
{
    switch (problem) {
    case MediaPathProblem::None:
        return "";
    case MediaPathProblem::Missing:
        return "error_file_missing";
    case MediaPathProblem::Folder:
    case MediaPathProblem::NotAFile:
        return "error_not_a_file";
    case MediaPathProblem::Unreadable:
        return "error_file_unreadable";
    }
    // Reached only by a value outside the enum, as each named one returns above.
    return "";
}

int mediaPathError(const char *utf8Path)
{
    const MediaPathCheck check = checkMediaPath(utf8Path);
    // Nothing there cannot block; FFmpeg's own open says so in its usual words.
    if (check.ok() || check.problem == MediaPathProblem::Missing)
        return 0;
    qCDebug(lcDashcam, "refused %s: %s", utf8Path ? utf8Path : "(null)", qPrintable(check.reason));
    // Pipes, sockets and devices share the default branch, EINVAL.
    switch (check.problem) {
    case MediaPathProblem::Folder:
        return AVERROR(EISDIR);
    case MediaPathProblem::Unreadable:
        return AVERROR(EACCES);
    default:
        return AVERROR(EINVAL);
    }
}
