// test-labels: webengine
// test-timeout: 240
// A trip's next clip opened ahead in the window: near each clip's end the clip that follows (the
// next trip's first after the last) is prepared and taken over at the change; another recording,
// the stop button and the window's end drop it.
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "config/VcFileUtils.h"
#include "fixtures/CardFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "settings/VcLanguage.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"

#include <QDir>
#include <QPushButton>

class TestTripNextClip : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;
    QString card;

    bool scanned()
    {
        window->addFolder(card);
        return QTest::qWaitFor(
            [&] { return !window->trips()->isScanning() && window->tripList()->tripCount() == 3; },
            60000);
    }
    QString prepared() const { return QString::fromStdString(window->player()->preparedPath()); }
    // Playback moves to where the clip playing is about to end.
    void nearTheEnd()
    {
        VcFFPlayer *player = window->player();
        QTRY_VERIFY(player->duration() > 0);
        player->seek(player->duration() - 2.0);
    }

private slots:
    void initTestCase()
    {
        card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
    }
    void init()
    {
        fixtures::freshWindowSettings();
        window = new MainWindow;
        // The engine plays faster than real time; the window follows its notices.
        window->player()->setClock(std::make_shared<SimulatedClock>(4));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(scanned());
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void trip_playsThroughOnClipsOpenedAhead()
    {
        const Trip first = window->tripList()->trip(0);
        const Trip second = window->tripList()->trip(1);
        window->session()->play(0, 0);
        QVERIFY(window->player()->isPlaying());
        // Not at the start: a second decoder is held only for the last seconds.
        QTest::qWait(300);
        QVERIFY(prepared().isEmpty());
        // Each clip's follower, then the next trip's first after the trip's last.
        const QStringList order{first.moments.at(1).lead().path, first.moments.at(2).lead().path,
                                second.moments.at(0).lead().path};
        for (int i = 0; i < order.size(); ++i) {
            nearTheEnd();
            QTRY_COMPARE_WITH_TIMEOUT(prepared(), order.at(i), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(window->filePath(), order.at(i), 10000);
            QCOMPARE(window->player()->preparedTaken(), i + 1);
            QVERIFY(window->player()->isPlaying());
        }
        QCOMPARE(window->session()->playingTrip(), 1);
        QCOMPARE(window->player()->preparedDropped(), 0);
        // The clip taken over plays on from its start to its end like any other.
        QTRY_VERIFY_WITH_TIMEOUT(window->player()->videoTime() > 1.0, 10000);
    }

    // Another recording leaves the trip: the clip prepared for it goes, and is not taken.
    void otherRecording_dropsTheClipPrepared()
    {
        window->session()->play(0, 0);
        nearTheEnd();
        QTRY_VERIFY_WITH_TIMEOUT(!prepared().isEmpty(), 10000);
        window->openVideo(card + "/Parking/PA20240315-150000-000007F.MP4");
        QVERIFY(!window->session()->isPlayingTrip());
        QVERIFY(prepared().isEmpty());
        QCOMPARE(window->player()->preparedDropped(), 1);
        QCOMPARE(window->player()->preparedTaken(), 0);
        QVERIFY(window->player()->isPlaying());
    }

    void stopButton_dropsTheClipPrepared()
    {
        window->session()->play(0, 1);
        nearTheEnd();
        QTRY_VERIFY_WITH_TIMEOUT(!prepared().isEmpty(), 10000);
        window->findChild<QPushButton *>("stopButton")->click();
        QVERIFY(prepared().isEmpty());
        QCOMPARE(window->player()->preparedDropped(), 1);
        QVERIFY(!window->player()->isOpened());
        // Played again, the clip prepares its follower once more.
        window->findChild<QPushButton *>("playButton")->click();
        QVERIFY(window->player()->isPlaying());
        nearTheEnd();
        QTRY_COMPARE_WITH_TIMEOUT(prepared(), window->tripList()->trip(0).moments.at(2).lead().path,
                                  10000);
    }

    // Closed while a clip is being prepared (its worker is joined, nothing is left: the
    // sanitizer run checks).
    void windowClosed_whilePreparing()
    {
        window->session()->play(0, 0);
        nearTheEnd();
        QTRY_VERIFY_WITH_TIMEOUT(!prepared().isEmpty(), 10000);
        delete window;
        window = nullptr;
    }
};

DASHCAM_TEST_MAIN(TestTripNextClip)
#include "tst_tripnextclip.moc"
