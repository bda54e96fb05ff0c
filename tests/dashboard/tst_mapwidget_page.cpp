// The map view with its real pages in the web engine: the route and the marker arrive in the
// page as sent (also when sent before the page has loaded), both pages speak the protocol,
// and the map shows route and marker without network.
// test-labels: webengine
// test-timeout: 180
#include "dashboard/VcMapPage.h"
#include "dashboard/VcMapWidget.h"
#include "fixtures/Fixtures.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraTrack.h"
#include "gps/EstimatedPlace.h"
#include "gps/TrackSample.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <csignal>
#include <memory>

namespace {

using fixtures::evaluate;

const QString kMapFolder = QStringLiteral(DASHCAM_BINARY_DIR "/Map");

Track drive(int count)
{
    // A bend of about 1.5 km north-east through Beijing.
    Track track;
    for (int i = 0; i < count; ++i) {
        TrackSample s;
        s.valid = true;
        s.latitude = 39.9 + i * 0.0001;
        s.longitude = 116.4 + i * 0.00015 + (i > count / 2 ? (i - count / 2) * 0.0001 : 0);
        s.speedKmh = 40;
        track.samples << s;
    }
    return track;
}

QVariantMap trackInfo(VcMapWidget &map)
{
    return evaluate(map.currentView()->page(), "trackInfo()").toMap();
}

bool waitLoaded(VcMapPage *page)
{
    QElapsedTimer timer;
    timer.start();
    while (!page->isLoaded() && !page->hasFailed() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return page->isLoaded();
}

// How many pixels lie near a colour.
int countNear(const QImage &image, QRgb colour, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qRed(line[x]) - qRed(colour)) + qAbs(qGreen(line[x]) - qGreen(colour)) +
                    qAbs(qBlue(line[x]) - qBlue(colour)) <
                tolerance)
                ++n;
    }
    return n;
}

// The web engine paints outside the widget's own backing store, so the screen is what shows.
QImage screenshot(QWidget *w)
{
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

const QRgb kRoute = qRgb(0x1a, 0x56, 0xdb);
const QRgb kMarker = qRgb(0xe0, 0x24, 0x24);

// The screen once the compositor shows at least this much route and marker, or after 15 s on
// a busy machine; saved to `path` for a look.
QImage paintedScreenshot(QWidget *w, int routePixels, const QString &path)
{
    QImage shot;
    QElapsedTimer timer;
    timer.start();
    do {
        QTest::qWait(250);
        shot = screenshot(w);
    } while ((countNear(shot, kRoute) <= routePixels || countNear(shot, kMarker) <= 100) &&
             timer.elapsed() < 15000);
    shot.save(path);
    return shot;
}

} // namespace

class TestMapPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFile::exists(kMapFolder + "/leaflet/leaflet.js")); }

    void trackBeforeLoadIsNotLost()
    {
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(640, 480);
        map.setMapType(2);
        // Sent at once, long before the page can have loaded.
        map.showTrack(drive(100));
        QVERIFY(!map.pageOf(map.currentView())->isLoaded());
        QVERIFY(waitLoaded(map.pageOf(map.currentView())));
        QVariantMap info = trackInfo(map);
        QCOMPARE(info.value("points").toInt(), 100);
        QCOMPARE(info.value("lines").toInt(), 1);
        QCOMPARE(info.value("marker").toInt(), 0);
        QCOMPARE(info.value("renderer").toString(), QString("leaflet"));

        // The order survives too: the marker's point is the first point, in the page's datum.
        const QVariantList first = info.value("markerPoint").toList();
        QCOMPARE(first.size(), 2);
        QCOMPARE(
            QString::asprintf("addAddress(%lf,%lf);", first[0].toDouble(), first[1].toDouble()),
            QString("addAddress(39.901404,116.406243);"));
    }

    void markerFollowsPlayback_data()
    {
        QTest::addColumn<int>("mapType");
        QTest::newRow("Google page") << 2;
        QTest::newRow("Baidu page") << 1;
    }
    void markerFollowsPlayback()
    {
        QFETCH(int, mapType);
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(640, 480);
        map.setMapType(mapType);
        QVERIFY(waitLoaded(map.pageOf(map.currentView())));
        // Every call VcMapScript sends, on both pages alike.
        for (const char *function :
             {"initGpsInfo", "addAddress", "addRoute", "showPolyline", "play", "setGaps",
              "setSpeeds", "setCourses", "highlightPart", "showSpeedLegend", "trackInfo"})
            QCOMPARE(evaluate(map.currentView()->page(),
                              QString("typeof %1").arg(QLatin1String(function)))
                         .toString(),
                     QString("function"));

        map.showTrack(drive(100));
        QCOMPARE(trackInfo(map).value("points").toInt(), 100);
        const struct
        {
            double current;
            int marker;
        } steps[] = {{150, 75}, {199.9, 99}, {200, 99}, {1, 0}, {400, 99}};
        for (const auto &step : steps) {
            map.playAt(step.current, 200);
            QCOMPARE(trackInfo(map).value("marker").toInt(), step.marker);
        }
        // The page clamps what the player may send it.
        map.runScript("play(-3)");
        QCOMPARE(trackInfo(map).value("marker").toInt(), 0);

        map.initGpsInfo();
        QVariantMap info = trackInfo(map);
        QCOMPARE(info.value("points").toInt(), 0);
        QCOMPARE(info.value("lines").toInt(), 0);
        QCOMPARE(info.value("marker").toInt(), -1);
        // A cleared page ignores marker moves.
        map.playAt(150, 200);
        QCOMPARE(trackInfo(map).value("marker").toInt(), -1);

        // A point that is no position keeps the indices aligned by repeating the one before,
        // or the first good one when it comes before any.
        map.runScript("addAddress(NaN,1);addAddress(22.5,114.1);addAddress(NaN,Infinity);");
        map.runScript("addAddress(95,200);showPolyline();play('x');");
        info = trackInfo(map);
        QCOMPARE(info.value("points").toInt(), 4);
        QCOMPARE(info.value("marker").toInt(), -1);
        map.runScript("play(2.7)");
        info = trackInfo(map);
        QCOMPARE(info.value("marker").toInt(), 2);
        QCOMPARE(info.value("markerPoint").toList(), QVariantList({22.5, 114.1}));

        // The calls of a camera track reach the same map on either page.
        map.runScript("setGaps([2]);setCourses([0,90,180,270]);highlightPart(1,2);"
                      "showPolyline();play(1);");
        info = trackInfo(map);
        QCOMPARE(info.value("gaps").toInt(), 1);
        QCOMPARE(info.value("heading").toDouble(), 90.0);
        QCOMPARE(info.value("part").toList(), QVariantList({1, 2}));
    }

    void pageShiftsBackToTheTileDatum_data()
    {
        QTest::addColumn<QString>("datum");
        QTest::addColumn<int>("mapType");
        QTest::newRow("GCJ-02") << "GCJ02" << 2;
        QTest::newRow("BD-09") << "BD09" << 1;
    }
    void pageShiftsBackToTheTileDatum()
    {
        // The tiles are WGS-84: the page undoes the player's correction before drawing, with
        // the same formulas, so the route lies on the roads.
        QFETCH(QString, datum);
        QFETCH(int, mapType);
        VcMapScript script;
        script.mapType = mapType;
        for (const GPSPoint &wgs : {GPSPoint(39.9, 116.4), GPSPoint(22.5, 105.5),
                                    GPSPoint(48.2, 16.37), GPSPoint(-33.87, 151.21)}) {
            const GPSPoint sent = script.toMapDatum(wgs);
            VcMapWidget map(kMapFolder, nullptr);
            map.setMapType(mapType);
            QVERIFY(waitLoaded(map.pageOf(map.currentView())));
            const QString call = QString("TrackMap.convert(%1, %2, '%3', 'WGS84')")
                                     .arg(sent.latitude, 0, 'g', 17)
                                     .arg(sent.longitude, 0, 'g', 17)
                                     .arg(datum);
            const QVariantList back = evaluate(map.currentView()->page(), call).toList();
            QCOMPARE(back.size(), 2);
            QVERIFY2(qAbs(back[0].toDouble() - wgs.latitude) < 1e-8, qPrintable(call));
            QVERIFY2(qAbs(back[1].toDouble() - wgs.longitude) < 1e-8, qPrintable(call));
            const QVariantList forward = evaluate(map.currentView()->page(),
                                                  QString("TrackMap.convert(%1, %2, 'WGS84', '%3')")
                                                      .arg(wgs.latitude, 0, 'g', 17)
                                                      .arg(wgs.longitude, 0, 'g', 17)
                                                      .arg(datum))
                                             .toList();
            QCOMPARE(forward.size(), 2);
            QVERIFY(qAbs(forward[0].toDouble() - sent.latitude) < 1e-12);
            QVERIFY(qAbs(forward[1].toDouble() - sent.longitude) < 1e-12);
        }
    }

    void switchingProviderSwapsViews()
    {
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(400, 300);
        map.show();
        QVERIFY(!map.currentView());
        map.runScript("play(0)"); // no page chosen yet: dropped
        map.setMapType(1);
        QCOMPARE(map.currentView(), map.baiduView());
        QVERIFY(map.baiduView()->isVisible());
        QVERIFY(!map.googleView()->isVisible());
        map.setMapType(2);
        QCOMPARE(map.currentView(), map.googleView());
        QVERIFY(map.googleView()->isVisible());
        QVERIFY(!map.baiduView()->isVisible());
        map.setMapType(0);
        QCOMPARE(map.currentView(), map.baiduView());
        // Both views cover the whole widget, visible or not.
        map.resize(520, 330);
        QCOMPARE(map.baiduView()->geometry(), QRect(0, 0, 520, 330));
        QCOMPARE(map.googleView()->geometry(), QRect(0, 0, 520, 330));

        const QWebEngineSettings *s = map.googleView()->page()->settings();
        QVERIFY(!s->testAttribute(QWebEngineSettings::PluginsEnabled));
        QVERIFY(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
        QVERIFY(!s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
        QVERIFY(s->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    }

    void missingPagesLeaveTheRestWorking()
    {
        QTemporaryDir empty;
        VcMapWidget map(empty.path(), nullptr);
        map.setMapType(2);
        map.showTrack(drive(10));
        QVERIFY(!waitLoaded(map.pageOf(map.currentView())));
        QVERIFY(map.pageOf(map.currentView())->hasFailed());
        QVERIFY(map.pageOf(map.currentView())->pendingScripts().isEmpty());
        map.playAt(5, 10);
        map.initGpsInfo();
        QCOMPARE(map.script().sampleCount, 10);
    }

    void refusedNavigationKeepsThePageWorking()
    {
        // The page may try to leave (a script, a stray link); the view stays on its map and
        // keeps taking the player's calls.
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(640, 480);
        map.setMapType(2);
        VcMapPage *page = map.pageOf(map.currentView());
        QVERIFY(waitLoaded(page));
        QSignalSpy started(page, &QWebEnginePage::loadStarted);
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        evaluate(page, "location.href = 'https://example.invalid/'; 1");
        QVERIFY(started.count() > 0 || started.wait(5000));
        // Sent while the refused navigation is still under way.
        map.showTrack(drive(7));
        QVERIFY(finished.count() > 0 || finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(page->isLoaded());
        QCOMPARE(trackInfo(map).value("points").toInt(), 7);
        QCOMPARE(page->url().adjusted(QUrl::RemoveFragment).fileName(), QString("googleMap.html"));
    }

    void endedRendererIsReplaced()
    {
        // A renderer that dies (killed, out of memory) takes the map with it; the page loads
        // again and takes the next recording's track.
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(640, 480);
        map.setMapType(2);
        VcMapPage *page = map.pageOf(map.currentView());
        QVERIFY(waitLoaded(page));
        QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
        QVERIFY(page->renderProcessPid() > 0);
        QCOMPARE(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
        QVERIFY(ended.wait(10000));
        map.showTrack(drive(9));
        QVERIFY(waitLoaded(page));
        QCOMPARE(trackInfo(map).value("points").toInt(), 9);
    }

    void queueKeepsOnlyWhatStillCounts()
    {
        VcMapWidget map(kMapFolder, nullptr);
        map.setMapType(2);
        VcMapPage *page = map.pageOf(map.currentView());
        QVERIFY(!page->isLoaded());
        map.showTrack(drive(3));
        map.playAt(1, 3);
        map.playAt(2, 3);
        // The clear, the route in one script, and the last marker move only.
        QCOMPARE(page->pendingScripts().size(), 3);
        QCOMPARE(page->pendingScripts().last(), QString("play(2)"));
        map.initGpsInfo();
        QCOMPARE(page->pendingScripts(), QStringList{"initGpsInfo();"});
        map.showTrack(drive(5));
        QVERIFY(waitLoaded(page));
        QCOMPARE(trackInfo(map).value("points").toInt(), 5);
    }

    void screenshotShowsRouteAndMarkerWithoutTiles_data()
    {
        QTest::addColumn<bool>("withLeaflet");
        QTest::addColumn<bool>("sentWhileHidden");
        QTest::newRow("Leaflet") << true << false;
        QTest::newRow("Leaflet, sent before the view was shown") << true << true;
        QTest::newRow("no map library: canvas") << false << false;
        QTest::newRow("canvas, sent before the view was shown") << false << true;
    }
    void screenshotShowsRouteAndMarkerWithoutTiles()
    {
        QFETCH(bool, withLeaflet);
        QFETCH(bool, sentWhileHidden);
        QString folder = kMapFolder;
        QTemporaryDir copy;
        if (!withLeaflet) {
            for (const QString &name : QDir(kMapFolder).entryList(QDir::Files))
                QVERIFY(QFile::copy(kMapFolder + "/" + name, copy.path() + "/" + name));
            folder = copy.path();
        }
        VcMapWidget map(folder, nullptr);
        map.setWindowFlag(Qt::FramelessWindowHint);
        map.setMapType(2);
        if (sentWhileHidden) {
            // The page lays the route out before it has any size of its own.
            QVERIFY(waitLoaded(map.pageOf(map.currentView())));
            map.showTrack(drive(100));
            map.playAt(150, 200);
            QCOMPARE(trackInfo(map).value("marker").toInt(), 75);
        }
        map.setGeometry(40, 40, 640, 480);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        if (!sentWhileHidden) {
            QVERIFY(waitLoaded(map.pageOf(map.currentView())));
            map.showTrack(drive(100));
            map.playAt(150, 200);
        }
        QVariantMap info = trackInfo(map);
        QCOMPARE(info.value("marker").toInt(), 75);
        QCOMPARE(info.value("renderer").toString(), QString(withLeaflet ? "leaflet" : "canvas"));
        const QString path = QString(DASHCAM_BINARY_DIR "/tests/mapwidget-%1%2.png")
                                 .arg(withLeaflet ? "leaflet" : "canvas")
                                 .arg(sentWhileHidden ? "-hidden" : "");
        const QImage shot = paintedScreenshot(&map, 1000, path);
        qInfo("screenshot: %s, tiles loaded %d, failed %d", qPrintable(path),
              info.value("tilesLoaded").toInt(), info.value("tileErrors").toInt());
        QVERIFY2(countNear(shot, kRoute) > 1000, qPrintable(path));
        QVERIFY2(countNear(shot, kMarker) > 100, qPrintable(path));
    }

    void realDriveOnTheMap()
    {
        // A car drive logged by a handheld receiver, with void fixes on the way.
        const QString root = fixtures::realdataDir();
        QFile log(root + "/genivi-positioning-nmea-logs/20100411_Geko_Regensburg.txt");
        if (root.isEmpty() || !log.open(QIODevice::ReadOnly))
            QSKIP("no real data");
        QVector<VcLocation> track;
        int invalid = 0;
        const QByteArray bytes = log.readAll(); // fromLatin1(QByteArray) would stop at a NUL
        for (const QString &line : QString::fromLatin1(bytes.constData(), bytes.size())
                                       .split(QRegularExpression("[\r\n]+"))) {
            VcLocation sample;
            if (line.startsWith("$GPRMC") && sample.parse(line.toLatin1().constData()) == 0) {
                track << sample;
                invalid += sample.valid ? 0 : 1;
            }
        }
        QVERIFY(track.size() > 700);
        QVERIFY(invalid > 0);

        VcMapWidget map(kMapFolder, nullptr);
        map.setWindowFlag(Qt::FramelessWindowHint);
        map.setGeometry(40, 40, 520, 330);
        map.setMapType(2);
        map.setCorrection(1);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        // The classic reader's records, shown as the camera samples the map takes.
        map.showTrack(trackFromLocations(track, QString()));
        map.playAt(300, 790);
        QVERIFY(waitLoaded(map.pageOf(map.currentView())));
        const QVariantMap info = trackInfo(map);
        QCOMPARE(info.value("points").toInt(), track.size());
        QCOMPARE(info.value("lines").toInt(), 1);
        QCOMPARE(info.value("marker").toInt(), int(track.size() * 300.0 / 790));
        const QString path = QString(DASHCAM_BINARY_DIR "/tests/mapwidget-regensburg.png");
        const QImage shot = paintedScreenshot(&map, 500, path);
        QVERIFY2(countNear(shot, kRoute) > 500, qPrintable(path));
        QVERIFY2(countNear(shot, kMarker) > 100, qPrintable(path));
    }

    // A camera track at 10 Hz speeding up from 0 to 90 km/h, heading east, with two seconds
    // without a fix: the line breaks there, is drawn in speed colours with a legend, and the
    // marker follows the samples' own times and turns with the course.
    void cameraTrack_colouredGapsTimedMarker()
    {
        Track track;
        for (int i = 0; i < 300; ++i) {
            TrackSample s;
            s.valid = i < 140 || i >= 160;
            s.latitude = 39.9 + i * 0.00002;
            s.longitude = 116.4 + i * 0.00004;
            s.speedKmh = i * 0.3;
            s.course = 60;
            s.time = 1.0 + i * 0.1;
            track.samples << s;
        }
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(300, 340);
        map.setMapType(2);
        map.setCorrection(0);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        map.showCameraTrack(track, false);
        QVERIFY(waitLoaded(map.pageOf(map.currentView())));
        map.playAt(0.5, 40); // before the first sample: on the first point
        QTRY_COMPARE(trackInfo(map).value("marker").toInt(), 0);
        map.playAt(13.05, 40); // 1.0 + 120 × 0.1 = 13.0
        QTRY_COMPARE(trackInfo(map).value("marker").toInt(), 120);
        const QVariantMap info = trackInfo(map);
        QCOMPARE(info.value("points").toInt(), 300);
        QCOMPARE(info.value("gaps").toInt(), 1);
        QVERIFY2(info.value("layers").toInt() >= 5, qPrintable(info.value("layers").toString()));
        QCOMPARE(info.value("heading").toDouble(), 60.0);
        QVERIFY2(info.value("legend").toString().startsWith("km/h"),
                 qPrintable(info.value("legend").toString()));
        // For a look: DASHCAM_SCREENSHOTS names a folder to keep the picture in.
        const QString keep = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!keep.isEmpty()) {
            QTest::qWait(1500);
            screenshot(&map).save(keep + "/map-coloured.png");
        }
    }

    // A car's estimate of its place (no fix in the clips) is a dashed hollow ring with its
    // words in the interface's language: no route, no marker, nothing to click; a route sent
    // afterwards takes it away.
    void estimatedPlace_isDrawnApartFromAFix()
    {
        Track guess;
        guess.form = QString::fromLatin1(kEstimatedPlaceForm);
        guess.samples << TrackSample(); // a picture without a fix before it
        TrackSample place;
        place.valid = true;
        place.latitude = 37.5;
        place.longitude = -122.25;
        place.time = 4;
        guess.samples << place;
        VcMapWidget map(kMapFolder, nullptr);
        map.tiles()->setServer("osm", "http://127.0.0.1:9/{z}/{x}/{y}.png");
        map.setEstimateText(QString::fromUtf8("Geschätzter Ort"));
        map.resize(400, 300);
        map.setMapType(2);
        map.setCorrection(0);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        map.showCameraTrack(guess);
        map.playAt(5, 60);
        map.showHoverAt(5, 60);
        QVERIFY(waitLoaded(map.pageOf(map.currentView())));
        QTRY_COMPARE(trackInfo(map).value("estimate").toList(), (QVariantList{37.5, -122.25}));
        QVariantMap info = trackInfo(map);
        QCOMPARE(info.value("points").toInt(), 0);
        QCOMPARE(info.value("lines").toInt(), 0);
        QCOMPARE(info.value("marker").toInt(), -1);
        QCOMPARE(info.value("hover").toInt(), -1);
        QWebEnginePage *page = map.currentView()->page();
        // The only shape on the map, dashed and not filled.
        QCOMPARE(evaluate(page, "document.querySelectorAll('.leaflet-overlay-pane path').length")
                     .toInt(),
                 1);
        QCOMPARE(evaluate(page,
                          "var p = document.querySelector('path.track-estimate');"
                          "[p.getAttribute('stroke-dasharray'), p.getAttribute('fill-opacity')]")
                     .toStringList(),
                 (QStringList{"6 5", "0"}));
        const QString label = "var l = document.querySelector('.estimate-label'); "
                              "l ? l.textContent : ''";
        QTRY_COMPARE(evaluate(page, label).toString(), QString::fromUtf8("Geschätzter Ort"));
        // The language changes while it is shown; markup in the words stays text.
        map.setEstimateText("<b>Estimated</b> place");
        QTRY_COMPARE(evaluate(page, label).toString(), QString("<b>Estimated</b> place"));
        QCOMPARE(evaluate(page, "document.querySelectorAll('.estimate-label b').length").toInt(),
                 0);
        const QString keep = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!keep.isEmpty()) {
            QTest::qWait(1000);
            screenshot(&map).save(keep + "/map-estimate.png");
        }

        map.showCameraTrack(drive(50));
        QTRY_COMPARE(trackInfo(map).value("points").toInt(), 50);
        QVERIFY(trackInfo(map).value("estimate").isNull());
        QCOMPARE(evaluate(page, "document.querySelectorAll('path.track-estimate').length").toInt(),
                 0);
    }
};

DASHCAM_TEST_MAIN(TestMapPage)
#include "tst_mapwidget_page.moc"
