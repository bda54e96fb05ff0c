// test-labels: webengine
// test-timeout: 240
// Regions in the window with two cameras shown: a box drawn on the rear's picture is the
// rear recording's region, listed as the rear's, and the preview hides it in the rear's view
// only.
#include "app/MainWindow.h"
#include "blur/BlurStyleSetting.h"
#include "blur/RegionOverlay.h"
#include "blur/RegionPanel.h"
#include "blur/RegionStore.h"
#include "fixtures/CardFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "fixtures/WindowFixtures.h"
#include "media/VcFFPlayer.h"
#include "session/ExportRange.h"
#include "session/PlaybackSession.h"
#include "trips/CameraStream.h"
#include "trips/SecondCamera.h"
#include "trips/TripController.h"
#include "trips/TripListWidget.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>

// Following and finding run on workers that a loaded machine slows many times over; what is
// checked is what they end with, not how fast.
constexpr int kWait = 30000;

class TestRegionWindow : public QObject
{
    Q_OBJECT

    // Of the grey of `image` within `area`.
    static double variance(const QImage &image, const QRect &area)
    {
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x, ++n) {
                const double grey = qGray(image.pixel(x, y));
                sum += grey;
                squares += grey * grey;
            }
        return n ? squares / n - (sum / n) * (sum / n) : 0;
    }

    // A drag with the left button from `from` to `to` over `view`, as the mouse makes it.
    static void drag(QWidget *view, const QPoint &from, const QPoint &to)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }

private slots:
    void boxOnTheRearsPicture_isTheRearsRegion()
    {
        const QString card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
        fixtures::freshWindowSettings();
        MainWindow window;
        window.player()->setClock(std::make_shared<SimulatedClock>(4));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.addFolder(card);
        QVERIFY(QTest::qWaitFor(
            [&] { return !window.trips()->isScanning() && window.tripList()->tripCount() == 3; },
            60000));
        window.session()->play(0, 0, 2);
        SecondCamera *cameras = window.cameras();
        QTRY_VERIFY_WITH_TIMEOUT(cameras->stream(), kWait); // opened off the GUI thread
        const QString rearClip = cameras->stream()->path();
        VcVideoView *rear = cameras->view();
        QTRY_VERIFY_WITH_TIMEOUT(!rear->pictureSize().isEmpty() && rear->shownTime() >= 0, kWait);
        window.session()->pause();

        QTest::keyClick(&window, Qt::Key_R);
        auto *panel = window.findChild<RegionPanel *>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->list()->count(), 0);
        auto *overlay = window.findChild<RegionOverlay *>("regionOverlay1");
        QTRY_VERIFY_WITH_TIMEOUT(
            overlay && overlay->isVisible() && overlay->geometry() == rear->geometry(), kWait);

        // The middle third of the rear's picture.
        const QRectF shown = overlay->toWidget(QRectF(32, 21, 32, 22));
        drag(rear, shown.topLeft().toPoint(), shown.bottomRight().toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(panel->list()->count(), 1, kWait);
        QVERIFY2(panel->windowTitle().contains("rear"), qPrintable(panel->windowTitle()));
        QTRY_COMPARE_WITH_TIMEOUT(RegionStore().load(rearClip).size(), size_t(1), kWait);
        QVERIFY(RegionStore().load(window.filePath()).empty());
        // Followed both ways before anything else plays: another recording stops the job, and
        // the box would then start where it was drawn, at the picture this test comes back to.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->bar()->isVisible(), kWait);

        // The preview hides it in the rear's view; the front's is as it was (its left half:
        // the small view lies over the right).
        VcVideoView *frontView = window.videoView()->videoView();
        auto frontHalf = [&] {
            const QImage image = frontView->grabFramebuffer();
            return image.copy(0, 0, image.width() / 2, image.height());
        };
        const QImage frontBefore = frontHalf();
        const QRect inside = shown.toRect().adjusted(4, 4, -4, -4);
        const double detail = variance(rear->grabFramebuffer(), inside);
        panel->findChild<QCheckBox *>()->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(variance(rear->grabFramebuffer(), inside) < 0.1 * detail, kWait);
        QCOMPARE(frontHalf(), frontBefore);
        // Pixelated instead: the preview changes, and the choice is what the export takes.
        const QImage gaussian = rear->grabFramebuffer();
        panel->findChild<QComboBox *>("blurMethod")->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(rear->grabFramebuffer() != gaussian, kWait);
        QCOMPARE(savedBlurStyle().method, BlurMethod::Pixelate);
        panel->findChild<QComboBox *>("blurMethod")->setCurrentIndex(0);
        // A press on the front's picture lists the front's regions again.
        QTest::mousePress(window.videoView()->videoView(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(window.videoView()->videoView(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(panel->list()->count(), 0, kWait);
        QVERIFY(panel->windowTitle().contains("front"));

        // With an export range marked, a box is followed over the range, not a minute each way.
        VcVideoView *front = window.videoView()->videoView();
        const double now = front->shownTime();
        window.exportRange()->set(now - 1, now + 1);
        RegionOverlay *frontOverlay = window.findChild<RegionOverlay *>("regionOverlay");
        QVERIFY(frontOverlay);
        const QRectF box = frontOverlay->toWidget(QRectF(40, 30, 80, 60));
        drag(front, box.topLeft().toPoint(), box.bottomRight().toPoint());
        QVERIFY(panel->bar()->isVisible()); // following, shown as it goes
        QTRY_COMPARE_WITH_TIMEOUT(panel->list()->count(), 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->bar()->isVisible(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(RegionStore().load(window.filePath()).size(), size_t(1), kWait);
        const std::vector<RegionKey> keys = RegionStore().load(window.filePath()).front().keys;
        QVERIFY2(
            std::fabs(keys.front().t - (now - 1)) < 0.15 &&
                std::fabs(keys.back().t - (now + 1)) < 0.15,
            qPrintable(QString("%1 to %2 for %3").arg(keys.front().t).arg(keys.back().t).arg(now)));

        // With the list closed and the preview on, a moment played again gets its rear's
        // regions back once its rear has opened.
        QTest::keyClick(&window, Qt::Key_R);
        QVERIFY(!panel->isVisible());
        window.session()->play(0, 1, 2);
        QTRY_VERIFY_WITH_TIMEOUT(cameras->stream() && cameras->stream()->path() != rearClip, kWait);
        window.session()->play(0, 0, 2);
        QTRY_VERIFY_WITH_TIMEOUT(cameras->stream() && cameras->stream()->path() == rearClip, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(rear->shownTime() > 1, kWait);
        window.session()->pause();
        QTRY_VERIFY_WITH_TIMEOUT(variance(rear->grabFramebuffer(), inside) < 0.1 * detail, kWait);
    }
};

DASHCAM_TEST_MAIN(TestRegionWindow)
#include "tst_regionwindow.moc"
