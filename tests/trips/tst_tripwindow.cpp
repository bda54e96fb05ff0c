// test-labels: webengine
// test-timeout: 240
// A generated card in the window: its trips listed with their figures and moments, a folder
// dropped scanned like one added, and a trip played from clip to clip with the whole route on
// the map and the current clip's part marked.
#include "app/MainWindow.h"
#include "app/TrackReader.h"
#include "app/initConfiguration.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "dashboard/QMeter.h"
#include "dashboard/SpeedChart.h"
#include "dashboard/VcMapWidget.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "settings/VcLanguage.h"
#include "trips/CameraStream.h"
#include "trips/SecondCamera.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

// Drives a whole main window over a generated card of recordings and checks that the trip list,
// player, map, chart and camera views agree. Each test gets a fresh window, while the card is made
// once and shared. Most tests add a folder, wait for its scan, start a moment through the session
// or by input events, and then compare what the parts report. Scanning, opening and playing go on
// in the background, so such results are polled before they are compared directly. Expected texts,
// counts and times are tied to the card's content, so a change to the card means changing them
// here.
class TestTripWindow : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;
    // Root path of the shared card. Tests append subfolders to it and write nothing there, so
    // their order doesn't matter.
    QString card;

    // Waits up to a minute until the scan is over and the list holds exactly this many trips. Both
    // must be true at once, so a wrong count shows up only after the full minute. With 0 the count
    // already fits an empty list, and only the scanning flag makes it wait.
    bool scanned(int trips)
    {
        return QTest::qWaitFor(
            [&] {
                return !window->trips()->isScanning() && window->tripList()->tripCount() == trips;
            },
            60000);
    }

    // With DASHCAM_SHOTS set, the screen under the window goes there as <name>.png, for a
    // person to look at.
    static void shot(QWidget *widget, const QString &name)
    {
        const QString folder = qEnvironmentVariable("DASHCAM_SHOTS");
        // Without the variable it returns before the wait below, so ordinary runs lose no time
        // here.
        if (folder.isEmpty())
            return;
        QTest::qWait(300);
        const QRect r = widget->frameGeometry();
        // Window 0 stands for the whole screen, cut to the frame's rectangle. That takes the
        // pixels as displayed, native child windows included, but also whatever else lies over the
        // window.
        QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(folder + "/" + name + ".png");
    }

private slots:
    void initTestCase()
    {
        card = cardfixtures::card();
        // A failure here makes Qt Test skip all the test functions, which could do nothing without
        // the card.
        QVERIFY(!card.isEmpty());
    }
    void init()
    {
        // Reset before the window is built, because tests change stored settings such as the speed
        // unit, and these must not reach the next test.
        fixtures::freshWindowSettings();
        window = new MainWindow;
        // The engine plays faster than real time; the window follows its notices.
        window->player()->setClock(std::make_shared<SimulatedClock>(4));
        window->show();
        // The tests compare geometry and send clicks, which need a window that is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        // Qt Test calls this after a failed test too, so no window outlives its test.
        delete window;
        window = nullptr;
    }

    void addedCard_listsTrips()
    {
        // The list takes no room until a folder is added, and then shows at once, before the scan
        // has ended.
        QVERIFY(window->tripList()->isHidden());
        window->addFolder(card);
        QVERIFY(!window->tripList()->isHidden());
        // The trips take the upper part of the playlist's place.
        QCOMPARE(window->tripList()->geometry(), QRect(980, 340, 300, 204));
        // The two share their left edge and width and meet without a gap: 340 + 204 = 544. Of the
        // 340 pixels the trips get 204, three fifths, and the playlist keeps 136.
        QCOMPARE(window->listWidget()->geometry(), QRect(980, 544, 300, 136));
        QVERIFY(scanned(3));
        QTreeWidget *tree = window->tripList()->tree();
        QCOMPARE(tree->topLevelItemCount(), 3);
        const QString first = tree->topLevelItem(0)->text(0);
        // Start, length and a distance below one unit, then the clip count. The distance's digits
        // are left open.
        QVERIFY2(first.startsWith("2024-03-15 14:25:30  0:30\n0.") && first.endsWith("6 clips"),
                 qPrintable(first));
        QVERIFY(tree->topLevelItem(1)->text(0).contains("5 clips  EVENT"));
        QVERIFY(tree->topLevelItem(2)->text(0).contains("1 clip  PARKING"));
        // Children are moments, not files: the trip's six clips make three rows. The next trip's
        // five clips also make three, as 2 + 1 + 2.
        QCOMPARE(tree->topLevelItem(0)->childCount(), 3);
        QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QString("14:26:30  0:10  front+rear"));
        QCOMPARE(tree->topLevelItem(1)->child(1)->text(0), QString("14:26:40  0:10  front"));
        QCOMPARE(tree->topLevelItem(1)->child(2)->text(0),
                 QString("14:26:50  0:10  front+rear\nEVENT"));
    }

    void languageChange_retranslatesTripTexts()
    {
        window->addFolder(card);
        QVERIFY(scanned(3));
        QTreeWidget *tree = window->tripList()->tree();
        // Expanded before the switch, because rows built anew would come back collapsed and fail
        // the check further down.
        tree->topLevelItem(1)->setExpanded(true);
        window->onLanguageChanged("german");
        QVERIFY(tree->topLevelItem(0)->text(0).endsWith("6 Clips"));
        QVERIFY(tree->topLevelItem(1)->text(0).contains("5 Clips  EREIGNIS"));
        QVERIFY(tree->topLevelItem(2)->text(0).contains("1 Clip  PARKEN"));
        QCOMPARE(tree->topLevelItem(1)->child(2)->text(0),
                 QString("14:26:50  0:10  vorne+hinten\nEREIGNIS"));
        // Rows stay as they were, only their texts change.
        QVERIFY(tree->topLevelItem(1)->isExpanded());
        // With nothing playing the summary is only a heading; the figures come with play() below,
        // and must be in the new language as well.
        QCOMPARE(window->tripList()->summary()->text(), QString("Fahrten"));
        QCOMPARE(window->cameras()->button()->toolTip(), QString("Kameraanordnung (v)"));
        QCOMPARE(window->cameras()->button()->text(), QString("BiB"));
        window->session()->play(1, 0);
        // The German text has "max." with a full stop, where the English one has "max" and a
        // space.
        QVERIFY2(window->tripList()->summary()->text().contains(" mi\nmax. "),
                 qPrintable(window->tripList()->summary()->text()));
    }

    void droppedFolder_isScannedAsACard()
    {
        // The drag events only point to this object and don't own it, so it has to live until both
        // are delivered.
        auto *mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(card + "/Event")});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QVERIFY(scanned(1));
        QCOMPARE(window->tripList()->trip(0).clipCount, 2);
        // A card dropped starts its first trip, with all its cameras.
        QTRY_VERIFY(window->session()->isPlayingTrip());
        QCOMPARE(window->filePath(), window->tripList()->trip(0).moments.at(0).lead().path);
        QVERIFY(window->player()->isPlaying());
        // One other camera beside the lead accounts for both clips, so they are one moment and not
        // two in a row.
        QCOMPARE(window->session()->otherCameras().size(), 1);
        shot(window, "dropped-card-first-trip");
        delete mime;
    }

    void folderWithoutRecordings_saysSo()
    {
        const QString empty = fixtures::tempPath("no-clips");
        // A subfolder without any files: there is a folder to look through, but no recording to
        // find.
        QVERIFY(QDir().mkpath(empty + "/DCIM"));
        window->addFolder(empty, true);
        QVERIFY(scanned(0));
        // The notice gives only the folder's own name, not its full path.
        QTRY_COMPARE(window->noticeOverlay()->errorText(),
                     QString("No recordings in this folder: no-clips"));
        shot(window, "folder-without-recordings");
        QVERIFY(!window->player()->isOpened());
    }

    void trip_seekBarChartAndKeysCoverTheWholeTrip()
    {
        window->addFolder(card);
        QVERIFY(scanned(3));
        // A copy, so the expected paths stay fixed while the window moves through the trip.
        const Trip trip = window->tripList()->trip(0);
        auto clip = [&](int moment) { return trip.moments.at(moment).lead().path; };
        auto label = [&](const char *name) {
            return window->infoView()->findChild<QLabel *>(name)->text();
        };
        // Keys go to the playlist and not to the window, so this also checks that the shortcuts
        // work from there.
        auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(window->listWidget(), Qt::Key(key), modifiers);
        };
        // Waits for the right clip to be open and the session within a millisecond of the time.
        // Times count from the trip's start: its clips begin at 0, 10 and 20, so landed(1, 15.0)
        // means five seconds into the second clip.
        auto landed = [&](int moment, double time) {
            return QTest::qWaitFor(
                [&] {
                    return window->filePath() == clip(moment) && window->player()->isOpened() &&
                           std::fabs(window->session()->position() - time) < 1e-3;
                },
                10000);
        };
        window->session()->play(0, 0);
        // The total is the trip's three clips of ten seconds, not the length of the open clip.
        QTRY_COMPARE(label("totalLabel"), QString("00:30"));
        QTRY_COMPARE(window->chart()->span(), 30.0);
        QVERIFY(window->chart()->isVisible());
        // Paused for all the seeks that follow: a running position would drift out of the
        // millisecond that landed() allows. It also shows that changing clips doesn't start
        // playback again.
        press(Qt::Key_Space);
        QTest::qWait(100);
        QVERIFY(!window->player()->isPlaying());

        // The seek bar's request (and the chart's, below) lands in the second clip, paused.
        window->_onVideoTimeChanged(15.0);
        QVERIFY(landed(1, 15.0));
        QVERIFY(!window->player()->isPlaying());
        QTRY_COMPARE(label("currentLabel"), QString("00:15"));
        shot(window, "trip-seekbar-second-clip");
        // The list's current row follows the seek to the second moment.
        QCOMPARE(window->tripList()->tree()->currentItem(),
                 window->tripList()->tree()->topLevelItem(0)->child(1));
        SpeedChart *chart = window->chart();
        QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier,
                          QPoint(chart->xForTime(25.0), chart->height() / 2));
        QTRY_COMPARE(window->filePath(), clip(2));
        // A click falls on a whole pixel, which stands for a stretch of time, so half a second is
        // allowed here instead of landed()'s millisecond.
        QVERIFY(std::fabs(window->session()->position() - 25.0) < 0.5);
        QVERIFY(!window->player()->isPlaying());
        shot(window, "trip-chart-click-third-clip");

        // A click on the route, in the trip's times, lands in its clip too.
        emit window->mapWidget()->routeClicked(12.0);
        QVERIFY(landed(1, 12.0));
        QVERIFY(!window->player()->isPlaying());

        press(Qt::Key_Home);
        QVERIFY(landed(0, 0.0));
        press(Qt::Key_End);
        // End stops a tenth before the trip's 30 seconds, so there is still a picture of the last
        // clip to show.
        QVERIFY(landed(2, 29.9));
        QTRY_COMPARE(label("currentLabel"), QString("00:30")); // rounded
        press(Qt::Key_Left, Qt::ShiftModifier);                // a minute back: the trip's start
        // 29.9 less a minute would be below zero; the position stops at 0.
        QVERIFY(landed(0, 0.0));
        QTest::qWait(300);
        // Two steps from 0 add up to 10.0, which must be the start of the second clip and not the
        // end of the first: the time at a join belongs to the later clip.
        press(Qt::Key_Right);
        QTest::qWait(300);
        press(Qt::Key_Right);
        QVERIFY(landed(1, 10.0));
        // Steps cross the join back and forth.
        QTest::qWait(300);
        // One step is a tenth of a second: 10.0 goes back to 9.9 in the first clip, and the next
        // step returns to 10.0 in the second.
        press(Qt::Key_Comma);
        QVERIFY(landed(0, 9.9));
        QTest::qWait(300);
        press(Qt::Key_Period);
        QVERIFY(landed(1, 10.0));

        // Page Down: the next trip; Shift+Page Up: the moment before, at the end of the first.
        press(Qt::Key_PageDown);
        QTRY_COMPARE(window->session()->playingTrip(), 1);
        press(Qt::Key_PageUp, Qt::ShiftModifier);
        QTRY_COMPARE(window->session()->playingTrip(), 0);
        // Moments count from 0, so 2 is the last of the first trip's three.
        QCOMPARE(window->session()->playingMoment(), 2);
    }

    void tripRow_clickSelects_enterOrDoubleClickPlays()
    {
        window->addFolder(card);
        QVERIFY(scanned(3));
        QTreeWidget *tree = window->tripList()->tree();
        // The rectangle is in the viewport's coordinates, so the clicks are sent to the viewport
        // and not to the tree.
        const QRect second = tree->visualItemRect(tree->topLevelItem(1));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1));
        // Gives a wrongly started clip time to open; checked at once, the player would look closed
        // either way.
        QTest::qWait(300);
        QVERIFY(!window->player()->isOpened());
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Return);
        QTRY_COMPARE(window->session()->playingTrip(), 1);
        // Scrolled into view before its rectangle is taken, since a click can only hit a row that
        // is visible.
        tree->scrollToItem(tree->topLevelItem(2));
        const QRect third = tree->visualItemRect(tree->topLevelItem(2));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QTRY_COMPARE(window->session()->playingTrip(), 2);
    }

    void speedUnit_inEveryPlace_forBothSettings_evenPaused()
    {
        window->addFolder(card);
        QVERIFY(scanned(3));
        window->session()->play(0, 0);
        QTRY_VERIFY(window->chart()->isVisible());
        // While paused no new position comes in to refresh the figures, so each place has to
        // change on the notice itself.
        QTest::keyClick(window->listWidget(), Qt::Key_Space);
        QTest::qWait(200);
        QVERIFY(!window->player()->isPlaying());
        auto *gauge = window->infoView()->findChild<QMeter *>("gauge");
        // For each stored setting, the distance and speed units expected in the texts and the end
        // of the gauge's dial.
        struct Case
        {
            int setting;
            const char *distance, *speed;
            double dial;
        } cases[] = {{0, " km", "km/h", 260}, {1, " mi", "mph", 160}};
        for (const Case &c : cases) {
            // Stored before the window is told, so that whatever reads the setting back on the
            // notice finds the new value.
            VcConfigure().setInt("Speed", c.setting);
            window->onSpeedUnitChanged(c.setting);
            const QString row = window->tripList()->tree()->topLevelItem(0)->text(0);
            QVERIFY2(row.contains(c.distance), qPrintable(row));
            QVERIFY2(window->tripList()->summaryFull().contains(c.speed),
                     qPrintable(window->tripList()->summaryFull()));
            QCOMPARE(gauge->units(), QString(c.speed));
            QCOMPARE(gauge->maxValue(), c.dial);
            QVERIFY(window->chart()->hoverText(5).endsWith(QString(" ") + c.speed));
            // The slash in "km/h" would be taken for a folder in the file name, so it is removed:
            // units-paused-kmh.
            shot(window, QString("units-paused-%1").arg(c.speed).replace('/', ""));
        }
    }

    void trip_playsClipAfterClip_withItsRoute()
    {
        window->addFolder(card);
        QVERIFY(scanned(3));
        const Trip trip = window->tripList()->trip(0);
        window->session()->play(0, 1);
        QCOMPARE(window->filePath(), trip.moments.at(1).lead().path);
        QVERIFY(window->player()->isPlaying());
        // Ten fixes per clip, the second clip's part marked.
        QCOMPARE(window->session()->route().samples.size(), 30);
        // The map gets the route of all three clips, 3 x 10 fixes, although only the second is
        // playing.
        QCOMPARE(window->mapWidget()->script().sampleCount, 30);
        // The first clip's ten fixes come before it, so its part begins at index 10; the third
        // clip's begins at 20.
        QCOMPARE(window->session()->partFirst(), 10);
        QCOMPARE(window->session()->partCount(), 10);
        // The first start's unit is miles.
        QVERIFY2(window->tripList()->summary()->text().contains(" mi\nmax "),
                 qPrintable(window->tripList()->summary()->text()));
        QCOMPARE(window->tripList()->tree()->currentItem(),
                 window->tripList()->tree()->topLevelItem(0)->child(1));

        // At its end the next clip plays without a stop in between.
        QVERIFY(QTest::qWaitFor(
            [&] { return window->filePath() == trip.moments.at(2).lead().path; }, 20000));
        QVERIFY(window->player()->isPlaying());
        // Only the marked part moves on; the route on the map keeps its 30 fixes.
        QCOMPARE(window->session()->partFirst(), 20);
        QCOMPARE(window->mapWidget()->script().sampleCount, 30);
        // After the trip's last clip, the next trip.
        const Trip second = window->tripList()->trip(1);
        QVERIFY(QTest::qWaitFor(
            [&] { return window->filePath() == second.moments.at(0).lead().path; }, 20000));
        QCOMPARE(window->session()->playingTrip(), 1);
        QVERIFY(window->player()->isPlaying());

        QCOMPARE(window->mapWidget()->script().sampleCount, 30);
        // The moment's rear, a second late, plays beside it in step with the front.
        QVERIFY(QTest::qWaitFor([&] { return window->cameras()->stream(); }, 5000));
        // Waits until some pictures have been shown, so that the worst lead below is taken from
        // real playing. The wait before it makes sure there is a stream to ask.
        QVERIFY(
            QTest::qWaitFor([&] { return window->cameras()->stream()->stats().shown > 5; }, 5000));
        QVERIFY(window->cameras()->stream()->stats().worstLead <= 0.002);
        // Any other recording leaves the trip.
        window->openVideo(card + "/Parking/PA20240315-150000-000007F.MP4");
        // The file opened lies on the same card, but opening it by its path still counts as
        // leaving the trip.
        QVERIFY(!window->session()->isPlayingTrip());
    }

    // Key v and the button go through the layouts; a click on the small picture swaps.
    void layouts_switchAndSwap()
    {
        window->addFolder(card);
        QVERIFY(scanned(3));
        window->session()->play(0, 0);
        SecondCamera *cameras = window->cameras();
        // Opened off the GUI thread, placed once open.
        QVERIFY(QTest::qWaitFor([&] { return cameras->stream(); }, 5000));
        QCOMPARE(cameras->layout(), CameraLayout::PictureInPicture);
        QVERIFY(cameras->button()->isVisible());
        // The clip's track arrives from its background read and brings the chart strip, which
        // shortens the picture area; the placement follows that resize.
        QTRY_VERIFY(!window->trackReader()->isReading());
        QTest::qWait(50); // the queued placement
        VcVideoView *main = window->videoView()->videoView();
        const QRect area = window->videoView()->rect();
        QCOMPARE(main->geometry(), area);
        // The small view in the bottom right quarter's corner, in its picture's shape.
        const QRect quarter(area.width() - area.width() / 2 - 8,
                            area.height() - area.height() / 2 - 8, area.width() / 2,
                            area.height() / 2);
        // The picture's size is empty until one has arrived, so it is tested first; the shape and
        // place mean something only after that. The quarter stands 8 pixels off the right and
        // bottom edges: in an area of 980 x 480 it begins at 482, 232 and measures 490 x 240.
        QTRY_VERIFY(!cameras->view()->pictureSize().isEmpty() &&
                    quarter.contains(cameras->view()->geometry()) &&
                    cameras->view()->geometry().bottomRight() == quarter.bottomRight());
        const QSize picture = cameras->view()->pictureSize();
        const QRect small = cameras->view()->geometry();
        // Compares the two shapes by cross-multiplying, which avoids division, and allows for one
        // pixel of rounding. A 1920 x 1080 picture shown at 427 x 240 gives 461160 - 460800 = 360,
        // well within 1920.
        QVERIFY(std::abs(small.width() * picture.height() - small.height() * picture.width()) <=
                std::max(picture.width(), picture.height()));
        QVERIFY(cameras->view()->isVisible());

        // A click swaps the pictures and a second one swaps them back, so the layout checks below
        // start from the normal order.
        QTest::mouseClick(cameras->view(), Qt::LeftButton);
        QVERIFY(cameras->isSwapped());
        QTest::mouseClick(cameras->view(), Qt::LeftButton);
        QVERIFY(!cameras->isSwapped());

        QTest::keyClick(window, Qt::Key_V);
        QCOMPARE(cameras->layout(), CameraLayout::SideBySide);
        QCOMPARE(main->geometry(), QRect(0, 0, area.width() / 2, area.height()));
        // The right half takes what is left after the division, so with an odd width it gets the
        // extra pixel and no gap remains.
        QCOMPARE(cameras->view()->geometry(),
                 QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height()));

        QTest::keyClick(window, Qt::Key_V);
        QCOMPARE(cameras->layout(), CameraLayout::FrontOnly);
        QVERIFY(!cameras->view()->isVisible());
        // Front only ends the second stream and doesn't just hide its view.
        QVERIFY(!cameras->stream());
        QCOMPARE(main->geometry(), area);

        // The third step wraps round to the first layout, and the stream has to be opened again,
        // hence the wait.
        cameras->button()->click();
        QCOMPARE(cameras->layout(), CameraLayout::PictureInPicture);
        QVERIFY(QTest::qWaitFor([&] { return cameras->stream(); }, 5000));

        // A moment without its rear: front only, no button.
        window->session()->play(1, 1);
        // Checked without waiting: the earlier moment's stream must be gone by the time play()
        // returns.
        QVERIFY(!cameras->stream());
        QVERIFY(!cameras->view()->isVisible());
        QVERIFY(!cameras->button()->isVisible());
    }

    // A moment of front, rear and interior: both others play beside the front, each in its
    // own corner.
    void threeCameraMoment_showsEveryOtherCamera()
    {
        const QString three = cardfixtures::threeCameraCard();
        QVERIFY(!three.isEmpty());
        window->addFolder(three);
        QVERIFY(scanned(1));
        window->session()->play(0, 0);
        QCOMPARE(window->filePath(), three + "/2024_0315_142530_0001F.MP4");
        const QVector<OtherCamera> others = window->session()->otherCameras();
        // The front is the lead and isn't in this list; the rear comes before the interior, and
        // the streams and views below are asked for by index.
        QCOMPARE(others.size(), 2);
        QCOMPARE(others[0].path, three + "/2024_0315_142530_0001R.MP4");
        QCOMPARE(others[0].camera, Camera::Rear);
        QCOMPARE(others[1].path, three + "/2024_0315_142530_0001I.MP4");
        QCOMPARE(others[1].camera, Camera::Interior);
        QCOMPARE(others[1].startOffset, 0.0);
        SecondCamera *cameras = window->cameras();
        // Both streams must exist before the next wait reads their figures by index.
        QVERIFY(QTest::qWaitFor([&] { return cameras->streamCount() == 2; }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return cameras->stream(0)->stats().shown > 5 &&
                       cameras->stream(1)->stats().shown > 5;
            },
            5000));
        QVERIFY(cameras->view(0)->isVisible());
        QVERIFY(cameras->view(1)->isVisible());
        // An empty intersection means that neither small picture covers any part of the other.
        QVERIFY(cameras->view(0)->geometry().intersected(cameras->view(1)->geometry()).isEmpty());
    }
};

DASHCAM_TEST_MAIN(TestTripWindow)
#include "tst_tripwindow.moc"
