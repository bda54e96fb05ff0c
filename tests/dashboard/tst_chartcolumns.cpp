// Reducing a line to its columns of pixels: each column keeps its lowest and highest value,
// so a one-sample spike or dip among many samples survives; gaps split the runs; sparse runs
// keep their points.
#include "dashboard/ChartColumns.h"
#include "fixtures/TestMain.h"

#include <cmath>

namespace {

const double kNaN = std::nan("");

// `n` samples at 10 Hz over one second per column at xScale 1: 10 samples a column.
struct Series
{
    QVector<double> times, values;
    QVector<bool> breaks;
};

Series steady(int n, double value)
{
    Series s;
    for (int i = 0; i < n; ++i) {
        s.times << i * 0.1;
        s.values << value;
    }
    return s;
}

} // namespace

class TestChartColumns : public QObject
{
    Q_OBJECT
private slots:
    void denseRun_keepsEachColumnsExtremes_data()
    {
        QTest::addColumn<int>("sample"); // the one sample that differs
        QTest::addColumn<double>("value");
        QTest::newRow("spike in a column's middle") << 355 << 180.0;
        QTest::newRow("braking dip") << 355 << 0.0;
        QTest::newRow("spike as a column's first sample") << 350 << 180.0;
        QTest::newRow("spike as a column's last sample") << 359 << 180.0;
        QTest::newRow("dip in the very last sample") << 999 << 3.0;
    }
    void denseRun_keepsEachColumnsExtremes()
    {
        QFETCH(int, sample);
        QFETCH(double, value);
        Series s = steady(1000, 60);
        s.values[sample] = value;
        const QVector<ChartRun> runs = chartRuns(s.times, s.values, s.breaks, 10, 1, 200);
        QCOMPARE(runs.size(), 1);
        const ChartRun &run = runs[0];
        QVERIFY(run.dense);
        QVERIFY(run.points.isEmpty());
        QCOMPARE(run.columns.size(), 100);
        for (const ChartColumn &c : run.columns) {
            const bool odd = c.x == 10 + sample / 10;
            QCOMPARE(c.low, odd ? std::min(value, 60.0) : 60.0);
            QCOMPARE(c.high, odd ? std::max(value, 60.0) : 60.0);
        }
    }

    void gapsSplitRuns_sparseRunsKeepPoints()
    {
        // Samples a column apart: a sparse line through every sample.
        Series sparse;
        for (int i = 0; i < 6; ++i) {
            sparse.times << i * 2.0;
            sparse.values << 10.0 * i;
        }
        QVector<ChartRun> runs = chartRuns(sparse.times, sparse.values, {}, 0, 10, 1000);
        QCOMPARE(runs.size(), 1);
        QVERIFY(!runs[0].dense);
        QCOMPARE(runs[0].points.size(), 6);
        QCOMPARE(runs[0].points[3], QPointF(60, 30));

        // A value that is not a number, and a break flag, each end a run; a sample without a
        // time is left out without ending it.
        Series s = steady(300, 50);
        s.values[100] = kNaN;
        s.breaks.fill(false, 300);
        s.breaks[200] = true;
        s.times[250] = kNaN;
        runs = chartRuns(s.times, s.values, s.breaks, 0, 1, 100);
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0].columns.first().x, 0);
        QCOMPARE(runs[0].columns.last().x, 9);
        QCOMPARE(runs[1].columns.first().x, 10);
        QCOMPARE(runs[2].columns.first().x, 20);
        QCOMPARE(runs[2].columns.last().x, 29);
        for (const ChartRun &run : runs)
            QVERIFY(run.dense);

        // Times beyond the plot are held at its ends.
        Series wide = steady(3, 1);
        wide.times = {-50, 5, 1e9};
        runs = chartRuns(wide.times, wide.values, {}, 10, 1, 20);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].columns.size(), 3);
        QCOMPARE(runs[0].columns[0].x, 10);
        QCOMPARE(runs[0].columns[2].x, 20);
    }

    void hostileInput_givesBoundedRuns()
    {
        QVERIFY(chartRuns({}, {}, {}, 0, 1, 100).isEmpty());
        // Fewer values than times, infinite values and times, breaks longer than the series.
        const QVector<double> times{0, 1, std::numeric_limits<double>::infinity(), 3, kNaN};
        const QVector<double> values{1, std::numeric_limits<double>::infinity(), 2, 3};
        const QVector<ChartRun> runs =
            chartRuns(times, values, QVector<bool>(50, true), 0, 1e300, 100);
        QCOMPARE(runs.size(), 2); // sample 0, and sample 3 (2 has no time)
        for (const ChartRun &run : runs)
            for (const ChartColumn &c : run.columns)
                QVERIFY(c.x >= 0 && c.x <= 100);
    }
};

DASHCAM_TEST_MAIN(TestChartColumns)
#include "tst_chartcolumns.moc"
