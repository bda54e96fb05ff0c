// The video container: logo and picture, children that follow its size, and the click
// protocol driven by synthetic mouse events. The 300 ms timer is played by the test (it fires
// the pending timer or not), except in one check that lets the real timer run.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <memory>

// The spies record the event signals too.
Q_DECLARE_METATYPE(QMouseEvent *)

class TestLxVideoView : public QObject
{
    Q_OBJECT

    std::unique_ptr<LxVideoView> view;
    std::unique_ptr<QSignalSpy> pressed, moved, released, clicked, doubleClicked;

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, view->mapToGlobal(pos.toPoint()),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void click(QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, pos, button);
        send(QEvent::MouseButtonRelease, pos, button);
    }
    // What Qt delivers for a double click: press, release, double-click event, release.
    void doubleClick(QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        click(pos, button);
        send(QEvent::MouseButtonDblClick, pos, button);
        send(QEvent::MouseButtonRelease, pos, button);
    }
    // The click interval passes.
    void timerFires()
    {
        QVERIFY(view->pendingClickTimer());
        QVERIFY(view->pendingClickTimer()->isActive());
        QCOMPARE(view->pendingClickTimer()->interval(), 300);
        QMetaObject::invokeMethod(const_cast<QTimer *>(view->pendingClickTimer()), "timeout",
                                  Qt::DirectConnection);
    }

private slots:
    void initTestCase() { qRegisterMetaType<QMouseEvent *>(); }
    void init()
    {
        view = std::make_unique<LxVideoView>();
        view->resize(640, 360);
        pressed = std::make_unique<QSignalSpy>(view.get(), &LxVideoView::onMousePressed);
        moved = std::make_unique<QSignalSpy>(view.get(), &LxVideoView::onMouseMoved);
        released = std::make_unique<QSignalSpy>(view.get(), &LxVideoView::onMouseReleased);
        clicked = std::make_unique<QSignalSpy>(view.get(), &LxVideoView::onClick);
        doubleClicked = std::make_unique<QSignalSpy>(view.get(), &LxVideoView::onDoubleClicked);
    }
    void cleanup() { view.reset(); }

    void singleClick_arrivesWhenTheIntervalHasPassed_withTheReleasePosition()
    {
        send(QEvent::MouseButtonPress, QPointF(5, 5));
        QCOMPARE(pressed->count(), 1);
        QVERIFY(!view->pendingClickTimer()); // the press starts nothing
        send(QEvent::MouseButtonRelease, QPointF(10.5, 20.4), Qt::RightButton);
        QCOMPARE(released->count(), 1);
        QCOMPARE(clicked->count(), 0);
        timerFires();
        QCOMPARE(clicked->count(), 1);
        QCOMPARE(clicked->at(0).at(0).toInt(), int(Qt::RightButton));
        QCOMPARE(clicked->at(0).at(1).toDouble(), 11.0); // rounded to whole pixels
        QCOMPARE(clicked->at(0).at(2).toDouble(), 20.0);
        QVERIFY(!view->pendingClickTimer());
        QCOMPARE(doubleClicked->count(), 0);
    }

    void singleClick_withTheRealTimer()
    {
        click(QPointF(30, 40));
        QCOMPARE(clicked->count(), 0);
        QVERIFY(clicked->wait(5000));
        QCOMPARE(clicked->count(), 1);
        QVERIFY(!view->pendingClickTimer());
        QTest::qWait(50);
        QCOMPARE(clicked->count(), 1);
    }

    void doubleClick_withinTheInterval_isOneDoubleClickAndNoClick()
    {
        click(QPointF(1, 2));
        send(QEvent::MouseButtonDblClick, QPointF(7, 8));
        QCOMPARE(pressed->count(), 2); // the double-click event counts as the second press
        send(QEvent::MouseButtonRelease, QPointF(7.6, 8.2));
        QCOMPARE(doubleClicked->count(), 1);
        QCOMPARE(doubleClicked->at(0).at(0).toInt(), int(Qt::LeftButton));
        QCOMPARE(doubleClicked->at(0).at(1).toDouble(), 8.0);
        QCOMPARE(doubleClicked->at(0).at(2).toDouble(), 8.0);
        QCOMPARE(released->count(), 2);
        QVERIFY(!view->pendingClickTimer());
        QTest::qWait(400);
        QCOMPARE(clicked->count(), 0);
    }

    void twoClicks_fartherApartThanTheInterval_areTwoClicks()
    {
        click(QPointF(1, 1));
        timerFires();
        click(QPointF(2, 2));
        timerFires();
        QCOMPARE(clicked->count(), 2);
        QCOMPARE(doubleClicked->count(), 0);
    }

    void drag_emitsNothingOnRelease_andTheNextPressStartsAfresh()
    {
        send(QEvent::MouseButtonPress, QPointF(10, 10));
        send(QEvent::MouseMove, QPointF(30, 10));
        QCOMPARE(moved->count(), 1);
        send(QEvent::MouseButtonRelease, QPointF(30, 10));
        QCOMPARE(released->count(), 0);
        QVERIFY(!view->pendingClickTimer());
        QCOMPARE(clicked->count() + doubleClicked->count(), 0);
        // A fresh click after the drag is a click again.
        click(QPointF(3, 3));
        QCOMPARE(released->count(), 1);
        timerFires();
        QCOMPARE(clicked->count(), 1);
    }

    void dragDuringTheSecondClick_cancelsBothClicks()
    {
        click(QPointF(1, 1));
        send(QEvent::MouseButtonDblClick, QPointF(1, 1));
        send(QEvent::MouseMove, QPointF(20, 1));
        send(QEvent::MouseButtonRelease, QPointF(20, 1));
        QVERIFY(!view->pendingClickTimer());
        QTest::qWait(400);
        QCOMPARE(clicked->count(), 0);
        QCOMPARE(doubleClicked->count(), 0);
    }

    void destroyedWithAClickPending()
    {
        click(QPointF(1, 1));
        QVERIFY(view->pendingClickTimer());
        view.reset(); // the pending timer goes with it
        QTest::qWait(400);
    }

    void logoAndPicture()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *label = view->findChild<QLabel *>();
        QVERIFY(label);
        VcVideoView *picture = view->videoView();
        QVERIFY(picture);
        // Both fill the container, and follow it.
        QCOMPARE(label->geometry(), QRect(0, 0, 640, 360));
        QCOMPARE(picture->geometry(), QRect(0, 0, 640, 360));
        view->resize(980, 480);
        QTRY_COMPARE(label->geometry(), QRect(0, 0, 980, 480));
        QCOMPARE(picture->geometry(), QRect(0, 0, 980, 480));
        // The logo, 100 pixels wide, on black.
        const QPixmap logo = label->pixmap(Qt::ReturnByValue);
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.width(), 100 * view->devicePixelRatio());
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->isVisible());
        const QImage shot = view->grab().toImage();
        QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::black));

        view->showVideo();
        QVERIFY(picture->isVisible());
        QVERIFY(!label->isVisible());
        view->showLogo();
        QVERIFY(!picture->isVisible());
        QVERIFY(label->isVisible());
        // The logo state drops the picture: nothing to save.
        QVERIFY(!picture->saveJpeg(QDir::temp().filePath("none.jpg")));
    }

    // The picture is drawn in a native window of its own: what the mouse does over it still
    // reaches the container and makes the same clicks.
    void inputOverThePicture_reachesTheContainer()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->showVideo();
        QWindow *picture = view->videoView()->pictureWindow();
        QVERIFY(picture);
        QVERIFY(picture->flags() & Qt::WindowDoesNotAcceptFocus);
        QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QCOMPARE(pressed->count(), 1);
        QCOMPARE(released->count(), 1);
        timerFires();
        QCOMPARE(clicked->count(), 1);
        QCOMPARE(clicked->at(0).at(1).toDouble(), 40.0);
        QCOMPARE(clicked->at(0).at(2).toDouble(), 30.0);
    }

    // A widget over the picture (the notice overlay) would be hidden by the picture's native
    // window: it is drawn into that window while shown, and goes with it when hidden.
    // A view that is shown with its picture hidden (the logo first) has a resize pending for
    // the picture; mirroring an overlay delivers it, which used to mirror again from inside
    // the render until the stack ran out.
    void overlayWhileThePictureIsHidden_isMirroredOnce()
    {
        view->showLogo();
        view->resize(700, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *note = new QLabel("note", view.get());
        note->setStyleSheet("background: white");
        note->setGeometry(20, 20, 100, 50);
        note->show();
        view->resize(720, 420);
        QTest::qWait(50);
        view->showVideo();
        // (A grab of a window not yet shown is empty, and its pixels out of range.)
        QTRY_VERIFY(!view->videoView()->grabFramebuffer().isNull() &&
                    qGray(view->videoView()->grabFramebuffer().pixel(40, 40)) > 250);
        delete note;
    }

    void overlayOverThePicture_isDrawnIntoThePictureWindow()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->showVideo();
        VcVideoView *picture = view->videoView();
        const QImage bare = picture->grabFramebuffer();
        QVERIFY(!bare.isNull());
        QCOMPARE(qGray(bare.pixel(40, 40)), 0);
        auto *note = new QLabel(view.get());
        note->setStyleSheet("background: white");
        note->setGeometry(20, 20, 100, 50);
        note->show();
        QTRY_VERIFY(qGray(picture->grabFramebuffer().pixel(40, 40)) > 250);
        QCOMPARE(qGray(picture->grabFramebuffer().pixel(200, 200)), 0);
        note->hide();
        QTRY_COMPARE(qGray(picture->grabFramebuffer().pixel(40, 40)), 0);
        note->show();
        QTRY_VERIFY(qGray(picture->grabFramebuffer().pixel(40, 40)) > 250);
        delete note;
        QTRY_COMPARE(qGray(picture->grabFramebuffer().pixel(40, 40)), 0);

        // One that takes input (a button over the picture) gets the clicks over it; the
        // container gets the others.
        auto *button = new QPushButton("swap", view.get());
        button->setGeometry(300, 20, 80, 30);
        button->show();
        QSignalSpy buttonClicks(button, &QPushButton::clicked);
        QWindow *native = picture->pictureWindow();
        QTest::mouseClick(native, Qt::LeftButton, Qt::NoModifier, QPoint(340, 35));
        QCOMPARE(buttonClicks.count(), 1);
        QCOMPARE(pressed->count(), 0);
        QTest::mouseClick(native, Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
        QCOMPARE(buttonClicks.count(), 1);
        QCOMPARE(pressed->count(), 1);
    }

    void playingPicture_asTheUserSeesIt()
    {
        // A 1080p frame of colour bars in a 980 x 480 area.
        const QString yuvPath = fixtures::tempPath("bars1080.yuv");
        QCOMPARE(fixtures::runTool(fixtures::ffmpegTool(),
                                   {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "smptehdbars=size=1920x1080:rate=1", "-frames:v", "1",
                                    "-pix_fmt", "yuv420p", "-f", "rawvideo", yuvPath}),
                 0);
        QFile file(yuvPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray yuv = file.readAll();
        QCOMPARE(yuv.size(), 1920 * 1080 * 3 / 2);
        const auto *y = reinterpret_cast<const uint8_t *>(yuv.constData());
        view->resize(980, 480);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->showVideo();
        view->videoView()->showPicture(PicturePtr(new VcYUV420P(
            y, y + 1920 * 1080, y + 1920 * 1080 * 5 / 4, 1920, 1080, 1920, 960, 960)));
        QCoreApplication::processEvents();
        const QImage shot = view->grab().toImage();
        QCOMPARE(shot.size(), QSize(980, 480));
        // Bands left and right (980 x 480 is wider than 16:9); bars in the middle.
        QCOMPARE(shot.pixelColor(10, 240), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(970, 240), QColor(Qt::black));
        QVERIFY(shot.pixelColor(490, 100) != QColor(Qt::black));
        if (!qEnvironmentVariableIsEmpty("DASHCAM_SCREENSHOT_DIR"))
            shot.save(qEnvironmentVariable("DASHCAM_SCREENSHOT_DIR") + "/container-980x480.png");
        view->showLogo();
        const QImage logo = view->grab().toImage();
        if (!qEnvironmentVariableIsEmpty("DASHCAM_SCREENSHOT_DIR"))
            logo.save(qEnvironmentVariable("DASHCAM_SCREENSHOT_DIR") + "/container-logo.png");
        QCOMPARE(logo.pixelColor(10, 240), QColor(Qt::black));
    }
};

DASHCAM_TEST_MAIN_EACH_DRAWING(TestLxVideoView)
#include "tst_lxvideoview.moc"
