// The speed chart: values under the cursor and the pointer at gaps, on a 10 Hz track and on a
// track without sample times; click and drag ask for seeks; marks and the jump to the next.
#include "config/VcConfigure.h"
#include "dashboard/SpeedChart.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"

#include <QPainter>
#include <QSignalSpy>
#include <cmath>
#include <functional>

namespace {

// 10 Hz from 2.0 s to 59.9 s of a 60 s recording: speed 50 km/h rising by 1 km/h a second, G-force
// readings; no fix from 20.0 to 21.9 s, and nothing at all between 40 and 45 s.
Track tenHertz()
{
    // The list ends up with 530 samples, not 580: the 50 steps from 40.0 to 44.9 s are skipped, so
    // index and time part ways there. Index 379 is 39.9 s and index 380 is already 45.0 s. The
    // expected sample numbers in valuesAt_data() count on this.
    Track t;
    for (int i = 0; i < 580; ++i) {
        // The time is computed from the index rather than added up, so rounding errors do not pile
        // up. The 1e-9 margins below keep a time that lands a hair under 20, 22, 40 or 45 on the
        // intended side of the limit.
        const double time = 2.0 + i * 0.1;
        if (time >= 40 - 1e-9 && time < 45 - 1e-9)
            continue;
        TrackSample s;
        // Samples 180 to 199 lose only their fix; they keep their time and their G readings, so
        // the chart can be asked for a G value where it has no speed.
        s.valid = !(time >= 20 - 1e-9 && time < 22 - 1e-9);
        s.latitude = 48;
        s.longitude = 11;
        s.speedKmh = 50 + (time - 2.0);
        s.time = time;
        s.hasAccel = true;
        s.accelX = 0;
        // The single sideways reading sits at 32.0 s (2.0 + 300 × 0.1). It comes before the
        // skipped stretch, so its list index is 300 as well.
        s.accelY = i == 300 ? 0.3 : 0;
        s.accelZ = 1;
        t.samples << s;
    }
    return t;
}

// Samples rise by 1 km/h each, so a speed tells which sample was picked: with `kmh` 30, sample 5
// reads 35. Sample 2 has no fix, and neither times nor G readings are set.
Track untimed(int n, double kmh)
{
    Track t;
    for (int i = 0; i < n; ++i) {
        TrackSample s;
        s.valid = i != 2;
        s.latitude = 48;
        s.longitude = 11;
        s.speedKmh = kmh + i;
        t.samples << s;
    }
    return t;
}

// One hour at 10 Hz at a steady 60 km/h; `odd` sample at `kmh`.
Track hourWith(int odd, double kmh)
{
    Track t;
    for (int i = 0; i < 36000; ++i) {
        TrackSample s;
        s.valid = true;
        s.latitude = 48;
        s.longitude = 11;
        // A sample lasts a tenth of a second, so `odd` 20005 stands at 2000.5 s with 60 km/h on
        // both sides of it.
        s.speedKmh = i == odd ? kmh : 60;
        s.time = i * 0.1;
        t.samples << s;
    }
    return t;
}

// Painting into an image of the chart's own size makes image pixels and widget coordinates the
// same, so xForTime() and plotRect() can index the result directly. QImage leaves its pixels
// uninitialised, so comparing whole images needs render() to cover the full area.
QImage painted(SpeedChart &chart)
{
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    chart.render(painter);
    return image;
}

// The rows of column `x` painted in the speed line's colour.
QVector<int> speedRows(const QImage &image, int x)
{
    // Rows are collected from top to bottom, so first() is the highest painted pixel and last()
    // the lowest. Only the exact colour counts: blended edge pixels are left out, and a column
    // without the line gives an empty list.
    QVector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == QColor(0, 150, 214))
            rows << y;
    return rows;
}

} // namespace

// The slots share the stored "Speed" setting and the loaded language, and some change them on the
// way, so each slot relies on init() for its starting state. The charts themselves are local to
// the slots.
class TestSpeedChart : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, which undoes the mph unit
    // and the Chinese captions that earlier slots leave behind.
    void init()
    {
        VcConfigure().setInt("Speed", 0); // km/h
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
    }

    // A card's event is a flag at its time; a new track without events drops it.
    void eventMarks_areDrawnAtTheirTime()
    {
        SpeedChart chart;
        chart.resize(600, 120);
        chart.setTrack(tenHertz());
        chart.setDuration(60);
        chart.setEventMarks({30.0});
        const QColor event(250, 210, 60);
        const int x = chart.xForTime(30);
        // The check reads one pixel in the middle row of the plot, so the mark has to reach that
        // far down to be found.
        QImage image = painted(chart);
        QCOMPARE(image.pixelColor(x, chart.plotRect().center().y()), event);
        QVERIFY(image.pixelColor(chart.xForTime(10), chart.plotRect().center().y()) != event);
        // The size and the duration are the same after the reload, so `x` still names the column
        // of 30 s and the same pixel can be read again.
        chart.clear();
        chart.setTrack(tenHertz());
        chart.setDuration(60);
        image = painted(chart);
        QVERIFY(image.pixelColor(x, chart.plotRect().center().y()) != event);
    }

    void valuesAt_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("sample");
        QTest::addColumn<double>("speed"); // NaN: no speed shown
        QTest::addColumn<double>("g");
        const double nan = std::nan("");
        // The first sample is at 2.0 s, so at 1.0 s there is none to show yet: index -1 and no
        // values.
        QTest::newRow("before the first sample") << true << 1.0 << -1 << nan << nan;
        QTest::newRow("on a sample") << true << 5.0 << 30 << 53.0 << 0.0;
        // The sample at or before the time counts, without interpolation: 5.05 s still gives index
        // 30, taken at 5.0 s, with 50 + 3.0 = 53 km/h.
        QTest::newRow("between 10 Hz samples") << true << 5.05 << 30 << 53.0 << 0.0;
        QTest::newRow("next sample") << true << 5.1 << 31 << 53.1 << 0.0;
        QTest::newRow("no-fix gap: no speed, G still read") << true << 21.0 << 190 << nan << 0.0;
        QTest::newRow("first fix after the gap") << true << 22.0 << 200 << 70.0 << 0.0;
        // The readings hold a steady 1 on the Z axis, yet 0.3 is expected here and 0 elsewhere, so
        // that constant part must not show up in the G value.
        QTest::newRow("the G reading") << true << 32.0 << 300 << 80.0 << 0.3;
        QTest::newRow("silent gap: the last sample before it")
            << true << 42.0 << 379 << 87.9 << 0.0;
        // The last sample, index 529, was taken at 59.9 s: 50 + 57.9 = 107.9 km/h. Times beyond it
        // keep returning this sample.
        QTest::newRow("after the end") << true << 99.0 << 529 << 107.9 << 0.0;
        // Without times the samples are spread evenly over the duration: 25 / 60 × 6 = 2.5, which
        // gives sample 2, the one without a fix.
        QTest::newRow("no times: proportional") << false << 25.0 << 2 << nan << nan;
        QTest::newRow("no times: start") << false << 0.0 << 0 << 30.0 << nan;
        // 60 / 60 × 6 would be index 6, one past the end; the expected answer is the last sample,
        // 5.
        QTest::newRow("no times: end") << false << 60.0 << 5 << 35.0 << nan;
    }
    void valuesAt()
    {
        QFETCH(bool, timed);
        QFETCH(double, time);
        QFETCH(int, sample);
        QFETCH(double, speed);
        QFETCH(double, g);
        SpeedChart chart;
        chart.setTrack(timed ? tenHertz() : untimed(6, 30));
        chart.setDuration(60);
        const SpeedChart::Values v = chart.valuesAt(time);
        QCOMPARE(v.sample, sample);
        // A difference involving NaN is NaN and fails every comparison, so an expected "no value"
        // needs its own branch instead of the tolerance check.
        if (std::isnan(speed))
            QVERIFY2(std::isnan(v.speed), qPrintable(QString::number(v.speed)));
        else
            QVERIFY2(std::fabs(v.speed - speed) < 1e-6, qPrintable(QString::number(v.speed)));
        if (std::isnan(g))
            QVERIFY(std::isnan(v.g));
        else
            QVERIFY2(std::fabs(v.g - g) < 1e-6, qPrintable(QString::number(v.g)));
    }

    void hoverText_inUnit_andAtGaps()
    {
        SpeedChart chart;
        chart.setTrack(tenHertz());
        chart.setDuration(60);
        QCOMPARE(chart.hoverText(5.05), QString("00:05   53 km/h   0.00 g"));
        QCOMPARE(chart.hoverText(21.0), QString("00:21   – km/h   0.00 g"));
        VcConfigure().setInt("Speed", 1);
        // The unit is changed in the settings first and then applied to the chart. 80 km/h at 32 s
        // becomes 49.7 mph, shown as 50.
        chart.applySpeedUnit();
        QCOMPARE(chart.hoverText(32.0), QString("00:32   50 mph   0.30 g"));
        // Without readings there is no G part.
        chart.setTrack(untimed(6, 30));
        // The chart keeps its unit when the track changes: 30 km/h is 18.6 mph, shown as 19.
        QCOMPARE(chart.hoverText(0), QString("00:00   19 mph"));
    }

    void clickAndDrag_seek_cursorAndMarks()
    {
        SpeedChart chart;
        chart.resize(800, 120);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QSignalSpy seeks(&chart, &SpeedChart::seekRequested);
        QTest::mouseClick(&chart, Qt::LeftButton, {}, chart.plotRect().center());
        QCOMPARE(seeks.size(), 0); // nothing to seek in without a track

        Track track = tenHertz();
        // A hard stop at 50 s: 40 km/h gone in a second.
        for (TrackSample &s : track.samples)
            if (s.time >= 50)
                s.speedKmh = std::max(0.0, s.speedKmh - 40 * (s.time - 50));
        // With the G readings switched off, the mark expected below can come from the speeds
        // alone.
        for (TrackSample &s : track.samples)
            s.hasAccel = false;
        chart.setTrack(track);
        chart.setDuration(60);
        // Exactly one mark: neither the stretch without a fix at 20 s nor the silent one at 40 s
        // may count as a stop.
        QCOMPARE(chart.marks().size(), 1);
        QVERIFY(std::fabs(chart.marks()[0].time - 50) < 0.5);
        QVERIFY(std::fabs(chart.nextMark(10) - chart.marks()[0].time) < 1e-9);
        // nextMark() looks strictly after the given time. Asked at the mark's own time it has
        // nothing further and returns NaN, so repeated jumps cannot stick to one mark.
        QVERIFY(std::isnan(chart.nextMark(chart.marks()[0].time)));

        const QRect r = chart.plotRect();
        const QPoint quarter(r.left() + r.width() / 4, r.center().y());
        QTest::mouseClick(&chart, Qt::LeftButton, {}, quarter);
        QCOMPARE(seeks.size(), 1);
        // A quarter of 60 s is 15 s; the click can only be as exact as one pixel, which is worth
        // 60 / width seconds.
        QVERIFY(std::fabs(seeks[0][0].toDouble() - 15) <= 60.0 / r.width());
        // A drag asks again on every move; outside the plot it stays at the ends.
        QTest::mousePress(&chart, Qt::LeftButton, {}, quarter);
        // The event is built by hand so that it looks like a move during a drag: no button
        // changed, but the left one is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(r.right() + 30, r.center().y()), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(r.right() + 30, r.center().y()));
        // Compared without tolerance, because a position 30 pixels right of the plot must be
        // clamped to the duration itself.
        QCOMPARE(seeks.last()[0].toDouble(), 60.0);

        chart.setPosition(30);
        QCOMPARE(chart.xForTime(chart.position()), r.left() + r.width() / 2);
        const QString keep = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!keep.isEmpty()) {
            // No button is held here, so this is a hover and not a drag; 21 s lies in the stretch
            // without a fix.
            QMouseEvent hover(QEvent::MouseMove, QPointF(chart.xForTime(21), r.center().y()),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&chart, &hover);
            chart.grab().save(keep + "/chart.png");
        }
    }

    // Shift and a drag mark a range for export instead of seeking; a click near a mark takes
    // the mark's time; the range is shaded until it is taken away.
    void shiftDrag_marksARange_andMomentsSnapToMarks()
    {
        SpeedChart chart;
        chart.resize(800, 120);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.setTrack(tenHertz());
        chart.setDuration(60);
        chart.setEventMarks({40});
        QSignalSpy seeks(&chart, &SpeedChart::seekRequested);
        QSignalSpy ranges(&chart, &SpeedChart::exportRangeDragged);
        const QRect r = chart.plotRect();
        const int y = r.center().y();
        // The drag runs backwards, from 45 s down to 15 s, to show that the range is still
        // reported with its earlier end first.
        QTest::mousePress(&chart, Qt::LeftButton, Qt::ShiftModifier, QPoint(chart.xForTime(45), y));
        QMouseEvent move(QEvent::MouseMove, QPointF(chart.xForTime(20), y), Qt::NoButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&chart, &move);
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::ShiftModifier,
                            QPoint(chart.xForTime(15), y));
        QCOMPARE(seeks.count(), 0);
        // One report comes from the move and one from the release. The last one holds the final
        // range, with the release point at 15 s and not the 20 s of the move.
        QCOMPARE(ranges.count(), 2);
        // xForTime() gives whole pixels, and one pixel of this plot is worth roughly 0.08 s, hence
        // the tolerance of 0.1.
        QVERIFY(std::fabs(ranges.last().at(0).toDouble() - 15) < 0.1);
        QVERIFY(std::fabs(ranges.last().at(1).toDouble() - 45) < 0.1);
        // A plain click seeks again.
        QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(chart.xForTime(30), y));
        QCOMPARE(seeks.count(), 1);

        // Four pixels are about 0.3 s, so an exact 40.0 can only come from snapping to the mark.
        // The next check, 10 s away from it, must get the time under the cursor.
        QCOMPARE(chart.momentNear(chart.xForTime(40) + 4), 40.0);
        QVERIFY(std::fabs(chart.momentNear(chart.xForTime(30)) - 30) < 0.1);

        chart.setExportRange(15, 45);
        const QImage shaded = chart.grab().toImage();
        // NaN as the start takes the range away, whatever the end is; exportRangeFrom() then
        // reports -1.
        chart.setExportRange(std::nan(""), 45);
        QCOMPARE(chart.exportRangeFrom(), -1.0);
        const QImage plain = chart.grab().toImage();
        const QPoint inside(chart.xForTime(25), r.top() + 3);
        QVERIFY(shaded.pixelColor(inside) != plain.pixelColor(inside));
        // 55 s lies beyond the range, so this pixel must be the same in both pictures: the shading
        // stops at the range's end.
        const QPoint outside(chart.xForTime(55), r.top() + 3);
        QCOMPARE(shaded.pixelColor(outside), plain.pixelColor(outside));
    }

    void longTrack_oneSampleSpikeOrDip_isDrawn_data()
    {
        // Changes under 15 km/h, so no braking mark is drawn over them.
        QTest::addColumn<double>("kmh");
        // The steps from 60 km/h are 14 up and 13 down. Averaging the 20 samples of a column would
        // shrink the spike to 0.7 km/h, and picking one sample per column could miss it, so both
        // rows fail unless the column's extremes are drawn.
        QTest::newRow("spike") << 74.0;
        QTest::newRow("dip") << 47.0;
    }
    void longTrack_oneSampleSpikeOrDip_isDrawn()
    {
        // 36 000 samples over about 1 800 columns: 20 samples share each column.
        QFETCH(double, kmh);
        const int odd = 20005;
        SpeedChart chart;
        chart.resize(1920, 150);
        chart.setTrack(hourWith(odd, kmh));
        chart.setDuration(3600);
        // This keeps the playback cursor at the left edge, far from the columns examined below.
        chart.setPosition(0);
        QVERIFY(chart.marks().isEmpty());
        const QImage image = painted(chart);
        const QRect r = chart.plotRect();
        // 2000.5 s of 3600 s is about 0.556 of the width, so in a plot 1800 pixels wide the odd
        // sample falls in column 1000. Fifty columns to the left is some 100 s earlier, where the
        // speed is steady.
        const int x = r.left() + int(odd * 0.1 / 3600 * r.width());
        const QVector<int> steady = speedRows(image, x - 50), there = speedRows(image, x);
        QVERIFY(!steady.isEmpty() && !there.isEmpty());
        // About 20 pixels away from the steady line on either scale.
        const QString rows = QString("%1-%2 against %3-%4")
                                 .arg(there.first())
                                 .arg(there.last())
                                 .arg(steady.first())
                                 .arg(steady.last());
        // Image rows count downwards, so a higher speed means a smaller row number: the spike is
        // judged by its top row, the dip by its bottom row.
        if (kmh > 60)
            QVERIFY2(there.first() < steady.first() - 15, qPrintable(rows));
        else
            QVERIFY2(there.last() > steady.last() + 15, qPrintable(rows));
    }

    void layer_keptForPlayback_rebuiltOnEveryChange()
    {
        // After each change the chart paints what a chart made fresh in that state paints.
        struct State
        {
            // The state the tested chart should be in. Each change below writes to it and to the
            // chart in one expression, so the two cannot drift apart.
            Track track = tenHertz();
            double duration = 60;
            QSize size{600, 100};
            int unit = 0;
        } state;
        SpeedChart chart;
        auto fresh = [&] {
            // The unit is stored before the new chart is created, so that it starts out in that
            // unit. The position is copied from the tested chart, because a cursor elsewhere would
            // make the pictures differ.
            VcConfigure().setInt("Speed", state.unit);
            SpeedChart other;
            other.resize(state.size);
            other.setTrack(state.track);
            other.setDuration(state.duration);
            other.setPosition(chart.position());
            return painted(other);
        };
        chart.resize(state.size);
        chart.setTrack(state.track);
        chart.setDuration(state.duration);
        QCOMPARE(painted(chart), fresh());
        const int built = chart.layerBuilds();
        // Three setters ran before the first painting, yet one build is expected: the layer is
        // made when it is painted, not on each call.
        QCOMPARE(built, 1);
        chart.setPosition(30); // playback: the cursor moves, the layer stays
        const QImage moved = painted(chart);
        QCOMPARE(chart.layerBuilds(), built);
        QCOMPARE(moved, fresh());

        // The changes build on each other: the timed track at the end is drawn with 90 s, 900 x
        // 130 and mph still in force. The names only label a failure.
        const std::vector<std::pair<const char *, std::function<void()>>> changes{
            {"track", [&] { chart.setTrack(state.track = untimed(40, 20)); }},
            {"duration", [&] { chart.setDuration(state.duration = 90); }},
            {"size", [&] { chart.resize(state.size = QSize(900, 130)); }},
            {"unit",
             [&] {
                 VcConfigure().setInt("Speed", state.unit = 1);
                 chart.applySpeedUnit();
             }},
            {"back to a timed track", [&] { chart.setTrack(state.track = tenHertz()); }},
        };
        for (const auto &[name, change] : changes) {
            const int before = chart.layerBuilds();
            change();
            const QImage after = painted(chart);
            // Exactly one more build: none would mean a stale layer, two would mean wasted work.
            // fresh() paints a chart of its own, so it does not add to this count.
            QVERIFY2(chart.layerBuilds() == before + 1, name);
            QVERIFY2(after == fresh(), name);
        }
        // A language change draws the captions again.
        const int before = chart.layerBuilds();
        VcLanguage::load("chinese");
        chart.retranslate();
        QVERIFY(painted(chart) != moved);
        QCOMPARE(chart.layerBuilds(), before + 1);
        // The language is shared by all charts, so the fresh one is captioned in Chinese as well
        // and the pictures can be compared whole.
        QCOMPARE(painted(chart), fresh());
    }

    void hostileTrack_drawsWithoutTrouble()
    {
        Track t;
        for (int i = 0; i < 50; ++i) {
            TrackSample s;
            s.valid = true;
            // Two of three speeds are NaN; the rest are 1e300 for odd `i` and -5 for even. The
            // other patterns repeat every 7 and every 5 samples, so the bad values meet in
            // changing combinations: sample 3 has 1e300 with an infinite reading, sample 21 has
            // 1e300 and no usable time.
            s.speedKmh = i % 3 ? std::nan("") : (i % 2 ? 1e300 : -5);
            s.time = i % 7 ? i : std::nan("");
            s.hasAccel = true;
            s.accelX = i % 5 ? std::numeric_limits<double>::infinity() : 0;
            t.samples << s;
        }
        SpeedChart chart;
        chart.resize(400, 100);
        chart.setTrack(t);
        chart.setDuration(std::nan(""));
        chart.setPosition(std::numeric_limits<double>::infinity());
        // grab() forces a real painting with the NaN duration and the infinite position still set.
        QVERIFY(!chart.grab().isNull());
        // The result is not looked at; the call only has to return for a time far before any
        // sample.
        chart.valuesAt(-1e300);
        chart.clear();
        QVERIFY(!chart.hasTrack());
    }
};

DASHCAM_TEST_MAIN(TestSpeedChart)
#include "tst_speedchart.moc"
