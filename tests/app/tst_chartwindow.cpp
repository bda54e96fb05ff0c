// test-labels: webengine
// test-timeout: 240
// The speed chart in the window: it appears under the picture once the track has been read,
// a click seeks the engine, key n jumps to the braking mark, key c and the button hide and
// show the strip.
#include "app/MainWindow.h"
#include "app/TrackReader.h"
#include "app/initConfiguration.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "dashboard/SpeedChart.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "media/VcFFPlayer.h"
#include "settings/VcLanguage.h"
#include "video/LxVideoView.h"

#include <QDesktopServices>
#include <QDir>
#include <QScreen>
#include <QToolButton>
#include <cmath>

namespace {

// 60 s at 55 km/h with a hard stop at 30 s down to 18 km/h.
QString brakingDrive()
{
    QVector<fixtures::GpsFix> fixes = fixtures::drive(60);
    for (int i = 0; i < fixes.size(); ++i)
        fixes[i].knots = i < 30 ? 30 : i == 30 ? 20 : 10;
    return fixtures::gpsRecording("braking60.mp4", fixtures::rmcCues(fixes));
}

} // namespace

class TestChartWindow : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;
    QString path;
    QList<QUrl> opened; // stands in for the system file browser

public slots:
    void open(const QUrl &url) { opened << url; }

    bool playedTo(double seconds)
    {
        return QTest::qWaitFor([&] { return window->player()->videoTime() >= seconds; }, 10000);
    }
    void keep(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QTest::qWait(1500);
            const QPoint origin = window->mapToGlobal(QPoint(0, 0));
            QGuiApplication::primaryScreen()
                ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
                .save(folder + "/" + name);
        }
    }

private slots:
    void initTestCase()
    {
        QDesktopServices::setUrlHandler("file", this, "open");
        path = brakingDrive();
        QVERIFY(!path.isEmpty());
    }
    void init()
    {
        QFile::remove(VcFileUtils::configureFolder() + "/configure.ini");
        initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        VcConfigure().setInt("Speed", 0);
        window = new MainWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void chart_seeksAndJumps_andHides()
    {
        const QRect fullPicture = window->videoView()->geometry();
        QVERIFY(!window->chart()->isVisible());
        window->openVideo(path);
        QTRY_VERIFY_WITH_TIMEOUT(window->chart()->isVisible(), 10000);
        SpeedChart *chart = window->chart();
        // The strip is taken off the picture; the rest of the window stays.
        QCOMPARE(chart->geometry().top(), window->videoView()->geometry().bottom() + 1);
        QCOMPARE(chart->geometry().bottom(), fullPicture.bottom());
        QCOMPARE(chart->geometry().height(), fullPicture.height() / 5);
        QCOMPARE(chart->marks().size(), 1);
        QVERIFY(playedTo(1.0));
        QTRY_VERIFY(window->player()->duration() > 59);

        // A click at 25 % of a 60 s recording: the engine shows 15 s within one picture.
        const QRect plot = chart->plotRect();
        QTest::mouseClick(chart, Qt::LeftButton, {},
                          QPoint(plot.left() + plot.width() / 4, plot.center().y()));
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(window->player()->videoTime() - 15) <= 0.1, 5000);
        keep("chart-english.png");

        // n: to the braking mark (where the speed began to fall), then nothing further.
        QTest::keyRelease(window, Qt::Key_N);
        QTRY_VERIFY_WITH_TIMEOUT(std::fabs(window->player()->videoTime() - 29) <= 0.15, 5000);
        QTest::keyRelease(window, Qt::Key_N);
        QTest::qWait(300);
        QVERIFY(window->player()->videoTime() < 31);

        // c hides the strip and gives the picture its height back; the button brings it back.
        QTest::keyRelease(window, Qt::Key_C);
        QVERIFY(!chart->isVisible());
        QCOMPARE(window->videoView()->geometry(), fullPicture);
        QCOMPARE(VcConfigure().getInt("ShowChart", 1), 0);
        auto *button = window->findChild<QToolButton *>("chartButton");
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(chart->isVisible());

        // Stopped: no track, no strip.
        window->openVideo(fixtures::standard(fixtures::Standard::NotMedia));
        QVERIFY(!chart->isVisible());
        QCOMPARE(window->videoView()->geometry(), fullPicture);
    }

    void shiftS_writesThePlainAndTheDataScreenshot()
    {
        window->openVideo(path);
        QTRY_VERIFY_WITH_TIMEOUT(window->chart()->isVisible(), 10000);
        QVERIFY(playedTo(3.0));
        QTest::keyRelease(window, Qt::Key_S, Qt::ShiftModifier);
        const QStringList shots =
            QDir(VcFileUtils::screenshotFolder()).entryList({"*.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(shots.size(), 2);
        QVERIFY(shots[1].endsWith("_data.jpg"));
        QCOMPARE(shots[1], QString(shots[0]).replace(".jpg", "_data.jpg"));
        const QImage plain(VcFileUtils::screenshotFolder() + "/" + shots[0]);
        const QImage data(VcFileUtils::screenshotFolder() + "/" + shots[1]);
        QCOMPARE(data.width(), plain.width());
        QVERIFY(data.height() > plain.height());
        QCOMPARE(opened.size(), 1);
        const QString folder = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!folder.isEmpty())
            data.save(folder + "/data-screenshot.png");
        // A plain s is not this action.
        QTest::keyRelease(window, Qt::Key_S);
        QCOMPARE(QDir(VcFileUtils::screenshotFolder()).entryList({"*.jpg"}).size(), 2);
    }

    void chart_inChinese()
    {
        if (qEnvironmentVariable("DASHCAM_SCREENSHOTS").isEmpty())
            QSKIP("only for a look: set DASHCAM_SCREENSHOTS");
        VcLanguage::load("chinese");
        window->retranslate();
        window->openVideo(path);
        QTRY_VERIFY_WITH_TIMEOUT(window->chart()->isVisible(), 10000);
        QVERIFY(playedTo(2.0));
        keep("chart-chinese.png");
    }
};

DASHCAM_TEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
