/*
 * Answers the web engine's requests for map tiles. requestStarted() parses the URL, then tries the
 * open MBTiles file, the disk cache and the network in turn; the first two answer at once, a fetch
 * answers later from its finished handler. A job can be destroyed while its fetch runs, so the
 * handler checks for that before it touches the job. registerScheme() has to run before any of
 * this.
 */
#include "tiles/TileSchemeHandler.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// The tile servers the pages may use, by the name in their tile URLs.
const struct
{
    // In lower case, as QUrl gives the host, and of the characters TileCache accepts in a folder
    // name.
    const char *source;
    const char *url;
} kServers[] = {
    {"osm", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
};

} // namespace

void TileSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    // With the host syntax SOURCE is the URL's host, which is where parseTileUrl() reads it.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local pages (file:) may load its images, and nothing it serves runs as script.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

TileSchemeHandler::TileSchemeHandler(QObject *parent, const QString &cacheFolder)
    : QWebEngineUrlSchemeHandler(parent), m_cache(cacheFolder)
{
    for (const auto &server : kServers)
        m_servers.insert(QString::fromLatin1(server.source), QString::fromLatin1(server.url));
}

bool TileSchemeHandler::setMbTiles(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        m_mbtiles.close();
        return true;
    }
    // open() closes the earlier file even when it refuses the new one, so requests then go to the
    // cache and the server.
    return m_mbtiles.open(path, error);
}

void TileSchemeHandler::setServer(const QString &source, const QString &urlTemplate)
{
    m_servers.insert(source, urlTemplate);
}

void TileSchemeHandler::reply(QWebEngineUrlRequestJob *job, const QByteArray &png)
{
    // The job owns the buffer, which must stay alive while the engine reads from it.
    auto *buffer = new QBuffer(job);
    buffer->setData(png);
    job->reply(QByteArrayLiteral("image/png"), buffer);
}

void TileSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    QString source;
    TileKey key;
    if (!parseTileUrl(job->requestUrl(), &source, &key) || !m_servers.contains(source)) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    // An open file answers alone: a tile it lacks fails here and is not looked for in the cache or
    // online.
    if (m_mbtiles.isOpen()) {
        const QByteArray png = m_mbtiles.tile(key);
        if (png.isEmpty())
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        else
            reply(job, png);
        return;
    }
    const QByteArray kept = m_cache.load(source, key);
    if (!kept.isEmpty()) {
        reply(job, kept);
        return;
    }
    QString url = m_servers.value(source);
    url.replace("{z}", QString::number(key.z))
        .replace("{x}", QString::number(key.x))
        .replace("{y}", QString::number(key.y));
    QNetworkRequest request{QUrl(url)};
    // Tile servers ask every program to name itself.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("dashcam-player/%1").arg(DASHCAM_VERSION));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *fetch = m_network.get(request);
    // Turns null when the job is destroyed; abort() also ends in the finished handler below.
    QPointer<QWebEngineUrlRequestJob> waiting(job);
    // A job the page gave up on is destroyed: the fetch goes with it.
    connect(job, &QObject::destroyed, fetch, &QNetworkReply::abort);
    // No tile is this large: a server that sends more is cut off, not buffered.
    connect(fetch, &QNetworkReply::downloadProgress, fetch, [fetch](qint64 received, qint64) {
        if (received > TileCache::kMaxTileBytes)
            fetch->abort();
    });
    connect(fetch, &QNetworkReply::finished, this, [this, fetch, waiting, source, key] {
        // Deferred, because the reply is still emitting its signal.
        fetch->deleteLater();
        // One byte over the limit is asked for, so that a body too large shows as such instead of
        // passing cut short.
        const QByteArray png = fetch->error() == QNetworkReply::NoError
                                   ? fetch->read(TileCache::kMaxTileBytes + 1)
                                   : QByteArray();
        const bool ok = !png.isEmpty() && png.size() <= TileCache::kMaxTileBytes &&
                        fetch->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        // The result is ignored: a tile that could not be kept is still shown.
        if (ok)
            m_cache.store(source, key, png);
        if (!waiting)
            return;
        if (ok)
            reply(waiting, png);
        else
            waiting->fail(QWebEngineUrlRequestJob::RequestFailed);
    });
}

#include "moc_TileSchemeHandler.cpp"
