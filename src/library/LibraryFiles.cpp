#include "library/LibraryFiles.h"

#include "config/VcFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool isVideoFile(const QString &path)
{
    return path.endsWith(".mp4", Qt::CaseInsensitive) ||
           path.endsWith(".avi", Qt::CaseInsensitive) || path.endsWith(".mov", Qt::CaseInsensitive);
}

bool removeFile(const QString &path)
{
    return QFile::remove(path);
}

int removePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        const QDir dir(path);
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            const QString child = QString("%1/%2").arg(path, entry);
            // A link below the folder is removed as an entry of its own: following it could
            // empty a folder anywhere on the system.
            if (QFileInfo(child).isSymLink())
                removeFile(child);
            else
                removePath(child);
        }
        return 0;
    }
    if (info.exists() || info.isSymLink())
        removeFile(path);
    return 0;
}

namespace {

QString withoutSeparators(QString name)
{
    return name.replace('/', '_').replace('\\', '_').replace(QChar(0), '_');
}

} // namespace

QString playlistFileName(const QString &recordName)
{
    return QString("%1.xml").arg(withoutSeparators(recordName));
}

QString playlistFilePath(const QString &recordName)
{
    const QString folder = QDir(VcFileUtils::playlistFolder()).absolutePath();
    return QString("%1/%2").arg(folder, playlistFileName(recordName));
}

QString thumbnailPath(const QString &videoName)
{
    return QString("%1/%2.jpg").arg(VcFileUtils::cacheFolder(), withoutSeparators(videoName));
}
