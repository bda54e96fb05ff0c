/*
 * Names the playlist and thumbnail files that belong to a record or video, and deletes recordings
 * and playlist files. A generated name joins a shortened stem with a hash of the video paths, so
 * equal names from different places do not collide. Playlist files are recognised by content
 * before they are deleted, and a single one must also lie directly in the playlist folder. Folder
 * checks compare canonical paths, so links and ".." cannot disguise a location.
 */
#include "library/LibraryFiles.h"

#include "config/VcFileUtils.h"
#include "library/VcVideoInfo.h"
#include "media/RecordingFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

bool isVideoFile(const QString &path)
{
    return hasRecordingSuffix(path);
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
        // System also brings in dangling links and, on Unix, sockets and FIFOs. Without
        // NoDotAndDotDot the recursion would climb into the parent folder.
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
    // exists() follows links and is false for a dangling one, hence the second test.
    if (info.exists() || info.isSymLink())
        removeFile(path);
    return 0;
}

namespace {

// File names are limited to 255 bytes; a name from a playlist file or a card can be longer.
constexpr int maxNameStem = 100;
constexpr qint64 maxPlaylistFileSize = 1 << 20;

// Each replacement is one for one: "a/b\c" becomes "a_b_c", which stays a single path component.
QString withoutSeparators(QString name)
{
    return name.replace('/', '_').replace('\\', '_').replace(QChar(0), '_');
}

QString stem(const QString &name)
{
    return withoutSeparators(name.left(maxNameStem));
}

QStringList pathsOf(const VcVideoInfo &record)
{
    QStringList paths;
    for (const VcVideoFile &video : record.videos)
        paths << video.path;
    return paths;
}

QString canonicalPlaylistFolder()
{
    return QFileInfo(VcFileUtils::playlistFolder()).canonicalFilePath();
}

} // namespace

// The order of the paths counts. The first 16 hex digits keep 64 bits of the digest; changing the
// separator or the length would give existing files new names.
QString pathsHash(const QStringList &paths)
{
    const QByteArray digest =
        QCryptographicHash::hash(paths.join('\n').toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex().left(16));
}

// Uses the name uncut and without a hash, so records of equal name share this file name, unlike
// the overload taking a record.
QString playlistFileName(const QString &recordName)
{
    return QString("%1.xml").arg(withoutSeparators(recordName));
}

QString playlistFilePath(const QString &recordName)
{
    const QString folder = QDir(VcFileUtils::playlistFolder()).absolutePath();
    return QString("%1/%2").arg(folder, playlistFileName(recordName));
}

QString playlistFileName(const VcVideoInfo &record)
{
    return QString("%1-%2.xml").arg(stem(record.name), pathsHash(pathsOf(record)));
}

QString playlistFilePath(const VcVideoInfo &record)
{
    const QString folder = QDir(VcFileUtils::playlistFolder()).absolutePath();
    return QString("%1/%2").arg(folder, playlistFileName(record));
}

bool isPlaylistFile(const QFileInfo &entry)
{
    if (entry.isSymLink() || !entry.isFile() || entry.size() > maxPlaylistFileSize ||
        !entry.fileName().endsWith(".xml", Qt::CaseSensitive))
        return false;
    QFile file(entry.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    // Only the root element decides. Malformed or empty XML ends the loop without a start element
    // and is refused.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == QLatin1String("VcVideoInfo");
    }
    return false;
}

bool removePlaylistFile(const QString &path)
{
    const QFileInfo entry(path);
    if (!isPlaylistFile(entry))
        return false;
    const QString folder = canonicalPlaylistFolder();
    // A missing folder has an empty canonical path. Equality, not a prefix test, also refuses
    // files in subfolders.
    if (folder.isEmpty() || QFileInfo(entry.absolutePath()).canonicalFilePath() != folder)
        return false;
    return removeFile(entry.absoluteFilePath());
}

// Returns -1 for a link, 0 for a missing folder, otherwise the number of files actually deleted.
// Subfolders and files that are not playlists stay.
int clearPlaylistFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        qWarning("not clearing the playlist through the link %s", qPrintable(folder));
        return -1;
    }
    if (!info.isDir())
        return 0;
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (isPlaylistFile(entry) && removeFile(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString thumbnailPath(const VcVideoFile &video)
{
    const QString cache = VcFileUtils::cacheFolder();
    if (cache.isEmpty())
        return QString();
    return QString("%1/%2-%3.jpg").arg(cache, stem(video.name), pathsHash({video.path}));
}

bool isInsideCache(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString cache = QFileInfo(VcFileUtils::cacheFolder()).canonicalFilePath();
    if (cache.isEmpty())
        return false;
    const QFileInfo file(path);
    if (file.exists() || file.isSymLink()) {
        // A link is judged by where it leads; a dangling one leads nowhere we could check.
        const QString target = file.canonicalFilePath();
        // The added slash keeps a sibling out: with cache "/c/app", "/c/app2/x.jpg" does not
        // match.
        return !target.isEmpty() && !QFileInfo(target).isDir() && target.startsWith(cache + "/");
    }
    // A file not yet written is judged by its parent folder, which must already exist.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && (folder == cache || folder.startsWith(cache + "/"));
}
