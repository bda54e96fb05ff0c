/*
 * Picks a data folder by testing candidates in a fixed order; the one-argument overload only feeds
 * the running program's locations to the other, whose result depends on its arguments and the
 * disk.
 */
#include "config/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

const char *const kDataFolderName = "dashcam-player";

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

} // namespace

QString programDataFolder(const QString &name, const QString &executableFolder,
                          const QStringList &systemDataFolders)
{
    const QString beside = QDir(executableFolder).filePath(name);
    if (isFolder(beside))
        return beside;
    // cleanPath() removes the ".." as text: /usr/bin and Map give /usr/share/dashcam-player/Map.
    const QString installed =
        QDir::cleanPath(QString("%1/../share/%2/%3").arg(executableFolder, kDataFolderName, name));
    if (isFolder(installed))
        return installed;
    for (const QString &root : systemDataFolders) {
        const QString candidate = QString("%1/%2/%3").arg(root, kDataFolderName, name);
        if (isFolder(candidate))
            return QDir::cleanPath(candidate);
    }
    return beside;
}

QString programDataFolder(const QString &name)
{
    // applicationDirPath() needs the application object, so call this only after it is created.
    return programDataFolder(
        name, QCoreApplication::applicationDirPath(),
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}
