// test-labels: webengine
// test-timeout: 240
// Zoom and colour in the window: the keys zoom the picture under the pointer (else the big
// one's centre), the zoom holds while paused through a frame step, a seek and full screen,
// another recording starts at 1×; region boxes follow the zoom and a drag still marks one;
// the colour panel adjusts the picture for the session and resets.
#include "app/MainWindow.h"
#include "blur/RegionEditor.h"
#include "blur/RegionOverlay.h"
#include "colour/ColourPanel.h"
#include "fixtures/Fixtures.h"
#include "fixtures/PlayerFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

// 12 s of 30 fps H.264 with a keyframe a second.
QString clip(const QString &name)
{
    fixtures::Recording recording;
    recording.seconds = 12;
    recording.extraArgs = QStringList{"-g", "30"};
    return fixtures::cachedRecording(name + ".mp4", recording);
}

void sendMouse(QWidget *to, QEvent::Type type, const QPoint &at, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

} // namespace

class TestZoomWindow : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;

    VcFFPlayer *player() { return window->player(); }
    VcVideoView *big() { return window->videoView()->videoView(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Aimed at a child, as when a button or the playlist holds the focus.
        QTest::keyClick(window->listWidget(), Qt::Key(key), modifiers);
    }
    void openPaused(const QString &path, double at)
    {
        window->openVideo(path);
        QVERIFY(player()->isOpened());
        QVERIFY(QTest::qWaitFor([&] { return player()->videoTime() >= at; }, 10000));
        press(Qt::Key_Space);
        QVERIFY(!player()->isPlaying());
    }
    // The picture's point (fractions of it) seen at `at` of the big view.
    QPointF pictureAt(const QPointF &at)
    {
        const QRectF r = big()->pictureRect();
        return QPointF((at.x() - r.x()) / r.width(), (at.y() - r.y()) / r.height());
    }
    static bool near(const QPointF &a, const QPointF &b)
    {
        return std::fabs(a.x() - b.x()) < 1e-6 && std::fabs(a.y() - b.y()) < 1e-6;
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
        window = new MainWindow;
        // The engine plays faster than real time; the window follows its notices.
        window->player()->setClock(std::make_shared<SimulatedClock>(4));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void zoom_heldWhilePausedThroughStepSeekAndFullScreen()
    {
        openPaused(clip("a"), 1.0);
        // The pointer away from the picture (over the playlist): the keys zoom the centre.
        QCursor::setPos(window->listWidget()->mapToGlobal(QPoint(20, 20)));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Plus);
        QCOMPARE(big()->zoom().scale(), 2.0); // three steps

        QVERIFY(near(big()->zoom().visible().center(), QPointF(0.5, 0.5)));
        QVERIFY(window->noticeOverlay()->noteText().startsWith("Zoom 2×"));
        // Over the picture: around the pointer, with `=` as with `+`.
        const QPoint at(200, 120);
        QCursor::setPos(big()->mapToGlobal(at));
        QTRY_VERIFY(big()->rect().contains(big()->mapFromGlobal(QCursor::pos())));
        const QPointF under = pictureAt(at);
        press(Qt::Key_Equal);
        QVERIFY(near(pictureAt(at), under));
        const PictureZoom held = big()->zoom();
        QVERIFY(held.scale() > 2.4);

        // A step, a seek and full screen, paused: the same part of the new picture.
        const double shown = big()->shownTime();
        press(Qt::Key_Period);
        QTRY_VERIFY(big()->shownTime() > shown);
        QCOMPARE(big()->zoom(), held);
        press(Qt::Key_Right);
        QTRY_VERIFY(big()->shownTime() >= shown + 4.5);
        QVERIFY(!player()->isPlaying());
        QCOMPARE(big()->zoom(), held);
        window->_onClickFullscreenButton(false);
        QTRY_VERIFY(window->isFullScreen());
        QCOMPARE(big()->zoom(), held);
        window->showNormal();
        QTRY_VERIFY(!window->isFullScreen());

        // `-` steps out around the pointer; `0` is 1× at once, and out of 1× stays there.
        QCursor::setPos(big()->mapToGlobal(at));
        press(Qt::Key_Minus);
        QVERIFY(big()->zoom().scale() < held.scale());
        press(Qt::Key_0);
        QCOMPARE(big()->zoom(), PictureZoom());
        press(Qt::Key_Minus);
        QCOMPARE(big()->zoom(), PictureZoom());

        // Another recording starts whole.
        QCursor::setPos(window->listWidget()->mapToGlobal(QPoint(20, 20)));
        press(Qt::Key_Plus);
        QVERIFY(big()->zoom().isZoomed());
        openPaused(clip("b"), 0.5);
        QCOMPARE(big()->zoom(), PictureZoom());
    }

    // With the regions open a left drag marks a region in source pixels through the zoom, the
    // middle button pans, and the boxes are drawn where the zoomed picture shows them.
    void regions_followTheZoom_andADragStillMarks()
    {
        openPaused(clip("a"), 1.0);
        press(Qt::Key_R);
        auto *overlay = window->findChild<RegionOverlay *>("regionOverlay");
        auto *editor = window->findChild<RegionEditor *>();
        QVERIFY(overlay && editor && overlay->isVisible());
        QCursor::setPos(window->listWidget()->mapToGlobal(QPoint(20, 20)));
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Plus);
        const PictureZoom zoom = big()->zoom();
        const QSize picture = big()->pictureSize();
        QVERIFY(!picture.isEmpty());

        // A box drawn from (300, 200) to (400, 260) of the view: where the zoomed picture is.
        const QPoint from(300, 200), to(400, 260);
        sendMouse(big(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        sendMouse(big(), QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        sendMouse(big(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(big(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(editor->regions().size(), size_t(1));
        QCOMPARE(big()->zoom(), zoom); // marking is no pan
        const QPointF a = pictureAt(from), b = pictureAt(to);
        const QRectF expected(a.x() * picture.width(), a.y() * picture.height(),
                              (b.x() - a.x()) * picture.width(),
                              (b.y() - a.y()) * picture.height());
        QVERIFY(!editor->regions().front().keys.empty());
        const QRectF box = editor->regions().front().keys.front().box;
        QVERIFY2(std::fabs(box.x() - expected.x()) < 1 && std::fabs(box.y() - expected.y()) < 1 &&
                     std::fabs(box.width() - expected.width()) < 1 &&
                     std::fabs(box.height() - expected.height()) < 1,
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        // Drawn where it was marked, in the overlay (the video area's coordinates).
        const QRectF drawn = overlay->toWidget(box).translated(-big()->pos());
        QVERIFY(std::fabs(drawn.left() - from.x()) < 1 && std::fabs(drawn.bottom() - to.y()) < 1);

        // The middle button pans; the box moves with the picture.
        sendMouse(big(), QEvent::MouseButtonPress, from, Qt::MiddleButton, Qt::MiddleButton);
        sendMouse(big(), QEvent::MouseMove, from + QPoint(-40, 0), Qt::NoButton, Qt::MiddleButton);
        sendMouse(big(), QEvent::MouseButtonRelease, from + QPoint(-40, 0), Qt::MiddleButton,
                  Qt::NoButton);
        QCOMPARE(editor->regions().size(), size_t(1));
        QVERIFY(big()->zoom() != zoom);
        const QRectF moved = overlay->toWidget(box).translated(-big()->pos());
        QVERIFY2(std::fabs(moved.left() - (from.x() - 40)) < 1,
                 qPrintable(QString::number(moved.left())));
    }

    // `b` shows the panel; its sliders adjust every picture of the session, Reset is neutral
    // again, and another recording keeps what was set.
    void colourPanel_adjustsThePicture_forTheSession()
    {
        openPaused(clip("a"), 1.0);
        QVERIFY(!window->colourPanel());
        press(Qt::Key_B);
        ColourPanel *panel = window->colourPanel();
        QVERIFY(panel && panel->isVisible());
        panel->brightnessSlider()->setValue(20);
        panel->gammaSlider()->setValue(220);
        QCOMPARE(big()->colourAdjust(), (ColourAdjust{0.2, 1, 2.2}));
        openPaused(clip("b"), 0.5);
        QCOMPARE(big()->colourAdjust(), (ColourAdjust{0.2, 1, 2.2}));
        panel->resetButton()->click();
        QVERIFY(big()->colourAdjust().isNeutral());
        press(Qt::Key_B);
        QVERIFY(!panel->isVisible());
    }
};

DASHCAM_TEST_MAIN(TestZoomWindow)
#include "tst_zoomwindow.moc"
