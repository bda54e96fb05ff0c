/*
 * Reads map tiles out of a single SQLite file through Qt's SQL classes. open() checks the file in
 * steps and leaves a named connection registered only when all of them pass; tile() and close()
 * look that connection up again by its name. m_open tells whether the connection exists, so it is
 * set and cleared together with it.
 */
#include "tiles/MbTilesFile.h"

#include "tiles/TileCache.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

MbTilesFile::MbTilesFile()
{
    // Qt keeps connections in one table for the whole process, so each object needs a name of its
    // own: mbtiles-1, mbtiles-2 and so on.
    static std::atomic<int> count{0};
    m_connection = QStringLiteral("mbtiles-%1").arg(++count);
}

MbTilesFile::~MbTilesFile()
{
    close();
}

bool MbTilesFile::open(const QString &path, QString *error)
{
    // The earlier file goes first, so a refused path leaves none open.
    close();
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    // SQLite would make an empty database of anything that is none; the header tells first.
    QFile file(path);
    // The length of 16 takes in the closing zero byte; a shorter file fails the comparison too.
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16)) {
        *error = QStringLiteral("%1: not an MBTiles file").arg(path);
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *error = QStringLiteral("the SQLite driver of Qt is not installed");
        return false;
    }
    {
        // The inner block ends the life of db and check before removeDatabase(), which needs a
        // connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery check(db);
        if (!db.open() ||
            !check.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'tiles'")) ||
            !check.next()) {
            *error = QStringLiteral("%1: not an MBTiles file").arg(path);
        } else {
            m_open = true;
        }
    }
    if (!m_open)
        QSqlDatabase::removeDatabase(m_connection);
    return m_open;
}

void MbTilesFile::close()
{
    if (!m_open)
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

QByteArray MbTilesFile::tile(const TileKey &key) const
{
    if (!m_open)
        return QByteArray();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // The size is judged by SQLite before the blob is handed over: a file's claim of a huge
    // tile is never loaded.
    query.prepare(QStringLiteral("SELECT tile_data FROM tiles WHERE zoom_level = ? AND "
                                 "tile_column = ? AND tile_row = ? AND length(tile_data) <= ?"));
    query.addBindValue(key.z);
    query.addBindValue(key.x);
    // Rows here count from the north, the file's from the south: at zoom 3, row 2 becomes 8 - 1 -
    // 2 = 5.
    query.addBindValue(int((qint64(1) << key.z) - 1 - key.y));
    query.addBindValue(TileCache::kMaxTileBytes);
    if (!query.exec() || !query.next())
        return QByteArray();
    const QByteArray bytes = query.value(0).toByteArray();
    // SQLite's length() counts characters, not bytes, when the value is text, so the bytes are
    // measured again.
    return bytes.size() <= TileCache::kMaxTileBytes ? bytes : QByteArray();
}
