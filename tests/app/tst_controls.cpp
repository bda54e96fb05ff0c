// test-labels: webengine
// test-timeout: 300
// The window's keys and what they do to the engine, the note overlay, the stored volume, the
// title, the open dialog's folder, and the recordings named on the command line.
#include "app/MainWindow.h"
#include "app/StartupFiles.h"
#include "app/initConfiguration.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "fixtures/Fixtures.h"
#include "fixtures/PlayerFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "library/VcListWidget.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "settings/VcLanguage.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <cmath>

namespace {

// 12 s of 30 fps H.264 with sound and a keyframe a second.
QString clip(const QString &name)
{
    fixtures::Recording recording;
    recording.seconds = 12;
    recording.extraArgs = QStringList{"-g", "30"};
    return fixtures::cachedRecording(name + ".mp4", recording);
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;

    VcFFPlayer *player() { return window->player(); }
    NoticeOverlay *overlay() { return window->noticeOverlay(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Aimed at a child, as when a button or the playlist holds the focus.
        QTest::keyClick(window->listWidget(), Qt::Key(key), modifiers);
    }
    bool playedTo(double seconds)
    {
        return QTest::qWaitFor([&] { return player()->videoTime() >= seconds; }, 10000);
    }
    void openPaused(const QString &path, double at)
    {
        window->openVideo(path);
        QVERIFY(player()->isOpened());
        QVERIFY(playedTo(at));
        press(Qt::Key_Space);
        QVERIFY(!player()->isPlaying());
    }
    // With DASHCAM_SHOTS set, the window as it looks now goes there as <name>.png, for a
    // person to look at.
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("DASHCAM_SHOTS");
        if (!folder.isEmpty())
            window->grab().save(folder + "/" + name + ".png");
    }
    void newWindow()
    {
        delete window;
        window = new MainWindow;
        // The engine plays faster than real time; the window follows its notices.
        window->player()->setClock(std::make_shared<SimulatedClock>(4));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!clip("a").isEmpty());
        QVERIFY(!clip("b").isEmpty());
    }
    void init()
    {
        fixtures::freshWindowSettings();
        newWindow();
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void overlay_noteFades_errorAndStatusStay()
    {
        NoticeOverlay *o = overlay();
        QCOMPARE(o->geometry(), window->videoView()->rect());
        QVERIFY(o->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!o->isVisible());

        o->showError("The recording cannot be read");
        o->setStatus("00:01 / 00:12   2×");
        o->showNote("Speed 2×");
        QVERIFY(o->isVisible());
        QCOMPARE(o->noteText(), QString("Speed 2×"));
        QTRY_VERIFY_WITH_TIMEOUT(o->noteText().isEmpty(), 5000);
        QCOMPARE(o->errorText(), QString("The recording cannot be read"));
        QCOMPARE(o->statusText(), QString("00:01 / 00:12   2×"));
        QVERIFY(o->isVisible());

        o->clear();
        QVERIFY(o->errorText().isEmpty());
        QVERIFY(o->isVisible()); // the status line
        o->setStatus(QString());
        QVERIFY(!o->isVisible());

        // A second note restarts the showing; the overlay follows the video area.
        o->showNote("one");
        o->showNote("two");
        QCOMPARE(o->noteText(), QString("two"));
        window->showFullScreen();
        QTRY_VERIFY(window->isFullScreen());
        QTRY_COMPARE(o->geometry(), window->videoView()->rect());
        window->showNormal();
    }

    void overlay_isDrawnOverThePlayingPicture()
    {
        window->openVideo(clip("a"));
        QVERIFY(playedTo(0.3));
        // The picture's native window covers the widgets: the notes must be in what it draws.
        auto brightness = [&](const QRect &box) {
            const QImage image = window->videoView()->videoView()->grabFramebuffer();
            qint64 sum = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    sum += qGray(image.pixel(x, y));
            return sum;
        };
        const QRect noteArea(16, 16, 140, 40); // over the black band left of the picture
        const qint64 without = brightness(noteArea);
        // On the screen itself the picture keeps its colours (the bars) under a note.
        auto colourfulOnScreen = [&] {
            const QPoint centre =
                window->videoView()->mapToGlobal(window->videoView()->rect().center());
            const QImage shot = QGuiApplication::primaryScreen()
                                    ->grabWindow(0, centre.x() - 100, centre.y() - 50, 200, 100)
                                    .toImage();
            int colourful = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    colourful += shot.pixelColor(x, y).saturation() > 100 ? 1 : 0;
            return colourful > shot.width() * shot.height() / 2;
        };
        // The screen lags the engine under load: wait for what is shown, not a fixed time.
        QTRY_VERIFY_WITH_TIMEOUT(colourfulOnScreen(), 5000);
        overlay()->showNote("Speed 2×");
        QTRY_VERIFY(brightness(noteArea) > without + 5000);
        QTest::qWait(200); // a few pictures drawn with the note
        QTRY_VERIFY_WITH_TIMEOUT(colourfulOnScreen(), 700);
        QTRY_VERIFY_WITH_TIMEOUT(brightness(noteArea) < without + 500, 5000);
        // A note while the status line already shows, and a status line that changes.
        const QRect statusArea(window->videoView()->width() - 200,
                               window->videoView()->height() - 56, 180, 40);
        const qint64 plain = brightness(statusArea);
        overlay()->setStatus("00:01 / 00:12   2×");
        QTRY_VERIFY(brightness(statusArea) != plain);
        const qint64 first = brightness(statusArea);
        overlay()->setStatus("00:09 / 00:12   4×");
        QTRY_VERIFY(brightness(statusArea) != first);
        overlay()->showNote("Muted");
        QTRY_VERIFY(brightness(noteArea) > without + 3000);
    }

    void speedKeys_stepThroughTheTable_andShowIt()
    {
        QCOMPARE(window->playbackSpeed(), 1.0);
        const double up[] = {1.5, 2, 4, 4};
        for (double expected : up) {
            press(Qt::Key_BracketRight);
            QCOMPARE(window->playbackSpeed(), expected);
            QCOMPARE(player()->speed(), expected);
        }
        QCOMPARE(overlay()->noteText(), QString("Speed 4×"));
        const double down[] = {2, 1.5, 1, 0.5, 0.25, 0.25};
        for (double expected : down) {
            press(Qt::Key_BracketLeft);
            QCOMPARE(window->playbackSpeed(), expected);
        }
        press(Qt::Key_Backspace);
        QCOMPARE(window->playbackSpeed(), 1.0);

        // While not 1×, the speed stands beside the time; a new recording keeps the speed, and
        // the pictures follow it.
        press(Qt::Key_BracketRight);
        window->openVideo(clip("a"));
        QCOMPARE(player()->speed(), 1.5);
        QVERIFY(playedTo(0.5));
        QTRY_VERIFY(overlay()->statusText().endsWith("1.5×"));
        QVERIFY(overlay()->statusText().contains(" / 00:12"));
        press(Qt::Key_BracketRight);
        QCOMPARE(player()->speed(), 2.0);
        QTRY_VERIFY(overlay()->statusText().endsWith(" 2×"));
        shot("speed-2");
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_BracketLeft);
        QCOMPARE(player()->speed(), 0.25);
        QTRY_VERIFY(overlay()->statusText().endsWith("0.25×"));
        QVERIFY(player()->isPlaying());
        shot("speed-0.25");
        press(Qt::Key_Backspace);
        QTRY_VERIFY(overlay()->statusText().isEmpty());
    }

    void volumeKeys_changeMuteAndAreRestored()
    {
        QCOMPARE(window->volumePercent(), 100);
        QVERIFY(!window->isMuted());
        press(Qt::Key_Up);
        QCOMPARE(window->volumePercent(), 100);
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Down);
        QCOMPARE(window->volumePercent(), 70);
        QCOMPARE(player()->volume(), 0.7f);
        QCOMPARE(overlay()->noteText(), QString("Volume 70 %"));
        // On the sound device of a playing recording too.
        window->openVideo(clip("a"));
        QVERIFY(playedTo(0.5));
        QVERIFY(std::fabs(player()->outputVolume() - 0.7f) < 0.01f);
        press(Qt::Key_M);
        QVERIFY(window->isMuted());
        QCOMPARE(player()->volume(), 0.0f);
        QVERIFY(player()->outputVolume() < 0.01f);
        QCOMPARE(overlay()->noteText(), QString("Muted"));
        shot("muted");
        QCOMPARE(window->volumePercent(), 70);

        // Stored, and the next start begins muted at 70 %.
        newWindow();
        QVERIFY(window->isMuted());
        QCOMPARE(window->volumePercent(), 70);
        QCOMPARE(player()->volume(), 0.0f);
        // A volume key unmutes; the bottom is 0.
        for (int i = 0; i < 9; ++i)
            press(Qt::Key_Down);
        QVERIFY(!window->isMuted());
        QCOMPARE(window->volumePercent(), 0);
        press(Qt::Key_M);
        press(Qt::Key_M);
        QVERIFY(!window->isMuted());

        // Damaged values in the store fall back into range.
        delete window;
        window = nullptr;
        {
            VcConfigure configure;
            configure.setString("Volume", "450");
            configure.setString("Muted", "x");
        }
        newWindow();
        QCOMPARE(window->volumePercent(), 100);
        QVERIFY(!window->isMuted());
    }

    void seekKeys_moveTheEngine()
    {
        openPaused(clip("a"), 1.0);
        const double start = player()->videoTime();
        press(Qt::Key_Right);
        QCOMPARE(overlay()->noteText(), QString("00:0%1 / 00:12").arg(int(start + 5)));
        press(Qt::Key_J); // no command: nothing happens
        press(Qt::Key_Space);
        QTRY_VERIFY(player()->videoTime() >= start + 5 - 0.1);
        QVERIFY(player()->videoTime() < start + 6.5);
        press(Qt::Key_Left, Qt::ShiftModifier);
        QTRY_VERIFY(player()->videoTime() < 1.5);
        press(Qt::Key_Right, Qt::ShiftModifier); // 60 s on: clamped to the end
        QCOMPARE(overlay()->noteText(), QString("00:12 / 00:12"));
        window->openVideo(clip("a"));
        QVERIFY(playedTo(3.0));
        press(Qt::Key_Home);
        QTRY_VERIFY(player()->videoTime() < 1.0);
        QVERIFY(player()->isPlaying());
    }

    void stepKeys_pauseFirst_thenOnePictureEachWay_endShowsTheLast()
    {
        window->openVideo(clip("a"));
        QVERIFY(playedTo(1.0));
        press(Qt::Key_Period); // playing: only pauses, at the picture shown
        QVERIFY(!player()->isPlaying());
        QCOMPARE(window->findChild<QPushButton *>("playButton")->text(), QString("Play"));
        QTest::qWait(100);
        const double paused = player()->videoTime();
        const double frame = 1.0 / 30;
        auto stepTo = [&](int key, double expected) {
            press(key);
            return QTest::qWaitFor(
                [&] { return std::fabs(player()->videoTime() - expected) < 1e-3; }, 5000);
        };
        QVERIFY(stepTo(Qt::Key_Period, paused + frame));
        QVERIFY(stepTo(Qt::Key_Period, paused + 2 * frame));
        QVERIFY(stepTo(Qt::Key_Comma, paused + frame));
        QVERIFY(stepTo(Qt::Key_Comma, paused));
        QVERIFY(stepTo(Qt::Key_Comma, paused - frame));
        QVERIFY(!player()->isPlaying());
        shot("stepped");

        // Seeks while paused show their picture at once, exactly at the target.
        const double at = player()->videoTime();
        QVERIFY(stepTo(Qt::Key_Right, at + 5));
        QVERIFY(!player()->isPlaying());
        QVERIFY(stepTo(Qt::Key_Home, 0));

        // End: the last picture (12 s at 30 fps: 11.967 s), paused; a step on stays.
        QVERIFY(stepTo(Qt::Key_End, 12 - frame));
        QVERIFY(!player()->isPlaying());
        QVERIFY(player()->isOpened());
        press(Qt::Key_Period);
        QTest::qWait(300);
        QVERIFY(std::fabs(player()->videoTime() - (12 - frame)) < 1e-3);
        QVERIFY(stepTo(Qt::Key_Comma, 12 - 2 * frame));
    }

    void pageKeys_openTheNeighbours_andTheTitleFollows()
    {
        window->listWidget()->addFile(clip("a"), true);
        window->listWidget()->addFile(clip("b"), true);
        QCOMPARE(window->windowTitle(), QString());
        press(Qt::Key_PageDown); // nothing open: the first recording
        QCOMPARE(window->filePath(), clip("a"));
        QCOMPARE(window->windowTitle(), QString("a.mp4 — Dashcam Player"));
        press(Qt::Key_PageUp); // already the first
        QCOMPARE(window->filePath(), clip("a"));
        press(Qt::Key_PageDown);
        QCOMPARE(window->filePath(), clip("b"));
        QVERIFY(player()->isPlaying());
        QCOMPARE(window->windowTitle(), QString("b.mp4 — Dashcam Player"));
        press(Qt::Key_PageDown); // already the last
        QCOMPARE(window->filePath(), clip("b"));
        press(Qt::Key_PageUp);
        QCOMPARE(window->filePath(), clip("a"));
    }

    void fullscreenKeys_toggle_escapeLeaves()
    {
        press(Qt::Key_F);
        QTRY_VERIFY(window->isFullScreen());
        press(Qt::Key_F);
        QTRY_VERIFY(!window->isFullScreen());
        press(Qt::Key_F11);
        QTRY_VERIFY(window->isFullScreen());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!window->isFullScreen());
        press(Qt::Key_F, Qt::ControlModifier); // not the key table's
        QTest::qWait(200);
        QVERIFY(!window->isFullScreen());
    }

    void openDialog_startsAtHomeThenInTheLastRecordingsFolder()
    {
        QString shown;
        auto look = [&] {
            QTimer::singleShot(300, this, [&] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                shown = dialog->directory().absolutePath();
                QVERIFY(dialog->width() >= 600 && dialog->height() >= 400);
                dialog->reject();
            });
            QTest::mouseClick(window->findChild<QWidget *>("openButton"), Qt::LeftButton);
        };
        // The test runs in the build folder: the dialog must not start there.
        look();
        QCOMPARE(shown, QDir::homePath());
        QVERIFY(shown != QDir::currentPath());

        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QVERIFY(QDir().mkpath(videos));
        look();
        QCOMPARE(shown, videos);

        window->openVideo(clip("a"));
        look();
        QCOMPARE(shown, QFileInfo(clip("a")).absolutePath());
        newWindow(); // stored
        look();
        QCOMPARE(shown, QFileInfo(clip("a")).absolutePath());
        QDir(videos).removeRecursively();
    }

    void startupFiles_fileFolderMissingAndBroken()
    {
        const QString folder = fixtures::tempPath("card");
        const QString empty = fixtures::tempPath("empty");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(empty));
        for (const char *name : {"2", "1"}) {
            QFile::remove(folder + "/" + QString(name) + ".MP4");
            QVERIFY(QFile::copy(clip("a"), folder + "/" + QString(name) + ".MP4"));
        }
        const QString broken = fixtures::standard(fixtures::Standard::NotMedia);
        const QString missing = fixtures::tempPath("missing.mp4");
        // A camera card: every clip in a sub-folder, and a folder beside it with only text.
        const QString subCard = fixtures::tempPath("subcard");
        QVERIFY(QDir().mkpath(subCard + "/DCIM/Normal") && QDir().mkpath(empty + "/notes"));
        QFile::remove(subCard + "/DCIM/Normal/2024_0315_142530_0001F.MP4");
        QVERIFY(QFile::copy(clip("a"), subCard + "/DCIM/Normal/2024_0315_142530_0001F.MP4"));
        QVERIFY(fixtures::writeFile(empty + "/notes/read.txt", "no clip"));

        const StartupFiles files =
            collectStartupFiles({missing, clip("b"), folder, broken, empty, subCard});
        QCOMPARE(files.recordings, QStringList({clip("b"), folder + "/1.MP4", folder + "/2.MP4"}));
        QCOMPARE(files.playlist, QStringList({clip("b"), folder}));
        QCOMPARE(files.cards, QStringList({folder, subCard}));
        QCOMPARE(files.problems.size(), 3);
        QVERIFY(files.problems[0].startsWith(missing + ": no such file"));
        QVERIFY2(files.problems[1].startsWith(broken + ": Invalid data"),
                 qPrintable(files.problems[1]));
        QCOMPARE(files.problems[2], empty + ": no recordings in this folder");

        // The folder first: its first recording plays, the file given later joins the list.
        const QStringList problems = openStartupFiles(*window, {folder, missing, clip("b")});
        QCOMPARE(problems.size(), 1);
        QCOMPARE(window->filePath(), folder + "/1.MP4");
        QVERIFY(player()->isPlaying());
        QCOMPARE(window->listWidget()->listWidget()->count(), 3);

        // The card of sub-folders alone: no problem line, its trips are scanned and the first
        // one plays.
        newWindow();
        QVERIFY(openStartupFiles(*window, {subCard}).isEmpty());
        QVERIFY(!window->tripList()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(window->session()->isPlayingTrip(), 20000);
        QCOMPARE(window->filePath(), subCard + "/DCIM/Normal/2024_0315_142530_0001F.MP4");
        QVERIFY(player()->isPlaying());
        QTest::qWait(1500);

        // Nothing usable: the window stays idle and says why, over the picture.
        newWindow();
        QCOMPARE(openStartupFiles(*window, {missing, broken}).size(), 2);
        QVERIFY(!player()->isOpened());
        QVERIFY(window->filePath().isEmpty());
        const QString said = overlay()->errorText();
        QVERIFY2(said.contains(missing + ": no such file") &&
                     said.contains(broken + ": Invalid data"),
                 qPrintable(said));
        shot("startup-problems-in-window");
    }
};

DASHCAM_TEST_MAIN(TestControls)
#include "tst_controls.moc"
