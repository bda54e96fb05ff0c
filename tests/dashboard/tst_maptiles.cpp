// The map's tiles through the player: fetched once from the tile server (a local one stands in
// for the online one), kept, and shown again without network; a page with no tiles says so
// and keeps its route; a click on the route comes back as a playback position.
// test-labels: webengine
// test-timeout: 180
#include "config/VcFileUtils.h"
#include "dashboard/VcMapPage.h"
#include "dashboard/VcMapWidget.h"
#include "fixtures/Fixtures.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/TrackSample.h"
#include "tiles/TileSchemeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>
#include <memory>

namespace {

using fixtures::evaluate;

const QString kMapFolder = QStringLiteral(DASHCAM_BINARY_DIR "/Map");

// A tile server on the loopback: any /Z/X/Y.png is a 256 x 256 green square.
class TileServer : public QObject
{
public:
    int requests = 0;
    explicit TileServer(QObject *parent = nullptr) : QObject(parent)
    {
        QImage square(256, 256, QImage::Format_RGB32);
        square.fill(qRgb(0, 160, 0));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    ++requests;
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(png.size()) + "\r\nConnection: close\r\n\r\n" +
                                  png);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server.listen(QHostAddress::LocalHost);
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server.serverPort());
    }
    void close() { server.close(); }

private:
    QTcpServer server;
    QByteArray png;
};

QVariantMap info(VcMapWidget &map)
{
    return evaluate(map.currentView()->page(), "trackInfo()").toMap();
}

bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(50);
    return done();
}

// A minute's drive starting at `latitude`, `longitude`.
Track drive(double latitude = 52.52, double longitude = 13.40)
{
    Track track;
    for (int i = 0; i < 60; ++i) {
        TrackSample s;
        s.valid = true;
        s.latitude = latitude + i * 0.0002;
        s.longitude = longitude + i * 0.0003;
        s.speedKmh = 50;
        s.time = i; // seconds in the recording
        track.samples.append(s);
    }
    return track;
}

} // namespace

class TestMapTiles : public QObject
{
    Q_OBJECT
private slots:
    void tilesSeenOnceStayOffline()
    {
        TileServer server;
        {
            VcMapWidget map(kMapFolder, nullptr);
            map.tiles()->setServer("osm", server.url());
            map.resize(480, 360);
            map.setMapType(2);
            map.show();
            map.showCameraTrack(drive());
            QVERIFY(waitFor([&] { return info(map).value("tilesLoaded").toInt() > 0; }));
            QVERIFY(!info(map).value("noTiles").toBool());
        }
        const int fetched = server.requests;
        QVERIFY(fetched > 0);
        server.close(); // offline from here on
        VcMapWidget map(kMapFolder, nullptr);
        map.tiles()->setServer("osm", server.url());
        map.resize(480, 360);
        map.setMapType(2);
        map.show();
        map.showCameraTrack(drive());
        QVERIFY(waitFor([&] { return info(map).value("tilesLoaded").toInt() > 0; }));
        QVERIFY(!info(map).value("noTiles").toBool());
    }

    void withoutTilesTheRouteStays()
    {
        // A user who never had a network: no tile kept either.
        QVERIFY(QDir(VcFileUtils::cacheRoot() + "/tiles").removeRecursively());
        VcMapWidget map(kMapFolder, nullptr);
        // Nothing listens there: the same as no network.
        map.tiles()->setServer("osm", "http://127.0.0.1:9/{z}/{x}/{y}.png");
        map.setNoTilesText(QString::fromUtf8("Keine Kartenkacheln – offline"));
        map.resize(480, 360);
        map.setMapType(2);
        map.show();
        // Somewhere no earlier test has looked, so that the cache has none of its tiles.
        map.showCameraTrack(drive(-33.86, 151.21));
        QVERIFY(waitFor([&] { return info(map).value("noTiles").toBool(); }));
        QCOMPARE(info(map).value("points").toInt(), 60);
        QCOMPARE(info(map).value("lines").toInt(), 1);
        QCOMPARE(
            evaluate(map.currentView()->page(), "document.querySelector('.no-tiles').textContent")
                .toString(),
            QString::fromUtf8("Keine Kartenkacheln – offline"));
    }

    void routeClickGivesItsTime()
    {
        VcMapWidget map(kMapFolder, nullptr);
        map.tiles()->setServer("osm", "http://127.0.0.1:9/{z}/{x}/{y}.png");
        map.resize(480, 360);
        map.setMapType(2);
        map.show();
        map.showCameraTrack(drive());
        map.playAt(0, 60);
        QVERIFY(waitFor([&] { return info(map).value("points").toInt() == 60; }));
        QSignalSpy clicked(&map, &VcMapWidget::routeClicked);
        // The page's side of the channel, as its click handler calls it.
        evaluate(map.currentView()->page(),
                 "new QWebChannel(qt.webChannelTransport, function (c) { "
                 "c.objects.player.routeClicked(42); c.objects.player.routeClicked(-5); })");
        QVERIFY(clicked.wait(5000) || clicked.count() > 0);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toDouble(), 42.0);
        // A click on the line itself: the pixel of point 20.
        const QVariantList at = evaluate(map.currentView()->page(), "pointOnScreen(20)").toList();
        QCOMPARE(at.size(), 2);
        QWidget *target = map.currentView()->focusProxy();
        QVERIFY(target);
        const QPoint pixel(int(at[0].toDouble()), int(at[1].toDouble()));
        QTest::mouseClick(target, Qt::LeftButton, {}, pixel);
        QVERIFY(waitFor([&] { return clicked.count() == 2; }, 5000));
        QVERIFY(qAbs(clicked.at(1).at(0).toDouble() - 20) <= 1);
    }

    void hoverMarker()
    {
        VcMapWidget map(kMapFolder, nullptr);
        map.tiles()->setServer("osm", "http://127.0.0.1:9/{z}/{x}/{y}.png");
        map.resize(480, 360);
        map.setMapType(2);
        map.show();
        map.showCameraTrack(drive());
        map.showHoverAt(30, 60);
        QVERIFY(waitFor([&] { return info(map).value("hover").toInt() == 30; }));
        map.showHoverAt(-1, 60);
        QVERIFY(waitFor([&] { return info(map).value("hover").toInt() == -1; }));
    }
};

DASHCAM_TEST_MAIN(TestMapTiles)
#include "tst_maptiles.moc"
