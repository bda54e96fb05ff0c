/*
 * Finds a read-only data folder by testing candidate paths in a fixed order. The one-argument
 * look-up tries the root set for tests, then passes the real executable and system folders to the
 * three-argument one, which does the rest.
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

// Set once, before the first look-up, by a test program's main.
QString &dataRoot()
{
    // Built at first use, so it does not depend on the order in which static objects are
    // initialised.
    static QString root;
    return root;
}

} // namespace

QString programDataFolder(const QString &name, const QString &executableFolder,
                          const QStringList &systemDataFolders)
{
    const QString beside = QDir(executableFolder).filePath(name);
    if (isFolder(beside))
        return beside;
    // cleanPath() resolves the ".." as text: /usr/bin and "Map" give
    // /usr/share/dashcam-player/Map.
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

void setProgramDataRoot(const QString &buildFolder)
{
    dataRoot() = buildFolder;
}

QString programDataFolder(const QString &name)
{
    // A root that lacks this folder is no error; the ordinary places are tried next.
    if (!dataRoot().isEmpty()) {
        const QString built = QDir(dataRoot()).filePath(name);
        if (isFolder(built))
            return built;
    }
    return programDataFolder(
        name, QCoreApplication::applicationDirPath(),
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}
