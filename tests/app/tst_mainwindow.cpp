// test-labels: webengine
// The main window frame: layout in normal and full-screen state, centring, captions, and
// where key events go (the window's own keys, and the keys of the program's dialogs).
#include "app/FrameLayout.h"
#include "app/MainWindow.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"
#include "video/LxVideoView.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Tests the main window at two levels: frameLayout() alone, as plain arithmetic on a width and
// height, and a live MainWindow whose buttons must match that arithmetic. Each test gets its own
// shown and active window from init(), because key events need a window with focus, and cleanup()
// deletes it. Buttons are reached by object name through this array, whose order has to match the
// button indices of FrameLayout, since one index selects the name, the expected rectangle and the
// caption.
const char *const kButtonNames[] = {"openButton",       "playButton",       "stopButton",
                                    "screenshotButton", "fullscreenButton", "exitButton",
                                    "settingsButton"};

// Key events as the window system delivers them: to the focused window, then routed by Qt.
void pressAndRelease(QWindow *window, Qt::Key key)
{
    QTest::keyClick(window, key);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;

    // Looks the button up on each call, so no pointer outlives the window of one test. The result
    // is null if no child has that name.
    QPushButton *button(int k) { return window->findChild<QPushButton *>(kButtonNames[k]); }

    // Takes the expected rectangles from frameLayout() at the window's current size, so it shows
    // that the window applies the layout, not that the layout's numbers are right; the layout
    // tests pin those. A failing QCOMPARE returns from this helper only, and the calling test runs
    // on although it is marked as failed.
    void verifyNormalLayout()
    {
        const FrameLayout expected = frameLayout(window->width(), window->height(), false);
        for (int k = 0; k < FrameLayout::ButtonCount; ++k)
            QCOMPARE(button(k)->geometry(), expected.buttons[k]);
    }

private slots:
    void initTestCase()
    {
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
    }
    void init()
    {
        window = new MainWindow;
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    // The right column is 300 wide and the button row 40 high, which leaves 980 x 680 for video
    // (480) and info (200), while map and list share the 680 as 340 each. The first six buttons
    // start every 164 pixels and are 159 wide, so 5 pixels separate them and the last one ends at
    // 979.
    void layout_at1280x720()
    {
        const FrameLayout l = frameLayout(1280, 720, false);
        QCOMPARE(l.videoView, QRect(0, 0, 980, 480));
        QCOMPARE(l.infoView, QRect(0, 480, 980, 200));
        QCOMPARE(l.mapWidget, QRect(980, 0, 300, 340));
        QCOMPARE(l.listWidget, QRect(980, 340, 300, 340));
        const int xs[] = {0, 164, 328, 492, 656, 820};
        for (int k = 0; k < 6; ++k)
            QCOMPARE(l.buttons[k], QRect(xs[k], 680, 159, 40));
        QCOMPARE(l.buttons[FrameLayout::Settings], QRect(980, 680, 300, 40));
    }

    // The telemetry line has a place of its own whether the chart shows or not, and overlaps
    // neither the picture nor the chart. The chart's button is never over the picture (the
    // cameras' windows would hide it): with the chart hidden it is at the line's right end, or
    // without the line over the panel's top right corner.
    void layout_telemetryLine_withAndWithoutChart()
    {
        const FrameLayout alone = frameLayout(1280, 720, false, false, false, true);
        QCOMPARE(alone.telemetry, QRect(0, 460, 980, 20));
        QCOMPARE(alone.videoView, QRect(0, 0, 980, 460));
        QVERIFY(alone.chart.isEmpty());
        QCOMPARE(alone.chartButton, QRect(951, 461, 26, 18));
        QVERIFY(alone.telemetry.contains(alone.chartButton));
        const FrameLayout plain = frameLayout(1280, 720, false);
        QCOMPARE(plain.chartButton, QRect(951, 481, 26, 18));
        QVERIFY(plain.infoView.contains(plain.chartButton));
        QVERIFY(!plain.videoView.intersects(plain.chartButton));
        const FrameLayout chartOnly = frameLayout(1280, 720, false, true);
        QVERIFY(chartOnly.chart.contains(chartOnly.chartButton));
        QVERIFY(!chartOnly.videoView.intersects(chartOnly.chartButton));

        const FrameLayout both = frameLayout(1280, 720, false, true, false, true);
        QCOMPARE(both.videoView, chartOnly.videoView);
        QCOMPARE(both.telemetry, QRect(chartOnly.chart.topLeft(), QSize(980, 20)));
        QCOMPARE(both.chart, chartOnly.chart.adjusted(0, 20, 0, 0));
        QVERIFY(frameLayout(1280, 720, false).telemetry.isEmpty());
        QVERIFY(frameLayout(1920, 1080, true, false, true, true).telemetry.isEmpty());
    }

    // Above the button row 721 - 40 = 681 rows remain, and halving gives 340 each for map and
    // list. The extra column goes to the left side, moving the right column to 981.
    void layout_oddHeightLeavesOneRowFree()
    {
        const FrameLayout l = frameLayout(1281, 721, false);
        QCOMPARE(l.mapWidget, QRect(981, 0, 300, 340));
        QCOMPARE(l.listWidget, QRect(981, 340, 300, 340));
        QCOMPARE(l.listWidget.bottom() + 1, 680); // row 680 free, buttons start at 681
        QCOMPARE(l.buttons[0], QRect(0, 681, 159, 40));
        QCOMPARE(l.buttons[5], QRect(820, 681, 159, 40));
    }

    void layout_fullScreen()
    {
        const FrameLayout l = frameLayout(1920, 1080, true);
        QCOMPARE(l.videoView, QRect(0, 0, 1920, 1080));
        for (const QRect &r : {l.infoView, l.mapWidget, l.listWidget})
            QCOMPARE(r, QRect(0, 0, 0, 0));
        for (const QRect &r : l.buttons)
            QCOMPARE(r, QRect(0, 0, 0, 0));
    }

    void window_startsCentredAt1280x720_andShrinksTo960x540()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window->size(), QSize(1280, 720));
        QCOMPARE(window->geometry(), QRect(screen.x() + (screen.width() - 1280) / 2,
                                           screen.y() + (screen.height() - 720) / 2, 1280, 720));
        verifyNormalLayout();
        QCOMPARE(button(FrameLayout::Exit)->geometry(), QRect(820, 680, 159, 40));
        window->resize(800, 500);
        QCOMPARE(window->size(), QSize(960, 540));
        // Every panel keeps a usable size.
        const FrameLayout small = frameLayout(960, 540, false, true);
        QVERIFY(small.videoView.width() >= 640 && small.videoView.height() >= 200);
        QVERIFY(small.mapWidget.height() >= 240 && small.listWidget.height() >= 240);
        for (const QRect &r : small.buttons)
            QVERIFY(r.width() >= 100);
    }

    void window_captionsAndButtonStates()
    {
        const QStringList captions{"Open File",   "Play", "Stop",    "Screenshot",
                                   "Full Screen", "Exit", "Settings"};
        for (int k = 0; k < FrameLayout::ButtonCount; ++k)
            QCOMPARE(button(k)->text(), captions.at(k));
        // With no recording open Play is disabled, while Stop stays enabled.
        QVERIFY(!button(FrameLayout::Play)->isEnabled());
        QVERIFY(button(FrameLayout::Stop)->isEnabled());
        QVERIFY(window->windowTitle().isEmpty());
    }

    void fullScreen_byButtonAndBackWithEscape_controlsWhileTheMouseMoves()
    {
        const QRect normal = window->geometry();
        QTest::mouseClick(button(FrameLayout::Fullscreen), Qt::LeftButton);
        QVERIFY(window->isFullScreen());
        for (int k = 0; k < FrameLayout::ButtonCount; ++k)
            QCOMPARE(button(k)->geometry(), QRect(0, 0, 0, 0));
        // The window manager gives a full-screen window the whole screen (the bare test
        // display has none, so the size stays); the picture then covers it.
        window->layoutChildren(1920, 1080);
        for (int k = 0; k < FrameLayout::ButtonCount; ++k)
            QCOMPARE(button(k)->geometry(), QRect(0, 0, 0, 0));

        // A moving mouse brings the seek bar and the times up, for two seconds.
        QCOMPARE(window->infoView()->geometry().height(), 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QApplication::sendEvent(window->videoView(), &move);
        QCOMPARE(window->infoView()->geometry(),
                 QRect(0, window->height() - 200, window->width(), 200));
        if (!qEnvironmentVariableIsEmpty("DASHCAM_SHOTS"))
            window->grab().save(qEnvironmentVariable("DASHCAM_SHOTS") + "/fullscreen-controls.png");
        QTRY_COMPARE_WITH_TIMEOUT(window->infoView()->geometry().height(), 0, 3000);

        pressAndRelease(window->windowHandle(), Qt::Key_Escape);
        QVERIFY(!window->isFullScreen());
        QTRY_COMPARE(window->size(), normal.size());
        verifyNormalLayout();

        // The double click on the picture toggles the same way.
        window->_onDoubleClickVideoView(Qt::LeftButton, 10, 10);
        QVERIFY(window->isFullScreen());
        window->_onDoubleClickVideoView(Qt::LeftButton, 10, 10);
        QVERIFY(!window->isFullScreen());
        verifyNormalLayout();
    }

    void escapeInNormalState_changesNothing()
    {
        const QRect before = window->geometry();
        pressAndRelease(window->windowHandle(), Qt::Key_Escape);
        // Lets late events arrive first; otherwise a delayed change could slip past the checks
        // below.
        QTest::qWait(50);
        QVERIFY(!window->isFullScreen());
        QCOMPARE(window->geometry(), before);
        verifyNormalLayout();
    }

    void space_withNothingLoaded_doesNothing_andNeverClicksTheFocusedButton()
    {
        QPushButton *stop = button(FrameLayout::Stop);
        // A focused QPushButton normally takes Space as a click, so focus must really be on Stop
        // before the keys are sent, or a count of zero would prove nothing.
        stop->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), stop);
        QSignalSpy clicked(stop, &QPushButton::clicked);
        pressAndRelease(window->windowHandle(), Qt::Key_Space);
        // Press and release are also sent separately, as a button clicks on the release.
        QTest::keyPress(window->windowHandle(), Qt::Key_Space);
        QTest::keyRelease(window->windowHandle(), Qt::Key_Space);
        QTest::qWait(50);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!button(FrameLayout::Play)->isEnabled());
        QCOMPARE(button(FrameLayout::Play)->text(), QString("Play"));
    }

    void dialogs_receiveTheirOwnKeys()
    {
        QString typed;
        bool sawDialog = false;
        // Armed before the click on Open, because the click does not return while the modal dialog
        // runs; the timer fires inside the dialog's own event loop. The lambda writes to locals by
        // reference, which works because this function is still on the stack then.
        QTimer::singleShot(200, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            sawDialog = true;
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            // Without the name field nothing is typed, and the comparison with "abc " after the
            // dialog fails.
            if (edit) {
                edit->setFocus();
                for (char c : {'a', 'b', 'c'})
                    QTest::keyClick(dialog->windowHandle(), c);
                // Space is the key the main window handles itself, so the trailing blank in the
                // text shows that it reached the dialog instead.
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Space);
                // Read before Escape, while the dialog and its field still exist.
                typed = edit->text();
            }
            // Escape reaches the dialog and closes it; it does not stay with the window.
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            // The dialog is the timer's context object, so the call is dropped if the dialog is
            // destroyed within the two seconds.
            QTimer::singleShot(2000, dialog, &QDialog::reject); // in case Escape did not
        });
        QTest::mouseClick(button(FrameLayout::Open), Qt::LeftButton);
        QVERIFY(sawDialog);
        QCOMPARE(typed, QString("abc "));
        QVERIFY(!window->isFullScreen());
        // The window handles its keys again once the dialog is gone.
        QTest::mouseClick(button(FrameLayout::Fullscreen), Qt::LeftButton);
        QVERIFY(window->isFullScreen());
        pressAndRelease(window->windowHandle(), Qt::Key_Escape);
        QVERIFY(!window->isFullScreen());
    }
};

DASHCAM_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
