#pragma once

#include "tiles/MbTilesFile.h"
#include "tiles/TileCache.h"

#include <QNetworkAccessManager>
#include <QWebEngineUrlSchemeHandler>

// Where the map pages get their tiles: "dashcam-tile://SOURCE/Z/X/Y.png". A tile comes from
// the user's MBTiles file when one is set, else from the disk cache, else from the source's
// server, and is then kept in the cache. Offline, a tile neither file holds fails, and the page
// says it has no tiles. Only the sources of the table in the .cpp are fetched: a page cannot
// make the program ask any other server. GUI thread.
class TileSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr const char *kScheme = "dashcam-tile";
    // Before the application object exists (the web engine wants its schemes known then).
    static void registerScheme();

    explicit TileSchemeHandler(QObject *parent = nullptr, const QString &cacheFolder = QString());

    // An empty path: none. False with `error` set when the file cannot be used (the map then
    // shows the online tiles).
    bool setMbTiles(const QString &path, QString *error);
    // Where a source's tiles are fetched from ({z}, {x}, {y}); for tests with a local server.
    void setServer(const QString &source, const QString &urlTemplate);
    TileCache &cache() { return m_cache; }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    void reply(QWebEngineUrlRequestJob *job, const QByteArray &png);

    TileCache m_cache;
    MbTilesFile m_mbtiles;
    QNetworkAccessManager m_network;
    QHash<QString, QString> m_servers;
};
