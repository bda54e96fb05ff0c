#include "config/VcFileUtils.h"

#include <QDir>
#include <QStandardPaths>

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
    const QString path = QString("%1/cache").arg(tempFolder());
    ensureFolder(path);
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
