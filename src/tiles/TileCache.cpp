#include "tiles/TileCache.h"

#include "config/OutputFile.h"
#include "config/VcFileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace {

// A source names a folder: letters, digits and dashes only.
bool plainName(const QString &source)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9-]{1,32}$"));
    return plain.match(source).hasMatch();
}

} // namespace

TileCache::TileCache(const QString &folder, qint64 maxBytes)
    : m_folder(folder.isEmpty() ? VcFileUtils::cacheRoot() + "/tiles" : folder),
      m_maxBytes(maxBytes)
{
}

QString TileCache::pathOf(const QString &source, const TileKey &key) const
{
    if (!plainName(source) || m_folder.isEmpty() || m_folder == "/tiles")
        return QString();
    return QStringLiteral("%1/%2/%3/%4/%5.png")
        .arg(m_folder, source)
        .arg(key.z)
        .arg(key.x)
        .arg(key.y);
}

QByteArray TileCache::load(const QString &source, const TileKey &key) const
{
    const QString path = pathOf(source, key);
    const QFileInfo info(path);
    // Only the cache's own regular files: a link placed there leads elsewhere.
    if (path.isEmpty() || !info.isFile() || info.isSymLink() || info.size() > kMaxTileBytes)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.read(kMaxTileBytes);
    // Used now: the time decides what goes first when the cache is full.
    utime(QFile::encodeName(path).constData(), nullptr);
    return bytes;
}

bool TileCache::store(const QString &source, const TileKey &key, const QByteArray &png)
{
    const QString path = pathOf(source, key);
    if (path.isEmpty() || png.isEmpty() || png.size() > kMaxTileBytes)
        return false;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    OutputFile out(path);
    QString error;
    if (!out.open({}, true, &error) || out.isDevice() || out.device()->write(png) != png.size() ||
        !out.commit(&error))
        return false;
    m_storedSincePrune += png.size();
    // Walking the cache costs a little; once for every tenth of it stored is enough.
    if (m_storedSincePrune > m_maxBytes / 10) {
        m_storedSincePrune = 0;
        prune();
    }
    return true;
}

void TileCache::prune()
{
    struct Entry
    {
        QString path;
        qint64 size;
        qint64 used;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    // Links are not followed: only what lies in the cache's own folder is counted and removed.
    QDirIterator it(m_folder, {QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch()});
        total += info.size();
    }
    if (total <= m_maxBytes)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.used < b.used; });
    for (const Entry &entry : entries) {
        if (total <= m_maxBytes)
            break;
        if (QFile::remove(entry.path))
            total -= entry.size;
    }
}
