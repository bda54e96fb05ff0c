// test-labels: webengine
// test-timeout: 240
// A Tesla card opened as its owner would: the saved event's six-camera minute plays in the car
// grid, its route and speed from the car's telemetry on the chart, the telemetry line following
// playback and the event's flag on the chart; key t hides and shows the line. With
// DASHCAM_SCREENSHOTS set, the window is kept in English and German.
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "dashboard/SpeedChart.h"
#include "dashboard/TelemetryStrip.h"
#include "dashboard/VcMapPage.h"
#include "dashboard/VcMapWidget.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/TeslaFixtures.h"
#include "fixtures/TestMain.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "settings/VcLanguage.h"
#include "trips/SecondCamera.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"

#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QWebEngineView>

class TestTeslaWindow : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;

    // The map page's own account of what it shows, once the page the build made has loaded.
    QVariantMap mapInfo()
    {
        VcMapWidget *map = window->mapWidget();
        VcMapPage *page = map->pageOf(map->currentView());
        if (!page || !page->isLoaded())
            return {};
        return fixtures::evaluate(page, "trackInfo()").toMap();
    }

    // Whether the screen shows the widget itself there, not a window over it: most of its
    // pixels light, as a button is drawn.
    static bool shownOnScreen(QWidget *w)
    {
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
                                .toImage();
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                light += qGray(shot.pixel(x, y)) > 128 ? 1 : 0;
        return light > shot.width() * shot.height() / 2;
    }

    void keep(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QTest::qWait(1500);
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
            .save(folder + "/" + name);
        // The panel below the picture as the window draws it (the screen may cut it off).
        window->infoView()->grab().save(folder + "/panel-" + name);
    }

private slots:
    void init()
    {
        QFile::remove(VcFileUtils::configureFolder() + "/configure.ini");
        initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        VcConfigure().setInt("Speed", 0);
        window = new MainWindow;
        window->resize(1600, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void savedEvent_playsSixCamerasWithItsTelemetry_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << "english";
        QTest::newRow("german") << "german";
    }
    void savedEvent_playsSixCamerasWithItsTelemetry()
    {
        QFETCH(QString, language);
        const QString card = teslafixtures::card();
        QVERIFY(!card.isEmpty());
        VcLanguage::load(language);
        window->retranslate();
        window->addFolder(card);
        QTRY_VERIFY_WITH_TIMEOUT(
            !window->trips()->isScanning() && window->tripList()->tripCount() == 4, 60000);
        const Trip trip = window->tripList()->trip(0);
        QCOMPARE(trip.events.size(), 1);
        QCOMPARE(trip.moments.at(2).clips.size(), 6);

        // The event's minute: six cameras, the H.265 front with the car's telemetry.
        window->session()->play(0, 2);
        QTRY_VERIFY_WITH_TIMEOUT(window->cameras()->streamCount() == 5, 10000);
        window->cameras()->setLayout(CameraLayout::SideBySide);
        window->cameras()->nextLayout();
        QCOMPARE(window->cameras()->layout(), CameraLayout::CarGrid);
        QTRY_VERIFY_WITH_TIMEOUT(window->chart()->isVisible(), 10000);
        TelemetryStrip *strip = window->telemetryStrip();
        QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible() && strip->shownText().startsWith("D"), 10000);
        QVERIFY(strip->geometry().bottom() < window->chart()->geometry().top());
        const QString before = strip->shownText();
        QTRY_VERIFY_WITH_TIMEOUT(strip->shownText() != before, 10000); // it follows playback
        // The panel's clock for the third minute, from its name: 20:22, not its trip time more.
        auto *date = window->infoView()->findChild<QLabel *>("dateTimeLabel");
        QTRY_VERIFY(date->property("fullText").toString().startsWith("2026-11-01 20:22:"));
        // The saved event at 20:22:05 is a flag 125 s into the trip.
        QCOMPARE(window->session()->eventTimes(), QVector<double>{125.0});
        QVERIFY(window->session()->route().validCount() > 0);
        QCOMPARE(window->session()->route().form, QString("tesla-sei"));
        // The map page the build made, with the route from the telemetry on it.
        QTRY_COMPARE_WITH_TIMEOUT(mapInfo().value("points").toInt(),
                                  window->session()->route().samples.size(), 30000);
        QCOMPARE(mapInfo().value("lines").toInt(), 1);
        keep(QString("tesla-saved-event-%1.png").arg(language));

        QTest::keyClick(window, Qt::Key_T);
        QTRY_VERIFY(!strip->isVisible());
        QTest::keyClick(window, Qt::Key_T);
        QTRY_VERIFY(strip->isVisible());

        // With the chart hidden the line keeps its own place, under the picture.
        auto *chartButton = window->findChild<QToolButton *>("chartButton");
        QTest::mouseClick(chartButton, Qt::LeftButton);
        QTRY_VERIFY(!window->chart()->isVisible());
        QVERIFY(strip->isVisible());
        QVERIFY(strip->height() > 0);
        QVERIFY(window->videoView()->geometry().bottom() < strip->geometry().top());
        QVERIFY(strip->geometry().bottom() < window->infoView()->geometry().top());
        // The chart's button at the line's end, not over the cameras' windows, and on screen.
        QVERIFY(chartButton->isVisible());
        QVERIFY(strip->geometry().contains(chartButton->geometry()));
        QVERIFY(!chartButton->geometry().intersects(window->videoView()->geometry()));
        QTRY_VERIFY_WITH_TIMEOUT(shownOnScreen(chartButton), 5000);
        const QString shown = strip->shownText();
        QTRY_VERIFY_WITH_TIMEOUT(strip->shownText() != shown, 10000);
        keep(QString("tesla-strip-without-chart-%1.png").arg(language));
        QTest::mouseClick(chartButton, Qt::LeftButton);
        QTRY_VERIFY(window->chart()->isVisible());
        window->player()->stop();
    }

    // The parked Sentry minute has no telemetry: its event's place is on the map as an estimate,
    // with the words in the window's language.
    void sentryEvent_withoutTelemetry_showsItsEstimatedPlace_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("words");
        QTest::newRow("english") << "english"
                                 << "Estimated place";
        QTest::newRow("german") << "german" << QString::fromUtf8("Geschätzter Ort");
    }
    void sentryEvent_withoutTelemetry_showsItsEstimatedPlace()
    {
        QFETCH(QString, language);
        QFETCH(QString, words);
        const QString card = teslafixtures::card();
        QVERIFY(!card.isEmpty());
        VcLanguage::load(language);
        window->retranslate();
        window->addFolder(card);
        QTRY_VERIFY_WITH_TIMEOUT(
            !window->trips()->isScanning() && window->tripList()->tripCount() == 4, 60000);
        int sentry = -1;
        for (int i = 0; i < window->tripList()->tripCount(); ++i) {
            const Trip t = window->tripList()->trip(i);
            if (t.events.size() == 1 && t.events.first().latitude == 37.5)
                sentry = i;
        }
        QVERIFY(sentry >= 0);
        window->session()->play(sentry, 0);
        QTRY_COMPARE_WITH_TIMEOUT(mapInfo().value("estimate").toList(),
                                  (QVariantList{37.5, -122.25}), 30000);
        QCOMPARE(mapInfo().value("points").toInt(), 0);
        QTRY_COMPARE(mapInfo().value("estimateText").toString(), words);
        keep(QString("tesla-sentry-estimate-%1.png").arg(language));
        window->player()->stop();
    }
};

DASHCAM_TEST_MAIN(TestTeslaWindow)
#include "tst_teslawindow.moc"
