/*
 * Takes an output path from open() through writing to commit() or cancel(). open() sorts the path
 * into a stream, written directly, or a regular file, written to a temporary beside it; _device
 * and _temp record which, and commit() and cancel() act on them. The descriptor _fd is owned here
 * and _file only buffers over it, so the two are closed separately. A refusal or error goes
 * through fail(), which cancels, so the object is then back in its unopened state.
 */
#include "config/OutputFile.h"

#include "config/SameFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The descriptor a path names when it is one of the aliases of an open descriptor; -1 else.
int descriptorAlias(const QString &path)
{
    if (path == QLatin1String("/dev/stdout"))
        return STDOUT_FILENO;
    if (path == QLatin1String("/dev/stderr"))
        return STDERR_FILENO;
    // At most six digits, so toInt() cannot overflow: /dev/fd/3 gives 3. Whether that descriptor
    // is open shows only when open() duplicates it.
    static const QRegularExpression alias(QStringLiteral("^/(?:dev|proc/self)/fd/(\\d{1,6})$"));
    const QRegularExpressionMatch match = alias.match(path);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool isDeviceMode(mode_t mode)
{
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode);
}

} // namespace

OutputFile::OutputFile(const QString &path) : _path(path) {}

OutputFile::~OutputFile()
{
    cancel();
}

bool OutputFile::fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    // The reason is already text by now, so the close and unlink in here cannot disturb the errno
    // it came from.
    cancel();
    return false;
}

bool OutputFile::open(const QStringList &inputs, bool replaceExisting, QString *error)
{
    cancel();
    if (_path.isEmpty())
        return fail(error, QStringLiteral("no output path given"));
    const QByteArray name = QFile::encodeName(_path);
    // Checked before anything is opened or created. As stat() follows links, /dev/stdout
    // redirected into an input is refused too.
    const QString input = inputAt(_path, inputs);
    if (!input.isEmpty())
        return fail(error,
                    QStringLiteral("%1 is the input %2; it is not written over").arg(_path, input));

    struct stat link = {}, target = {};
    // lstat() sees a link itself, stat() what it leads to. A dangling link is therefore present
    // without resolving, and still needs replaceExisting.
    const bool present = ::lstat(name.constData(), &link) == 0;
    const bool resolves = present && ::stat(name.constData(), &target) == 0;
    if (resolves && S_ISDIR(target.st_mode))
        return fail(error, QStringLiteral("%1 is a folder").arg(_path));

    // A disk or partition is written as a device too, but only when asked to replace what is
    // there: everything on it would go.
    if (resolves && S_ISBLK(target.st_mode) && !replaceExisting)
        return fail(error, QStringLiteral("%1 is a disk; it is written only when asked to replace "
                                          "what it holds")
                               .arg(_path));
    const int alias = descriptorAlias(_path);
    if (alias >= 0 || (resolves && isDeviceMode(target.st_mode))) {
        // An alias is duplicated, so closing _fd later leaves the program's own stdout or stderr
        // open. O_NOCTTY keeps a terminal opened here from becoming the controlling one.
        _fd = alias >= 0 ? ::fcntl(alias, F_DUPFD_CLOEXEC, 0)
                         : ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (_fd < 0)
            return fail(error,
                        QStringLiteral("could not open %1: %2").arg(_path, systemError(errno)));
        _device = true;
        _writePath = _path;
    } else {
        if (resolves && !S_ISREG(target.st_mode))
            return fail(error, QStringLiteral("%1 is neither a file nor a device").arg(_path));
        if (present && !replaceExisting)
            return fail(error, QStringLiteral("%1 exists already").arg(_path));
        const QFileInfo info(_path);
        const QString folder = info.absolutePath();
        if (!QFileInfo(folder).isDir())
            return fail(error, QStringLiteral("the folder %1 does not exist").arg(folder));
        // A replaced file keeps its permissions; a new one gets what the umask leaves.
        if (resolves && S_ISREG(link.st_mode)) {
            // Only a regular file at the path itself comes here; a symbolic link is replaced by a
            // new file, which takes the other branch.
            _mode = target.st_mode & 07777;
        } else {
            // The mask can be read only by setting it, so it is put back at once. With a mask of
            // 022 a new file gets 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            _mode = 0666 & ~mask;
        }
        // The temporary sits in the target's folder because rename() cannot cross file systems.
        // mkostemp() fills in the X's in place, so afterwards this array holds the real name.
        QByteArray temp = QFile::encodeName(
            QStringLiteral("%1/.%2.XXXXXX").arg(folder, info.fileName().left(200)));
        _fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (_fd < 0)
            return fail(
                error, QStringLiteral("could not write in %1: %2").arg(folder, systemError(errno)));
        _temp = QFile::decodeName(temp);
        _writePath = _temp;
    }
    // DontCloseHandle leaves _fd open when _file closes; commit() still needs it for the
    // permissions and the sync.
    if (!_file.open(_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(error,
                    QStringLiteral("could not write %1: %2").arg(_path, _file.errorString()));
    return true;
}

QIODevice *OutputFile::device()
{
    return _file.isOpen() ? &_file : nullptr;
}

QString OutputFile::writePath() const
{
    return _writePath;
}

bool OutputFile::commit(QString *error)
{
    if (_fd < 0)
        return fail(error, QStringLiteral("%1 was not opened").arg(_path));
    const QString failed = QStringLiteral("could not write %1: %2");
    // An error from an earlier write counts even if this flush succeeds. The flush must come
    // before fsync(), which knows nothing of data still in _file's buffer.
    if (_file.error() != QFileDevice::NoError || !_file.flush())
        return fail(error, failed.arg(_path, _file.errorString()));
    _file.close();
    if (_device) {
        // Pipes and terminals cannot be synced; a write error there showed in the flush.
        if (::fsync(_fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
            return fail(error, failed.arg(_path, systemError(errno)));
        // _fd is cleared before the close, so that cancel(), run by fail(), does not close the
        // same number a second time, when it may belong to another file.
        const int fd = _fd;
        _fd = -1;
        if (::close(fd) != 0)
            return fail(error, failed.arg(_path, systemError(errno)));
        _writePath.clear();
        _device = false;
        return true;
    }
    // mkostemp() creates the file as 0600, so the final permissions are set here. Syncing before
    // the rename keeps a crash from leaving the final name on incomplete data.
    if (::fchmod(_fd, _mode) != 0 || ::fsync(_fd) != 0)
        return fail(error, failed.arg(_path, systemError(errno)));
    const int fd = _fd;
    _fd = -1;
    if (::close(fd) != 0) {
        const int code = errno;
        return fail(error, failed.arg(_path, systemError(code)));
    }
    // Replaces an existing file in one step; until this succeeds, the old one stands untouched.
    if (::rename(QFile::encodeName(_temp).constData(), QFile::encodeName(_path).constData()) != 0)
        return fail(error, failed.arg(_path, systemError(errno)));
    // The temporary name is no longer in use, so the cancel() in the destructor must not unlink
    // it.
    _temp.clear();
    _writePath.clear();
    // The rename itself lasts only once the folder is synced.
    const int folder = ::open(QFile::encodeName(QFileInfo(_path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The output is already in place, so a folder that cannot be opened or synced does not make
    // the commit fail.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void OutputFile::cancel()
{
    // Closed before _fd, since QFile writes out what it still buffers when it closes.
    if (_file.isOpen())
        _file.close();
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    // _temp is empty for a device, so a device is never unlinked.
    if (!_temp.isEmpty())
        ::unlink(QFile::encodeName(_temp).constData());
    _temp.clear();
    _writePath.clear();
    _device = false;
}
