// The web engine runs the map with the processes it needs: the switches the program adds
// (never over the user's own), and a map that still loads, takes a route, moves its marker and
// is drawn (in software) with one renderer for both providers' pages and no GPU process; set
// up as main() sets the program up, where no GPU may draw no GL library is loaded at all.
// test-labels: webengine
// test-timeout: 120
#include "dashboard/VcMapPage.h"
#include "dashboard/VcMapWidget.h"
#include "dashboard/WebEngineProcesses.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/TrackSample.h"
#include "tiles/TileSchemeHandler.h"
#include "video/SoftwareRenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>
#include <memory>

namespace {

using fixtures::evaluate;

const QString kMapFolder = QStringLiteral(DASHCAM_BINARY_DIR "/Map");

bool waitLoaded(VcMapPage *page)
{
    QElapsedTimer timer;
    timer.start();
    while (!page->isLoaded() && !page->hasFailed() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return page->isLoaded();
}

// The kind of every web engine process below this one: its "--type=", where a renderer forked
// by a zygote still carries the zygote's command line.
QStringList helperTypes()
{
    QHash<int, int> parents;
    QHash<int, QString> types;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = name.toInt(&number);
        QFile stat("/proc/" + name + "/stat"), cmdline("/proc/" + name + "/cmdline");
        if (!number || !stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        parents.insert(pid, line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt());
        for (const QByteArray &argument : cmdline.readAll().split('\0'))
            if (argument.startsWith("--type="))
                types.insert(pid, QString::fromLatin1(argument.mid(7)));
    }
    QStringList below;
    for (auto it = types.begin(); it != types.end(); ++it) {
        int up = parents.value(it.key());
        while (up > 1 && up != int(getpid()))
            up = parents.value(up);
        if (up != int(getpid()))
            continue;
        const bool forked = it.value() == "zygote" &&
                            types.value(parents.value(it.key())) == QLatin1String("zygote");
        below << (forked ? QStringLiteral("renderer") : it.value());
    }
    return below;
}

// How many pixels lie near a colour.
int countNear(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) + qAbs(qGreen(p) - qGreen(colour)) +
                    qAbs(qBlue(p) - qBlue(colour)) <
                40)
                ++n;
        }
    return n;
}

Track drive(int count)
{
    Track track;
    for (int i = 0; i < count; ++i) {
        TrackSample s;
        s.valid = true;
        s.latitude = 39.9 + i * 0.0001;
        s.longitude = 116.4 + i * 0.00015;
        s.speedKmh = 40;
        track.samples << s;
    }
    return track;
}

} // namespace

class TestWebEngineProcesses : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(kMapFolder + "/leaflet/leaflet.js"));
        // As main() does, before the first page.
        limitWebEngineProcesses(true);
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        QVERIFY(flags.contains("--renderer-process-limit=1"));
        QVERIFY(flags.contains("--disable-gpu"));
        QCOMPARE(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    }

    void switches_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("sandboxOff");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("GPU, sandbox")
            << "" << false << false << QStringList{"--renderer-process-limit=1"};
        QTest::newRow("software drawing")
            << "" << true << false << QStringList{"--renderer-process-limit=1", "--disable-gpu"};
        QTest::newRow("no sandbox: no zygote")
            << "" << false << true << QStringList{"--renderer-process-limit=1", "--no-zygote"};
        QTest::newRow("the user's own win")
            << "--renderer-process-limit=4  --disable-gpu --no-zygote" << true << true
            << QStringList();
        QTest::newRow("a longer name is another switch")
            << "--disable-gpu-compositing" << true << false
            << QStringList{"--renderer-process-limit=1", "--disable-gpu"};
    }
    void switches()
    {
        QFETCH(QString, existing);
        QFETCH(bool, software);
        QFETCH(bool, sandboxOff);
        QFETCH(QStringList, added);
        QCOMPARE(webEngineSwitches(existing.toLocal8Bit(), software, sandboxOff), added);
    }

    void mapWorksWithOneRenderer()
    {
        VcMapWidget map(kMapFolder, nullptr);
        map.resize(480, 320);
        map.show();
        // Both providers' pages, one after the other, as when the setting changes.
        for (int type : {2, 1}) {
            map.setMapType(type);
            QVERIFY(waitLoaded(map.pageOf(map.currentView())));
            map.showTrack(drive(50));
            map.playAt(30, 50);
            const QVariantMap info = evaluate(map.currentView()->page(), "trackInfo()").toMap();
            QCOMPARE(info.value("points").toInt(), 50);
            QCOMPARE(info.value("marker").toInt(), 30);
        }
        const QStringList types = helperTypes();
        QCOMPARE(types.count("renderer"), 1);
        QCOMPARE(types.count("gpu-process"), 0);

        // Drawn on the screen, in software: the route's blue and the marker's red.
        map.runScript("showPolyline();");
        int route = 0, marker = 0;
        QElapsedTimer timer;
        timer.start();
        do {
            QTest::qWait(250);
            const QPoint origin = map.mapToGlobal(QPoint(0, 0));
            const QImage shot =
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, origin.x(), origin.y(), map.width(), map.height())
                    .toImage();
            route = countNear(shot, qRgb(0x1a, 0x56, 0xdb));
            marker = countNear(shot, qRgb(0xe0, 0x24, 0x24));
        } while ((route < 200 || marker < 50) && timer.elapsed() < 15000);
        QVERIFY2(route >= 200, qPrintable(QString::number(route)));
        QVERIFY2(marker >= 50, qPrintable(QString::number(marker)));

        // Mesa's software renderer and LLVM are not there to draw nothing.
        if (gpuMayDraw())
            QSKIP("this machine may draw with a GPU: GL is loaded");
        QVERIFY(drawPicturesOnCpu());
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *library : {"libLLVM", "_dri.so", "libGLX_mesa", "libEGL_mesa"})
            QVERIFY2(!mapped.contains(library), library);
    }
};

// As main() sets the program up.
int main(int argc, char *argv[])
{
    if (::geteuid() == 0 && qgetenv("QTWEBENGINE_DISABLE_SANDBOX").isEmpty())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareDrawing();
    TileSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    TestWebEngineProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_webengineprocesses.moc"
