#pragma once

#include "tiles/TileKey.h"

#include <QByteArray>
#include <QString>

// A file of raster map tiles in the MBTiles form (an SQLite database with a "tiles" table,
// rows counted from the south as TMS does), opened read-only and shown as the map with no
// network.
class MbTilesFile
{
public:
    MbTilesFile();
    ~MbTilesFile();
    MbTilesFile(const MbTilesFile &) = delete;
    MbTilesFile &operator=(const MbTilesFile &) = delete;

    // False with `error` set when the path is no regular file holding an SQLite database with
    // a tiles table.
    bool open(const QString &path, QString *error);
    void close();
    bool isOpen() const { return m_open; }
    // Empty when the file has no such tile.
    QByteArray tile(const TileKey &key) const;

private:
    QString m_connection;
    bool m_open = false;
};
