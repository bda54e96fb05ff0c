#pragma once

#include <QString>
#include <QUrl>

// One map tile of the web map's square grid: zoom level, column and row from the north-west.
struct TileKey
{
    int z = 0;
    int x = 0;
    int y = 0;
};

// The deepest zoom any tile source offers; beyond it a tile is no tile.
constexpr int kMaxTileZoom = 22;

// The tile named by "dashcam-tile://SOURCE/Z/X/Y.png": false for any other URL, and for a
// column or row outside the zoom's grid.
bool parseTileUrl(const QUrl &url, QString *source, TileKey *key);
