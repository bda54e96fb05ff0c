/*
 * Loads and saves the regions of a recording as one JSON file, named after a key computed from the
 * recording's content. load and save both go through fileFor, which hashes the recording anew on
 * each call, so the recording itself must be readable. An empty key means it is not: load then
 * returns no regions and save fails.
 */
#include "blur/RegionStore.h"

#include "blur/RegionFile.h"
#include "config/OutputFile.h"
#include "config/VcFileUtils.h"
#include "media/MediaPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Bytes read at each end of a recording, which keeps hashing quick for large files.
constexpr qint64 kEdge = 64 * 1024;

} // namespace

RegionStore::RegionStore(const QString &folder)
    : m_folder(folder.isEmpty() ? VcFileUtils::dataFolder() + "/regions" : folder)
{
}

QString RegionStore::recordingKey(const QString &recordingPath)
{
    if (!checkMediaPath(recordingPath).ok())
        return QString();
    QFile file(recordingPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(size));
    hash.addData(file.read(kEdge));
    // The second read starts no earlier than where the first ended. For 100 KB it starts at 64 KB,
    // not at 36, and takes the remaining 36 KB.
    if (size > kEdge && file.seek(std::max(kEdge, size - kEdge)))
        hash.addData(file.read(kEdge));
    // The first 32 of 64 hex digits. A change to the length or to what is hashed gives new keys,
    // and files saved under the old ones are no longer found.
    return QString::fromLatin1(hash.result().toHex().left(32));
}

QString RegionStore::fileFor(const QString &recordingPath) const
{
    const QString key = recordingKey(recordingPath);
    return key.isEmpty() ? QString() : m_folder + "/" + key + ".json";
}

std::vector<BlurRegion> RegionStore::load(const QString &recordingPath) const
{
    std::vector<BlurRegion> regions;
    const QString path = fileFor(recordingPath);
    QString error;
    // Whatever a failed read left in the vector is dropped.
    if (path.isEmpty() || !QFileInfo::exists(path) || !readRegionFile(path, &regions, &error))
        regions.clear();
    return regions;
}

bool RegionStore::save(const QString &recordingPath, const std::vector<BlurRegion> &regions,
                       QString *error) const
{
    const QString path = fileFor(recordingPath);
    if (path.isEmpty()) {
        *error = QStringLiteral("%1: cannot be read").arg(recordingPath);
        return false;
    }
    if (regions.empty()) {
        // A file that does not exist counts as removed.
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink() && !QFile::remove(path)) {
            *error = QStringLiteral("%1: cannot be removed").arg(path);
            return false;
        }
        return true;
    }
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("%1: cannot be made").arg(m_folder);
        return false;
    }
    OutputFile out(path);
    if (!out.open({recordingPath}, true, error))
        return false;
    const QByteArray json = regionsToJson(regions);
    if (out.device()->write(json) != json.size()) {
        *error = QStringLiteral("%1: %2").arg(path, out.device()->errorString());
        return false;
    }
    // Reached only once the whole JSON was written; a short write returns before the commit.
    return out.commit(error);
}
