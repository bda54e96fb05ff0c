/*
 * Takes a tile URL apart and writes source and key only once all checks have passed.
 */
#include "tiles/TileKey.h"

#include <QRegularExpression>

bool parseTileUrl(const QUrl &url, QString *source, TileKey *key)
{
    static const QRegularExpression form(
        QStringLiteral("^/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));
    const QRegularExpressionMatch match = form.match(url.path());
    if (!match.hasMatch() || url.host().isEmpty())
        return false;
    const int z = match.captured(1).toInt();
    if (z > kMaxTileZoom)
        return false;
    // Zoom z has 2^z columns and as many rows: at zoom 3 the valid numbers are 0 to 7.
    const qint64 side = qint64(1) << z;
    const qint64 x = match.captured(2).toLongLong();
    const qint64 y = match.captured(3).toLongLong();
    if (x >= side || y >= side)
        return false;
    *source = url.host();
    *key = TileKey{z, int(x), int(y)};
    return true;
}
