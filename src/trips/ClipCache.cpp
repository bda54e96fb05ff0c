#include "trips/ClipCache.h"

#include "config/DebugLog.h"
#include "config/OutputFile.h"
#include "config/VcFileUtils.h"
#include "trips/ClipStoreFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Raise when a read gives something else for the same file (a new track reader, a change in
// the probe or the track figures): stores of the old reads are then read again.
constexpr int kReadRevision = 1;

// Only a regular file is read: a pipe planted there would block the scan for ever.
bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// The store folder is the program's own only as a real folder: through a link, the files
// there (a user's, named like stores) are not the program's to replace or remove.
bool isRealFolder(const QString &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// A store this program wrote: named by a card's hash, a regular file, starting as stores do.
bool isOwnStore(const QFileInfo &entry)
{
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{24}\\.clips$"));
    if (!name.match(entry.fileName()).hasMatch() || !isPlainFile(entry.absoluteFilePath()))
        return false;
    QFile file(entry.absoluteFilePath());
    return file.open(QIODevice::ReadOnly) && clipstore::startsLikeStore(file);
}

} // namespace

ClipCache::ClipCache(const QString &cardFolder, const QString &storeFolder)
{
    const QFileInfo folder(cardFolder);
    _card = folder.canonicalFilePath();
    // The canonical path is empty for a folder that does not exist; the absolute one then stands
    // in. Where it does exist, a card reached through a link gets the same store as by its real
    // path.
    if (_card.isEmpty())
        _card = QDir::cleanPath(folder.absoluteFilePath());
    if (!storeFolder.isEmpty()) {
        const QByteArray hash =
            QCryptographicHash::hash(_card.toUtf8(), QCryptographicHash::Sha1).toHex().left(24);
        _file = QStringLiteral("%1/%2.clips").arg(storeFolder, QString::fromLatin1(hash));
    }
}

QString ClipCache::defaultFolder()
{
    const QString base = VcFileUtils::cacheRoot();
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/clips");
    QDir().mkpath(folder);
    return isRealFolder(folder) ? folder : QString();
}

// load() hands this to the store reader and save() writes it, so a new program version or read
// revision has the clips read afresh.
QByteArray ClipCache::stamp()
{
    return QByteArrayLiteral("dashcam-player " DASHCAM_VERSION ", reads ") +
           QByteArray::number(kReadRevision);
}

ClipCache::LoadReport ClipCache::load()
{
    _entries.clear();
    _dirty = false;
    LoadReport report;
    if (_file.isEmpty()) {
        report.state = LoadState::NoStore;
        return report;
    }
    const QFileInfo info(_file);
    // exists() follows links and is false for one that leads nowhere. Such a link is not taken as
    // missing: it is rejected below and replaced by the next save.
    if (!info.exists() && !info.isSymLink()) {
        report.state = LoadState::Missing;
        return report;
    }
    // Whatever is there is replaced by the next save.
    _dirty = true;
    report.state = LoadState::Rejected;
    QFile file(_file);
    if (!isPlainFile(_file)) {
        report.reason = QStringLiteral("not a regular file");
    } else if (!file.open(QIODevice::ReadOnly)) {
        report.reason = file.errorString();
    } else {
        const clipstore::ReadResult result = clipstore::read(file, _card, stamp());
        report.reason = result.reason;
        if (result.state == clipstore::ReadResult::Loaded) {
            report.state = LoadState::Loaded;
            report.ignored = result.ignored;
            for (const StoredClip &c : result.clips)
                _entries.insert(c.path, {c.size, c.modifiedMs, c.facts, false});
            report.entries = _entries.size();
            // A store with damaged entries stays dirty, so the next save writes it without them.
            _dirty = result.ignored > 0;
        }
    }
    if (report.state != LoadState::Loaded || report.ignored > 0)
        qCDebug(lcDashcam) << "clip store" << _file << "of" << _card << ":" << report.reason
                           << "; taken" << report.entries << "ignored" << report.ignored;
    return report;
}

void ClipCache::beginScan()
{
    for (Entry &e : _entries)
        e.seen = false;
}

Clip ClipCache::clip(const QString &path, const ClipReadOptions &options,
                     const std::atomic<bool> *stop, bool *read)
{
    // The file's state before the read: a change during it shows at the next scan.
    const QFileInfo info(path);
    // Empty for a file that is gone: it is then neither looked up nor recorded. The clip itself is
    // built from `path` as given.
    const QString key = info.canonicalFilePath();
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    if (!key.isEmpty()) {
        // An entry read with tracks also serves a scan without them, since clipFromFacts() leaves
        // the track out. The other way round the file is read again and the fuller entry takes its
        // place.
        auto known = _entries.find(key);
        // A clip that does not open has no track to read.
        if (known != _entries.end() && known->size == size && known->modifiedMs == modified &&
            (!options.readTracks || known->facts.tracksRead || !known->facts.readable)) {
            known->seen = true;
            if (read)
                *read = false;
            return clipFromFacts(path, known->facts, options);
        }
    }
    if (read)
        *read = true;
    const ClipFacts facts = readClipFacts(path, options, stop);
    // A read cut short is returned but not recorded, so the next scan tries again.
    if (!key.isEmpty() && facts.lasting) {
        _entries.insert(key, {size, modified, facts, true});
        _dirty = true;
    }
    return clipFromFacts(path, facts, options);
}

bool ClipCache::save(bool complete)
{
    if (complete) {
        for (auto it = _entries.begin(); it != _entries.end();) {
            if (it->seen) {
                ++it;
            } else {
                it = _entries.erase(it);
                _dirty = true;
            }
        }
    }
    if (_file.isEmpty())
        return false;
    if (!_dirty) {
        // Used again: the file time keeps it from being pruned as old.
        QFile file(_file);
        if (isPlainFile(_file) && file.open(QIODevice::ReadOnly))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return true;
    }
    QVector<StoredClip> clips;
    clips.reserve(_entries.size());
    for (auto it = _entries.constBegin(); it != _entries.constEnd(); ++it)
        clips.append({it.key(), it->size, it->modifiedMs, it->facts});
    std::sort(clips.begin(), clips.end(),
              [](const StoredClip &a, const StoredClip &b) { return a.path < b.path; });
    // Only into the program's own folder. A link at the store's name is replaced, never
    // written through; a failed write (a full disk) keeps the previous store whole.
    const QString folder = QFileInfo(_file).absolutePath();
    QString error;
    OutputFile file(_file);
    if (!isRealFolder(folder) || !file.open({}, true, &error) ||
        clipstore::write(*file.device(), _card, stamp(), clips) < 0 || !file.commit(&error)) {
        qCDebug(lcDashcam) << "clip store" << _file << "not written:" << error;
        return false;
    }
    _dirty = false;
    prune(folder);
    return true;
}

int ClipCache::prune(const QString &folder, int keep, qint64 maxBytes)
{
    if (!isRealFolder(folder))
        return 0;
    QFileInfoList stores = QDir(folder).entryInfoList({QStringLiteral("*.clips")},
                                                      QDir::Files | QDir::NoSymLinks, QDir::Time);
    stores.erase(std::remove_if(stores.begin(), stores.end(),
                                [](const QFileInfo &entry) { return !isOwnStore(entry); }),
                 stores.end());
    int removed = 0;
    qint64 total = 0;
    for (int i = 0; i < stores.size(); ++i) {
        total += stores.at(i).size();
        if (i > 0 && (i >= keep || total > maxBytes))
            removed += QFile::remove(stores.at(i).absoluteFilePath()) ? 1 : 0;
    }
    return removed;
}
