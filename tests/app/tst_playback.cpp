// test-labels: webengine
// test-timeout: 240
// The assembled window: panels and engine in place, the playback commands and their button
// states, openVideo with generated recordings, automatic advance through the playlist,
// screenshots, dropped files, and the settings reports.
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "config/VcConfigure.h"
#include "config/VcFileUtils.h"
#include "dashboard/VcMapWidget.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "library/VcListWidget.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "settings/VcLanguage.h"
#include "settings/VcSettingDialog.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWebEngineView>
#include <sys/stat.h>

namespace {

// Stands in for the system file browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Filled by the slot below and emptied in init, so a test sees just the addresses opened
    // during its own run.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "open" given in initTestCase, so it must stay a slot
    // taking one QUrl.
    void open(const QUrl &url) { opened << url; }
};

// A short recording with a GPS fix per second; made once per name.
QString drive(const QString &name, int seconds)
{
    // Callers must keep one length per name, here "a" and "b" with 2 seconds and "long" with 8,
    // because a name is generated only once. Tests compare the length with sampleCount.
    return fixtures::gpsRecording(name + ".mp4", fixtures::rmcCues(fixtures::drive(seconds)));
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init, one test and cleanup for each test
// or data row. Every test therefore starts with a new window and first-start settings, while the
// recordings and the URL handler serve the whole run.
class TestPlayback : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;
    // A member rather than a local, because the handler registered in initTestCase keeps pointing
    // at it until cleanupTestCase.
    UrlCatcher urls;

    // Looks the button up by object name. The result is null for an unknown name and the helpers
    // below use it unchecked, so renaming a button in the window means renaming it here.
    QPushButton *button(const char *name) { return window->findChild<QPushButton *>(name); }
    // This is the translated caption. Comparing it with "Play" or "Pause" holds only while English
    // is loaded.
    QString playCaption() { return button("playButton")->text(); }
    bool playEnabled() { return button("playButton")->isEnabled(); }
    bool stopEnabled() { return button("stopButton")->isEnabled(); }
    // Takes the first QLabel found under the video view, so a label added ahead of the logo would
    // change what is tested. isVisible also needs the window itself to be shown, which init takes
    // care of.
    bool logoShown() { return window->videoView()->findChild<QLabel *>()->isVisible(); }
    QString currentTimeText()
    {
        return window->infoView()->findChild<QLabel *>("currentLabel")->text();
    }

    // Playing state: "Pause", both buttons enabled, the engine running.
    void verifyPlaying()
    {
        // A failed check here returns from this helper only. The test is marked as failed, but its
        // next lines still run.
        QCOMPARE(playCaption(), QString("Pause"));
        QVERIFY(playEnabled());
        QVERIFY(stopEnabled());
        QVERIFY(window->player()->isOpened());
        QVERIFY(window->player()->isPlaying());
    }
    // After a failed open Play stays disabled: it would only fail again.
    void verifyStopped(bool playable = true)
    {
        QCOMPARE(playCaption(), QString("Play"));
        QCOMPARE(playEnabled(), playable);
        QVERIFY(!stopEnabled());
        QVERIFY(!window->player()->isOpened());
        QVERIFY(logoShown());
    }
    // Waits until the engine has shown pictures up to `seconds`.
    bool playedTo(double seconds)
    {
        // Runs the event loop while polling, so the engine's notices keep arriving. Returns false
        // after 10 seconds instead of hanging.
        return QTest::qWaitFor([&] { return window->player()->videoTime() >= seconds; }, 10000);
    }
    // The search covers nested children too, so actions owned by an inner list or menu are found
    // as well.
    static QStringList actionTexts(QWidget *widget)
    {
        QStringList texts;
        for (const QAction *action : widget->findChildren<QAction *>())
            texts << action->text();
        return texts;
    }
    // Sends the release without a press. A QPushButton clicks itself on Space only when it was
    // pressed first, so the Stop button does not react and a toggle seen afterwards comes from the
    // window's own key handling.
    void releaseSpace()
    {
        // Aimed at a child, as when a button holds the focus.
        QTest::keyRelease(button("stopButton"), Qt::Key_Space);
    }

private slots:
    void initTestCase()
    {
        // Language files come from the source tree, so the tests do not depend on an installed
        // copy.
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        QDesktopServices::setUrlHandler("file", &urls, "open");
        // Generating the recordings here keeps that time out of the tests' own waits. If one
        // cannot be made, initTestCase fails and Qt Test skips every test.
        QVERIFY(!drive("a", 2).isEmpty());
        QVERIFY(!drive("b", 2).isEmpty());
        QVERIFY(!drive("long", 8).isEmpty());
    }
    // Unregistered before this object, and urls with it, is destroyed.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init()
    {
        // The old settings must go before initConfiguration runs, or values stored by the previous
        // test, such as Map 1, could survive into this one.
        QFile::remove(VcFileUtils::configureFolder() + "/configure.ini");
        // Tests count playlist entries from zero, so no saved list may carry over.
        QDir(VcFileUtils::playlistFolder()).removeRecursively();
        // The program's first start: defaults written, English loaded.
        initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
        // Done again for each test, since a test that stops half way may leave German loaded, and
        // the captions are compared with English text.
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        // The catcher outlives the window, so addresses from the previous test have to be dropped
        // by hand.
        urls.opened.clear();
        // Created after the configuration and language are in place, because the construction test
        // expects the window to start from the stored defaults.
        window = new MainWindow;
        // The engine plays faster than real time; the window follows its notices.
        window->player()->setClock(std::make_shared<SimulatedClock>(4));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        // Cleanup runs after a failed test as well, so the next init never meets an old window.
        delete window;
        window = nullptr;
    }

    void construction_panelsFirstThenButtons_andTheirPlaces()
    {
        // Qt lists children in the order they were added, unless they are raised or lowered, and
        // stacks sibling widgets the same way. A change of creation order therefore shows up here.
        const QObjectList children = window->children();
        QStringList order;
        // Layouts, actions and other plain objects are skipped, leaving only widgets, named by
        // their most derived class that has Q_OBJECT.
        for (QObject *child : children) {
            if (child->isWidgetType())
                order << child->metaObject()->className();
        }
        // Eleven entries are four panels and seven buttons. Widgets created after them are not
        // compared.
        QCOMPARE(order.mid(0, 11),
                 QStringList({"LxVideoView", "VideoInfoView", "VcMapWidget", "VcVideoListWidget",
                              "QPushButton", "QPushButton", "QPushButton", "QPushButton",
                              "QPushButton", "QPushButton", "QPushButton"}));
        // The rectangles tile the window: 980 + 300 gives the width 1280, 480 + 200 on the left
        // and 340 + 340 on the right both end at 680, and the 40 pixel button row reaches 720.
        QCOMPARE(window->size(), QSize(1280, 720));
        QCOMPARE(window->videoView()->geometry(), QRect(0, 0, 980, 480));
        QCOMPARE(window->infoView()->geometry(), QRect(0, 480, 980, 200));
        QCOMPARE(window->mapWidget()->geometry(), QRect(980, 0, 300, 340));
        QCOMPARE(window->listWidget()->geometry(), QRect(980, 340, 300, 340));
        QCOMPARE(button("settingsButton")->geometry(), QRect(980, 680, 300, 40));

        // The first start's defaults: the Google page with correction on.
        QCOMPARE(window->mapWidget()->script().mapType, 2);
        QCOMPARE(window->mapWidget()->script().correction, 1);
        QVERIFY(window->mapWidget()->currentView() == window->mapWidget()->googleView());

        QCOMPARE(playCaption(), QString("Play"));
        QVERIFY(!playEnabled());
        // Stop is enabled in a new window, unlike after playback, so verifyStopped does not fit
        // here.
        QVERIFY(stopEnabled());
        QVERIFY(logoShown());
        // The picture is a native window drawn above the logo: hidden while nothing plays.
        QVERIFY(!window->videoView()->findChild<VcVideoView *>()->isVisible());
        QVERIFY(qobject_cast<QObject *>(window)->inherits("QMainWindow"));
        // The window has more than one base class, and the delegate part may lie at another
        // address than the window. The cast therefore goes through VcSettingDelegate before void,
        // so that both sides name the same subobject.
        QCOMPARE(window->qt_metacast("VcSettingDelegate"),
                 static_cast<void *>(static_cast<VcSettingDelegate *>(window)));

        // The window system applies the change later, hence the polling. In full screen the video
        // takes the whole window and the panels shrink to empty rectangles.
        window->showFullScreen();
        QTRY_VERIFY(window->isFullScreen());
        QCOMPARE(window->videoView()->geometry(), QRect(QPoint(0, 0), window->size()));
        for (QWidget *panel : {static_cast<QWidget *>(window->infoView()),
                               static_cast<QWidget *>(window->mapWidget()),
                               static_cast<QWidget *>(window->listWidget())})
            QCOMPARE(panel->geometry(), QRect(0, 0, 0, 0));
        window->showNormal();
        // The old geometry returns only once the resize has arrived, so this is polled too.
        QTRY_COMPARE(window->mapWidget()->geometry(), QRect(980, 0, 300, 340));
    }

    void openVideo_playsWithTrack_andPlayPauseStop()
    {
        const QString path = drive("long", 8);
        window->openVideo(path);
        verifyPlaying();
        QCOMPARE(window->filePath(), path);
        QVERIFY(!logoShown());
        // The track is read in the background and arrives after the picture has started.
        QTRY_COMPARE(window->mapWidget()->script().sampleCount, 8);
        QVERIFY(playedTo(1.0));
        // The label changes through the window's handling of position notices, which may lag
        // behind the engine's videoTime.
        QTRY_VERIFY(currentTimeText() != "00:00");

        QTest::mouseClick(button("playButton"), Qt::LeftButton);
        QCOMPARE(playCaption(), QString("Play"));
        QVERIFY(!window->player()->isPlaying());
        // Pause keeps the file open, and this is what separates it from Stop, where isOpened
        // becomes false.
        QVERIFY(window->player()->isOpened());
        QTest::mouseClick(button("playButton"), Qt::LeftButton);
        verifyPlaying();

        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        verifyStopped();
        QCOMPARE(currentTimeText(), QString("00:00"));
        // The path outlives Stop, so the Play button still has something to open.
        QCOMPARE(window->filePath(), path);

        // Play after stop: the same recording again from its start.
        QTest::mouseClick(button("playButton"), Qt::LeftButton);
        verifyPlaying();
        // Checked without waiting, as the engine is running and would soon pass one second even
        // after a proper restart.
        QVERIFY(window->player()->videoTime() < 1.0);
    }

    // Each row gives a path and the first words of the notice expected for it.
    void openVideo_failure_leavesStopped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not media")
            << fixtures::standard(fixtures::Standard::NotMedia) << "Cannot be read";
        QTest::newRow("empty file")
            << fixtures::standard(fixtures::Standard::ZeroBytes) << "Cannot be read";
        QTest::newRow("missing") << fixtures::tempPath("missing.mp4") << "File not found";
        // A null path has no file name, so the full notice is "File not found: " with nothing
        // after the space.
        QTest::newRow("no path") << QString() << "File not found";
        const QString pipe = fixtures::tempPath("pipe.mp4");
        // mkfifo fails when the path already exists, as it may after an earlier run. Nothing ever
        // writes to this pipe, so an ordinary blocking open for reading would never return, and
        // the window has to turn it down before that.
        QFile::remove(pipe);
        ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
        QTest::newRow("named pipe") << pipe << "Not a regular file";
    }
    // The window says why, over the picture area, and offers no Play that would only fail.
    void openVideo_failure_leavesStopped()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        window->openVideo(path);
        QCOMPARE(playCaption(), QString("Play"));
        QVERIFY(!playEnabled());
        QVERIFY(!stopEnabled());
        QVERIFY(!window->player()->isOpened());
        QVERIFY(logoShown());
        // A failed open leaves no route on the map.
        QCOMPARE(window->mapWidget()->script().sampleCount, 0);
        const QString said = window->noticeOverlay()->errorText();
        // For the missing file this gives "File not found: missing.mp4". For unreadable files the
        // reader's own words follow in brackets. The space and two brackets take three characters,
        // so a size more than five above the head's means at least three characters of
        // explanation.
        const QString head = QString("%1: %2").arg(reason, QFileInfo(path).fileName());
        // What the reader could not take says so in its own words too.
        if (reason == "Cannot be read")
            QVERIFY2(said.startsWith(head + " (") && said.endsWith(")") &&
                         said.size() > head.size() + 5,
                     qPrintable(said));
        else
            QCOMPARE(said, head);
        // A recording that opens takes the notice away.
        window->openVideo(drive("a", 2));
        verifyPlaying();
        QVERIFY(window->noticeOverlay()->errorText().isEmpty());
    }

    void stop_withNothingLoaded_keepsPlayDisabled()
    {
        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        QCOMPARE(playCaption(), QString("Play"));
        QVERIFY(!playEnabled());
        // Stop on an empty window changes nothing, not even its own enabled state.
        QVERIFY(stopEnabled());
    }

    void space_togglesPause_onlyWithAnOpenedFile()
    {
        releaseSpace();
        QVERIFY(!playEnabled());

        window->openVideo(drive("long", 8));
        verifyPlaying();
        releaseSpace();
        QCOMPARE(playCaption(), QString("Play"));
        QVERIFY(!window->player()->isPlaying());
        releaseSpace();
        verifyPlaying();

        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        // Space does not restart a recording that was ended with Stop. After a recording has run
        // out by itself it does, as endOfFile_outsideThePlaylist checks.
        releaseSpace();
        verifyStopped();
    }

    void timeUpdates_reachPanelsOncePerSecond()
    {
        window->openVideo(drive("long", 8));
        QTest::mouseClick(button("playButton"), Qt::LeftButton); // paused: no more notices
        // Lets notices sent before the pause be delivered, so they cannot overwrite the positions
        // fed in by hand below.
        QTest::qWait(100);
        // Positions are cut to whole seconds, not rounded: 10.2 and 10.6 both show 00:10, and 11.0
        // is the first to show 00:11.
        window->_onPositionChanged(10.2, 20);
        QCOMPARE(currentTimeText(), QString("00:10"));
        window->_onPositionChanged(10.6, 20);
        QCOMPARE(currentTimeText(), QString("00:10"));
        window->_onPositionChanged(11.0, 20);
        QCOMPARE(currentTimeText(), QString("00:11"));

        // A notice still queued when the engine was stopped changes nothing.
        QTest::mouseClick(button("stopButton"), Qt::LeftButton);
        window->_onPositionChanged(12.0, 20);
        QCOMPARE(currentTimeText(), QString("00:00"));
        // A late end notice must neither open another recording nor change the buttons.
        window->_onFinished();
        verifyStopped();
    }

    void seekWhilePaused_showsThePictureThereAndStaysPaused()
    {
        window->openVideo(drive("long", 8));
        QTest::mouseClick(button("playButton"), Qt::LeftButton);
        QCOMPARE(playCaption(), QString("Play"));
        // Calls the window's seek slot directly, with the target in seconds.
        window->_onVideoTimeChanged(5.0);
        QVERIFY(playedTo(5.0));
        QCOMPARE(playCaption(), QString("Play"));
        QVERIFY(!window->player()->isPlaying());
        // An engine that had started running again would move on during this pause and pass the
        // 5.2 checked next.
        QTest::qWait(300);
        QVERIFY(window->player()->videoTime() < 5.2);
    }

    void endOfFile_advancesThroughPlaylist_thenStops()
    {
        const QString a = drive("a", 2);
        const QString b = drive("b", 2);
        window->listWidget()->addFile(a, false);
        window->listWidget()->addFile(b, false);
        QCOMPARE(window->listWidget()->listWidget()->count(), 2);

        window->openVideo(a);
        verifyPlaying();
        // Opening a listed file also selects its row, and here that is the first of the two.
        QCOMPARE(window->listWidget()->listWidget()->currentRow(), 0);
        // Nothing is clicked from here on. The end of the first recording alone has to bring the
        // second path in.
        QTRY_COMPARE_WITH_TIMEOUT(window->filePath(), b, 10000);
        verifyPlaying();
        QCOMPARE(window->listWidget()->listWidget()->currentRow(), 1);
        QCOMPARE(window->mapWidget()->script().sampleCount, 2);
        // After the last entry the window stays stopped, the logo shown.
        QTRY_VERIFY_WITH_TIMEOUT(!window->player()->isOpened(), 10000);
        verifyStopped();
        // The last path is kept after the list runs out, as it is after Stop.
        QCOMPARE(window->filePath(), b);
        QCOMPARE(currentTimeText(), QString("00:00"));
    }

    void endOfFile_outsideThePlaylist_stops_thenSpaceAndSeekKeysPlayItAgain()
    {
        // The playlist is empty in this test, so there is no next entry to go on to.
        window->openVideo(drive("a", 2));
        QTRY_VERIFY_WITH_TIMEOUT(!window->player()->isOpened(), 10000);
        verifyStopped();
        // Space: again from the start.
        releaseSpace();
        verifyPlaying();
        QVERIFY(window->player()->videoTime() < 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!window->player()->isOpened(), 10000);
        // A seek key back: from the end.
        QTest::keyClick(button("stopButton"), Qt::Key_Left);
        // The key opens the file again before it returns, while the position settles later and is
        // polled.
        QVERIFY(window->player()->isOpened());
        // The recording lasts 2 seconds, so a position below 0.5 means the step back from the end
        // reached its beginning. Above zero means playback has moved on from there.
        QTRY_VERIFY(window->player()->videoTime() > 0 && window->player()->videoTime() < 0.5);
    }

    void openDialog_firstChosenFileOpens_folderJoinsPlaylist()
    {
        const QString folder = fixtures::tempPath("card");
        QVERIFY(QDir().mkpath(folder));
        // The extensions differ in letter case and kind, and all three files must be taken into
        // the list.
        const QStringList names{"2017_0512_120000.mp4", "2017_0512_120100.MP4",
                                "2017_0512_120200.mov"};
        for (const QString &name : names) {
            // QFile::copy refuses to overwrite, so a file left by an earlier run would make the
            // copy fail.
            QFile::remove(folder + "/" + name);
            QVERIFY(QFile::copy(drive("a", 2), folder + "/" + name));
        }
        QFile::remove(folder + "/notes.txt");
        QVERIFY(fixtures::writeFile(folder + "/notes.txt", "not a recording"));

        // Cancelled: nothing changes.
        QTimer::singleShot(300, this, [] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        QTest::mouseClick(button("openButton"), Qt::LeftButton);
        QVERIFY(window->filePath().isEmpty());
        QCOMPARE(window->listWidget()->listWidget()->count(), 0);

        // If the dialog never appears, the timer does nothing. This flag turns that into a clear
        // failure.
        bool sawDialog = false;
        QTimer::singleShot(300, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            sawDialog = true;
            dialog->setDirectory(folder);
            // This is the name of the input field inside Qt's own file dialog. A native system
            // dialog has no such child.
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            // Several names, each in quotes, is how Qt's dialog takes a multiple selection.
            if (edit)
                edit->setText(QString("\"%1\" \"%2\"").arg(names.at(1), names.at(2)));
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // QFileDialog's version still runs.
            static_cast<QDialog *>(dialog)->accept(); // checks the chosen names
        });
        QTest::mouseClick(button("openButton"), Qt::LeftButton);
        QVERIFY(sawDialog);
        QCOMPARE(window->filePath(), folder + "/" + names.at(1));
        verifyPlaying();
        // Three recordings from the folder, not only the two chosen. The text file is left out.
        QCOMPARE(window->listWidget()->listWidget()->count(), 3);
        // Rows follow the names, so the file from 120100 is second, at index 1.
        QCOMPARE(window->listWidget()->listWidget()->currentRow(), 1);
    }

    void playlistDoubleClick_opensFirstVideo()
    {
        VcVideoInfo info;
        VcVideoInfo::fromFile(drive("b", 2), info);
        window->_onDoubleClickVideoInfo(info);
        verifyPlaying();
        QCOMPARE(window->filePath(), drive("b", 2));
        // An entry without a file must be ignored, leaving the recording already open in place.
        VcVideoInfo empty;
        window->_onDoubleClickVideoInfo(empty);
        QCOMPARE(window->filePath(), drive("b", 2));
    }

    void screenshot_writesJpegIntoTheScreenshotFolder()
    {
        // Nothing loaded: nothing written, nothing shown.
        QTest::mouseClick(button("screenshotButton"), Qt::LeftButton);
        const QString folder = VcFileUtils::screenshotFolder();
        // A folder that does not exist also gives an empty list. init does not clear this one, so
        // another test that takes a screenshot would have to remove it.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
        QVERIFY(urls.opened.isEmpty());

        window->openVideo(drive("long", 8));
        QVERIFY(playedTo(0.5));
        QTest::mouseClick(button("playButton"), Qt::LeftButton); // paused
        // The picture may reach the view a little later than the engine reports it. A trial save,
        // outside the screenshot folder, is repeated until it succeeds, so the single click below
        // has a picture to store.
        QTRY_VERIFY(window->videoView()->videoView()->saveJpeg(fixtures::tempPath("probe.jpg")));
        QTest::mouseClick(button("screenshotButton"), Qt::LeftButton);

        const QStringList shots = QDir(folder).entryList({"*.jpg"}, QDir::Files);
        QCOMPARE(shots.size(), 1);
        // The name has 14 digits, an underscore and three more digits, for example
        // 20170512120000_007.jpg.
        QVERIFY2(QRegularExpression("^\\d{14}_\\d{3}\\.jpg$").match(shots.first()).hasMatch(),
                 qPrintable(shots.first()));
        // The reader looks at the content, so another image format under a .jpg name would fail
        // here.
        QImageReader reader(folder + "/" + shots.first());
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        // The stored picture has its own size, not the 980 by 480 of the view.
        QCOMPARE(reader.size(), QSize(160, 120));
        // Exactly one address, the folder rather than the picture, goes to the file browser.
        QCOMPARE(urls.opened, QList<QUrl>({QUrl::fromLocalFile(QDir(folder).absolutePath())}));
    }

    void drop_fileUrl_addsAndOpens()
    {
        const QString path = drive("b", 2);
        QMimeData text;
        text.setText("just some text");
        QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton,
                                Qt::NoModifier);
        // Starts as not accepted, so an accepted event later can only be the work of a handler.
        refused.setAccepted(false);
        QApplication::sendEvent(window, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path)});
        // Over the map: the web view must not take the file for a page.
        QWidget *map = window->mapWidget()->currentView()->focusProxy();
        QVERIFY(map);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(map, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(map, &drop);

        verifyPlaying();
        QCOMPARE(window->filePath(), path);
        QCOMPARE(window->listWidget()->listWidget()->count(), 1);
        // A page load would start in the background, so the web view gets time to do the wrong
        // thing before its address is checked.
        QTest::qWait(300);
        QVERIFY(!window->mapWidget()->currentView()->url().path().endsWith(".mp4"));
    }

    void drop_folderNameWithHash_opensTheFile()
    {
        // In a URL "#" begins a fragment and "%" an escape. Taking the path from the URL without
        // decoding it properly would cut it at "drive " or garble the rest.
        const QString folder = fixtures::tempPath("drive #1 100%");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/clip.mp4";
        QFile::remove(path);
        QVERIFY(QFile::copy(drive("a", 2), path));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QCOMPARE(window->filePath(), path);
        verifyPlaying();
    }

    void settings_mapAndCorrectionRedrawTheRoute_keepingThePosition()
    {
        const QString path = drive("long", 8);
        window->openVideo(path);
        // 1.5 seconds is the mark that later checks use to show that no change sent the recording
        // back to its start.
        QVERIFY(playedTo(1.5));

        // The route is drawn again, the recording going on from where it was.
        window->onMapChanged(1);
        QCOMPARE(window->mapWidget()->script().mapType, 1);
        QVERIFY(window->mapWidget()->currentView() == window->mapWidget()->baiduView());
        verifyPlaying();
        QVERIFY(playedTo(1.5));
        // The new map page has to receive the whole track again, so the count returns to 8 only
        // after a while.
        QTRY_COMPARE(window->mapWidget()->script().sampleCount, 8);

        window->onGPSCorrectionChanged(0);
        QCOMPARE(window->mapWidget()->script().correction, 0);
        verifyPlaying();
        QVERIFY(playedTo(1.5));

        QVERIFY(playedTo(1.5));
        {
            // The value is stored before the window is told of it, and the inner scope ends this
            // object's life before the call.
            VcConfigure configure;
            configure.setInt("Speed", 0);
        }
        window->onSpeedUnitChanged(0);
        // Read at once, without waiting, so a restart from zero would be noticed.
        QVERIFY(window->player()->videoTime() >= 1.5);
        const QLabel *distance = window->infoView()->findChild<QLabel *>("distanceCaption");
        QVERIFY(distance);
        QVERIFY2(distance->text().contains("km", Qt::CaseInsensitive),
                 qPrintable(distance->text()));

        window->onLanguageChanged("german");
        QVERIFY(window->player()->videoTime() >= 1.5);
        // The expected text is looked up in the language now loaded, which keeps German wording
        // out of the test.
        QCOMPARE(playCaption(), VcLanguage::translate("pause"));
        QCOMPARE(button("openButton")->text(), VcLanguage::translate("open_file"));
        // Without this, a lookup that still gave English on both sides would pass the comparison
        // above.
        QVERIFY(button("openButton")->text() != "Open File");
        QCOMPARE(window->infoView()->findChild<QLabel *>("latitudeCaption")->text(),
                 VcLanguage::translate("current_latitude"));
        const QStringList menu = actionTexts(window->listWidget());
        QVERIFY2(menu.contains(VcLanguage::translate("clear_playlist")),
                 qPrintable(menu.join('|')));
        // Paused while German is loaded, so the switch back to English must pick the caption by
        // playing state: "Play", not "Pause".
        QTest::mouseClick(button("playButton"), Qt::LeftButton);
        QCOMPARE(playCaption(), VcLanguage::translate("play"));
        window->onLanguageChanged("english");
        QCOMPARE(playCaption(), QString("Play"));
        QCOMPARE(button("settingsButton")->text(), QString("Settings"));
    }

    void settings_withNothingLoaded_staysIdle()
    {
        // With no recording there is nothing to reopen, yet the map choice must still take effect.
        window->onMapChanged(1);
        window->onGPSCorrectionChanged(0);
        QVERIFY(!playEnabled());
        QVERIFY(logoShown());
        QCOMPARE(window->mapWidget()->script().mapType, 1);
    }

    void settingsButton_dialogStoresAndWindowFollows_keepingPositionAndPause()
    {
        window->openVideo(drive("long", 8));
        QVERIFY(playedTo(1.5));
        releaseSpace(); // paused
        // Taken after the pause, so it stays a fixed reference for the comparison below.
        const double at = window->player()->videoTime();
        QTest::mouseClick(button("settingsButton"), Qt::LeftButton);
        // Beside the window, not blocking it.
        auto *dialog = window->findChild<VcSettingDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        auto *baidu = dialog->findChild<QRadioButton *>("baiduOption");
        // A radio button reacts only over its indicator and text. A click near the left edge hits
        // the indicator even when the widget is much wider than its caption.
        QTest::mouseClick(baidu, Qt::LeftButton, {}, QPoint(6, baidu->height() / 2));
        // A fresh object reads what was stored. The fallback -1 would show that nothing was
        // written.
        QCOMPARE(VcConfigure().getInt("Map", -1), 1);
        QCOMPARE(window->mapWidget()->script().mapType, 1);
        // The recording stays where it was, paused.
        QVERIFY(window->player()->isOpened());
        QVERIFY(!window->player()->isPlaying());
        // Polled, since the position may take a moment to settle after the map change. The
        // tolerance is 0.05 seconds either way.
        QTRY_VERIFY(std::fabs(window->player()->videoTime() - at) < 0.05);
        QCOMPARE(playCaption(), QString("Play"));
        // Its Close button closes it.
        if (!qEnvironmentVariableIsEmpty("DASHCAM_SHOTS")) {
            // Runs only when DASHCAM_SHOTS names a folder. It grabs the screen area covering both
            // windows, to show how the dialog sits beside a small window.
            window->resize(960, 540);
            QTest::qWait(500);
            const QRect r = window->frameGeometry().united(dialog->frameGeometry());
            QGuiApplication::primaryScreen()
                ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                .save(qEnvironmentVariable("DASHCAM_SHOTS") + "/settings-beside-small-window.png");
        }
        auto *close = dialog->findChild<QPushButton *>("closeButton");
        QCOMPARE(close->text(), QString("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        // The dialog must be deleted, not merely hidden, and that may happen only on a later pass
        // of the event loop.
        QTRY_VERIFY(!window->findChild<VcSettingDialog *>());
    }
};

// The moc file is included after this because the classes with Q_OBJECT are defined in this source
// file and not in a header.
DASHCAM_TEST_MAIN(TestPlayback)
#include "tst_playback.moc"
