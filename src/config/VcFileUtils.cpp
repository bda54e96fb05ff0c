#include "config/VcFileUtils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The standard locations are made with their parents: on a new account ~/.local/share may
// not exist yet, and the settings would then be lost at every exit.
QString standardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty() && !QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

} // namespace

QString VcFileUtils::dataFolder()
{
    return standardFolder(QStandardPaths::DataLocation);
}

QString VcFileUtils::tempFolder()
{
    return standardFolder(QStandardPaths::TempLocation);
}

QString VcFileUtils::cacheFolder()
{
    // The user's own cache: a folder in the shared temporary folder would let any user of
    // the machine plant files or links where the thumbnails are written.
    bool standard = false;
    const QString base = cacheRoot(&standard);
    if (!standard)
        return base;
    const QString path = QString("%1/thumbnails").arg(base);
    ensureFolder(path);
    return path;
}

QString VcFileUtils::cacheRoot(bool *standard)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const bool usable = !base.isEmpty() && (QDir(base).exists() || QDir().mkpath(base));
    if (standard)
        *standard = usable;
    return usable ? base : privateTempFolder();
}

QString VcFileUtils::privateTempFolder()
{
    // Named after the user, made 0700, and used only when it is a real folder of this user
    // that nobody else may enter; otherwise there is no cache (empty).
    const QString path =
        QString("%1/dashcam-player-cache-%2").arg(QDir::tempPath()).arg(uint(::getuid()));
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return QString();
    return path;
}

QString VcFileUtils::configureFolder()
{
    const QString path = QString("%1/configure").arg(dataFolder());
    ensureFolder(path);
    return path;
}

QString VcFileUtils::playlistFolder()
{
    const QString path = QString("%1/playlist").arg(dataFolder());
    ensureFolder(path);
    return path;
}

QString VcFileUtils::screenshotFolder()
{
    return screenshotFolder(QDir::drives());
}

QString VcFileUtils::screenshotFolder(const QFileInfoList &drives)
{
    if (drives.size() < 2) {
        const QString path = QString("%1/CAPTURE").arg(dataFolder());
        ensureFolder(path);
        return path;
    }
    // Systems with several roots keep screenshots on the second one.
    const QString player = QString("%1/Player").arg(drives.at(1).absolutePath());
    ensureFolder(player);
    const QString path = QString("%1/CAPTURE").arg(player);
    ensureFolder(path);
    return path;
}

bool VcFileUtils::ensureFolder(const QString &path)
{
    if (QDir(path).exists())
        return false;
    return QDir(path).mkdir(path);
}

#include "moc_VcFileUtils.cpp"
