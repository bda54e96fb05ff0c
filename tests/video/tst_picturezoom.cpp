// The zoom's mapping between the area a picture is drawn in and the picture (zoom around a
// point keeps it still, the edges hold, the 8× cap, reset), and the colour adjustment's math
// (identity at neutral, monotonic, gamma).
#include "fixtures/TestMain.h"
#include "video/ColourAdjust.h"
#include "video/PictureZoom.h"

#include <QRandomGenerator>
#include <cmath>

namespace {

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

bool near(const QPointF &a, const QPointF &b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

QString text(const QRectF &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestPictureZoom : public QObject
{
    Q_OBJECT

private slots:
    // From 1×, one zoom by `factor` around `at` (fractions of the area).
    void zoomAt_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<bool>("pointStill");
        QTest::newRow("2× at the centre")
            << 2.0 << QPointF(0.5, 0.5) << QRectF(0.25, 0.25, 0.5, 0.5) << true;
        QTest::newRow("2× at the top left corner")
            << 2.0 << QPointF(0, 0) << QRectF(0, 0, 0.5, 0.5) << true;
        QTest::newRow("2× off centre")
            << 2.0 << QPointF(0.25, 0.75) << QRectF(0.125, 0.375, 0.5, 0.5) << true;
        QTest::newRow("4× at the bottom right corner")
            << 4.0 << QPointF(1, 1) << QRectF(0.75, 0.75, 0.25, 0.25) << true;
        QTest::newRow("16× is held at 8×")
            << 16.0 << QPointF(0.5, 0.5) << QRectF(0.4375, 0.4375, 0.125, 0.125) << true;
        QTest::newRow("out from 1× stays whole")
            << 0.5 << QPointF(0.3, 0.3) << QRectF(0, 0, 1, 1) << true;
        QTest::newRow("a pointer beyond the area counts as its edge")
            << 2.0 << QPointF(-3, 2) << QRectF(0, 0.5, 0.5, 0.5) << false;
        QTest::newRow("NaN changes nothing")
            << std::nan("") << QPointF(0.5, 0.5) << QRectF(0, 0, 1, 1) << true;
    }
    void zoomAt()
    {
        QFETCH(double, factor);
        QFETCH(QPointF, at);
        QFETCH(QRectF, visible);
        QFETCH(bool, pointStill);
        PictureZoom zoom;
        const QPointF before = zoom.toPicture(at);
        zoom.zoomAt(factor, at);
        const QRectF shown = zoom.visible();
        QVERIFY2(near(shown.x(), visible.x()) && near(shown.y(), visible.y()) &&
                     near(shown.width(), visible.width()) && near(shown.height(), visible.height()),
                 qPrintable(text(shown)));
        QCOMPARE(near(zoom.toPicture(at), before), pointStill);
        QVERIFY(near(zoom.toArea(zoom.toPicture(QPointF(0.3, 0.6))), QPointF(0.3, 0.6)));
    }

    // A point stays where it is through several steps, until an edge stops the part.
    void zoomSteps_keepThePointerStill_untilAnEdge()
    {
        PictureZoom zoom;
        const QPointF at(0.7, 0.2);
        const QPointF held = zoom.toPicture(at);
        for (int i = 1; i <= 6; ++i) {
            zoom.zoomAt(PictureZoom::kStep, at);
            QVERIFY(near(zoom.toPicture(at), held));
            // Three steps are 2×, six 4×: exactly.
            if (i % 3 == 0)
                QCOMPARE(zoom.scale(), double(1 << (i / 3)));
        }
        // Elsewhere, zoomed out: the part runs against the right edge and stops there.
        zoom.panBy(QPointF(-10, 0));
        QVERIFY(near(zoom.visible().right(), 1));
        zoom.zoomAt(1 / PictureZoom::kStep, QPointF(0.1, 0.5));
        QVERIFY(near(zoom.visible().right(), 1));
        // Back out to 1×: the whole picture, exactly.
        for (int i = 0; i < 10; ++i)
            zoom.zoomAt(1 / PictureZoom::kStep, at);
        QCOMPARE(zoom.scale(), 1.0);
        QCOMPARE(zoom.visible(), QRectF(0, 0, 1, 1));
    }

    // Panning follows the pointer and stops at each edge; the picture always fills the area.
    void pan_followsThePointer_andStopsAtTheEdges()
    {
        PictureZoom zoom;
        zoom.panBy(QPointF(0.3, 0.3));
        QCOMPARE(zoom.visible(), QRectF(0, 0, 1, 1)); // nothing to pan at 1×
        zoom.zoomAt(4, QPointF(0.5, 0.5));
        // A drag to the right by a tenth of the area brings the picture's left into view.
        const double left = zoom.visible().left();
        zoom.panBy(QPointF(0.1, 0));
        QVERIFY(near(zoom.visible().left(), left - 0.1 / 4));
        zoom.panBy(QPointF(5, 5));
        QVERIFY(near(zoom.visible().left(), 0) && near(zoom.visible().top(), 0));
        zoom.panBy(QPointF(-5, -5));
        QVERIFY(near(zoom.visible().right(), 1) && near(zoom.visible().bottom(), 1));
        zoom.panBy(QPointF(std::nan(""), 0));
        QVERIFY(near(zoom.visible().right(), 1));
        zoom.reset();
        QCOMPARE(zoom.scale(), 1.0);
        QCOMPARE(zoom.visible(), QRectF(0, 0, 1, 1));
    }

    // Any sequence of zooms and pans keeps the part inside the picture, from 1× to 8×.
    void anySequence_staysInsideThePicture()
    {
        QRandomGenerator random(21);
        PictureZoom zoom;
        for (int i = 0; i < 2000; ++i) {
            const QPointF at(random.bounded(1.6) - 0.3, random.bounded(1.6) - 0.3);
            if (random.bounded(2))
                zoom.zoomAt(std::pow(2.0, random.bounded(6.0) - 3), at);
            else
                zoom.panBy(at - QPointF(0.5, 0.5));
            const QRectF v = zoom.visible();
            QVERIFY(zoom.scale() >= 1 && zoom.scale() <= PictureZoom::kMaxScale);
            QVERIFY(v.left() >= -1e-12 && v.top() >= -1e-12);
            QVERIFY(v.right() <= 1 + 1e-12 && v.bottom() <= 1 + 1e-12);
        }
    }

    void colour_neutralIsTheIdentity()
    {
        const ColourAdjust neutral;
        QVERIFY(neutral.isNeutral());
        const std::array<uint8_t, 256> table = neutral.table();
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(table[size_t(i)]), i);
    }

    void colour_tables_data()
    {
        QTest::addColumn<double>("brightness");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<int>("at");       // an input value
        QTest::addColumn<int>("expected"); // its output
        QTest::newRow("brightness adds") << 0.2 << 1.0 << 1.0 << 100 << 151;
        QTest::newRow("brightness clips at white") << 0.5 << 1.0 << 1.0 << 200 << 255;
        QTest::newRow("darker clips at black") << -0.5 << 1.0 << 1.0 << 100 << 0;
        QTest::newRow("contrast keeps mid grey") << 0.0 << 2.0 << 1.0 << 128 << 129;
        QTest::newRow("contrast spreads from mid grey") << 0.0 << 2.0 << 1.0 << 100 << 72;
        QTest::newRow("gamma 2 is a square root") << 0.0 << 1.0 << 2.0 << 64 << 128;
        QTest::newRow("gamma lifts shadows most") << 0.0 << 1.0 << 3.0 << 8 << 81;
        QTest::newRow("gamma below 1 darkens") << 0.0 << 1.0 << 0.5 << 128 << 64;
        QTest::newRow("out-of-range values are held to their range")
            << 9.0 << 100.0 << 0.0 << 128 << 255;
        QTest::newRow("NaN counts as neutral")
            << std::nan("") << std::nan("") << std::nan("") << 77 << 77;
    }
    void colour_tables()
    {
        QFETCH(double, brightness);
        QFETCH(double, contrast);
        QFETCH(double, gamma);
        QFETCH(int, at);
        QFETCH(int, expected);
        const ColourAdjust adjust{brightness, contrast, gamma};
        const std::array<uint8_t, 256> table = adjust.table();
        QVERIFY2(qAbs(int(table[size_t(at)]) - expected) <= 1,
                 qPrintable(QString::number(table[size_t(at)])));
        // Never darker for a brighter input, and black and white at the ends in range.
        for (int i = 1; i < 256; ++i)
            QVERIFY(table[size_t(i)] >= table[size_t(i - 1)]);
    }
};

DASHCAM_TEST_MAIN(TestPictureZoom)
#include "tst_picturezoom.moc"
