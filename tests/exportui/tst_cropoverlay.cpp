// The export's crop drawn over the picture: a drag in the widget as a rectangle of the
// picture's pixels (wherever and however large the picture is drawn, cut to it, even sides,
// not too small), and the mouse's choose / give up.
#include "exportui/CropOverlay.h"
#include "fixtures/TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Runs two kinds of check on the crop overlay. The first is a table of drags given straight to the
// static mapping, with no widget involved. The second sends mouse events to a shown widget and
// counts its signals through spies. The widget needs the picture's size and drawn place before the
// drag, since it uses both to turn its own points into source pixels.
class TestCropOverlay : public QObject
{
    Q_OBJECT

private slots:
    void toSource_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRectF>("shown");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QRect>("crop");
        const QSize p(640, 360);
        const QRectF half(10, 20, 320, 180); // drawn at half size, letterboxed
        // The picture is drawn at half size from (10, 20), so a point loses that origin and is
        // doubled: (20, 30) gives (20, 20) and (120, 100) gives (220, 160), a box of 200 × 140.
        QTest::newRow("half size")
            << p << half << QPointF(20, 30) << QPointF(120, 100) << QRect(20, 20, 200, 140);
        QTest::newRow("dragged backwards")
            << p << half << QPointF(120, 100) << QPointF(20, 30) << QRect(20, 20, 200, 140);
        QTest::newRow("past the picture: cut to it")
            << p << half << QPointF(-50, -50) << QPointF(900, 900) << QRect(0, 0, 640, 360);
        // 5 points across are 10 source pixels: too narrow, although the drag is 120 pixels tall.
        QTest::newRow("a sliver is none")
            << p << half << QPointF(20, 30) << QPointF(25, 90) << QRect();
        // Shown at full size, 1 to 100 across becomes 2 to 100 and 1 to 50 down becomes 2 to 50.
        // Rounding outward would take in pixels the user left out.
        QTest::newRow("odd places made even inward")
            << QSize(101, 51) << QRectF(0, 0, 101, 51) << QPointF(1, 1) << QPointF(100, 50)
            << QRect(2, 2, 98, 48);
        QTest::newRow("not a number")
            << p << half << QPointF(std::nan(""), 1) << QPointF(90, 90) << QRect();
        QTest::newRow("no picture")
            << QSize() << half << QPointF(20, 30) << QPointF(120, 100) << QRect();
        QTest::newRow("drawn nowhere")
            << p << QRectF(10, 10, 0, 0) << QPointF(20, 30) << QPointF(120, 100) << QRect();
    }
    void toSource()
    {
        QFETCH(QSize, picture);
        QFETCH(QRectF, shown);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QRect, crop);
        QCOMPARE(CropOverlay::toSource(a, b, picture, shown), crop);
    }

    void mouse_dragChooses_clickDoesNot_rightButtonGivesUp()
    {
        CropOverlay overlay;
        overlay.resize(400, 300);
        overlay.setPicture(QSize(640, 360), QRectF(40, 60, 320, 180));
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QSignalSpy chosen(&overlay, &CropOverlay::cropChosen);
        QSignalSpy cancelled(&overlay, &CropOverlay::cancelled);
        QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(chosen.count(), 0);
        QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(40, 60));
        // A move has no button of its own; the held one goes in the buttons argument, which is
        // what makes this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(120, 120), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&overlay, &move);
        QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(200, 150));
        QCOMPARE(chosen.count(), 1);
        // The drag is 160 × 90 points from the picture's corner at (40, 60), doubled to 320 × 180.
        QCOMPARE(chosen.first().first().toRect(), QRect(0, 0, 320, 180));
        QTest::mouseClick(&overlay, Qt::RightButton, {}, QPoint(100, 100));
        QCOMPARE(cancelled.count(), 1);
    }
};

DASHCAM_TEST_MAIN(TestCropOverlay)
#include "tst_cropoverlay.moc"
