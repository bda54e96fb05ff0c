#pragma once

#include "tiles/TileKey.h"

#include <QByteArray>
#include <QString>

// Map tiles seen once, kept on disk so that a drive looked at before still has its streets
// without a network: "<folder>/<source>/<z>/<x>/<y>.png", at most `maxBytes` in all, the
// tiles used least recently dropped first when a store goes over.
class TileCache
{
public:
    static constexpr qint64 kDefaultMaxBytes = 256LL * 1024 * 1024;
    // A tile larger than this is none a tile server sends.
    static constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;

    // `folder` empty: "tiles" in the per-user cache folder.
    explicit TileCache(const QString &folder = QString(), qint64 maxBytes = kDefaultMaxBytes);

    // Empty when the tile is not kept.
    QByteArray load(const QString &source, const TileKey &key) const;
    // False when it could not be kept (the cache then carries on without it).
    bool store(const QString &source, const TileKey &key, const QByteArray &png);
    // Drops the least recently used tiles until the cache holds at most `maxBytes`.
    void prune();
    QString folder() const { return m_folder; }

private:
    QString pathOf(const QString &source, const TileKey &key) const;

    QString m_folder;
    qint64 m_maxBytes;
    qint64 m_storedSincePrune = 0;
};
