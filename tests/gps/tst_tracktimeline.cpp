// Placing samples on the recording's time line: the sample shown at a position (own times
// and the proportional rule) and where the map line breaks.
#include "fixtures/TestMain.h"
#include "gps/TrackTimeline.h"

#include <limits>

namespace {

// Builds one sample at a fixed position, because the tests here vary only the time and whether
// there is a fix.
TrackSample at(double time, bool valid = true)
{
    TrackSample s;
    s.valid = valid;
    s.latitude = 48;
    s.longitude = 11;
    s.time = time;
    return s;
}

// Makes a track whose samples carry their own times. The noFix list holds sample indexes, not
// times, so {1} turns the second sample invalid.
Track timed(const QVector<double> &times, const QVector<int> &noFix = {})
{
    Track t;
    for (int i = 0; i < times.size(); ++i)
        t.samples << at(times[i], !noFix.contains(i));
    return t;
}

// Makes a track of n samples without times, which is what brings the proportional rule into play.
Track untimed(int n)
{
    Track t;
    for (int i = 0; i < n; ++i)
        t.samples << at(TrackSample::kUnknown);
    return t;
}

} // namespace

class TestTrackTimeline : public QObject
{
    Q_OBJECT
private slots:
    // An expected index of -1 means that no sample is to be shown. With own times the answer is
    // the last sample at or before the position.
    void indexAt_data()
    {
        QTest::addColumn<bool>("ownTimes");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("index");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Own times 0.5, 1.0, 1.1, 3.0 (a gap between 1.1 and 3.0).
        QTest::newRow("before the first sample") << true << 0.2 << 10.0 << -1;
        QTest::newRow("exactly on a sample") << true << 1.0 << 10.0 << 1;
        QTest::newRow("just before the next") << true << 1.0999 << 10.0 << 1;
        QTest::newRow("inside the gap: the last before it") << true << 2.9 << 10.0 << 2;
        QTest::newRow("after the last") << true << 99.0 << 10.0 << 3;
        QTest::newRow("length unknown does not matter") << true << 1.05 << 0.0 << 1;
        QTest::newRow("not a number") << true << nan << 10.0 << -1;
        // Proportional, 4 samples.
        QTest::newRow("prop: start") << false << 0.0 << 8.0 << 0;
        // The index is position / length * count rounded down, here 4.0 / 8.0 * 4 = 2. The next
        // row gives 1.995 and so stays on 1.
        QTest::newRow("prop: middle") << false << 4.0 << 8.0 << 2;
        QTest::newRow("prop: just below a step") << false << 3.99 << 8.0 << 1;
        // The plain formula would give 10 here, so the result is held to the last index, 3. A
        // negative position is held to 0 in the same way.
        QTest::newRow("prop: past the end") << false << 20.0 << 8.0 << 3;
        QTest::newRow("prop: negative") << false << -1.0 << 8.0 << 0;
        // A length of 0 cannot be divided by, and the first sample is the answer.
        QTest::newRow("prop: no length") << false << 3.0 << 0.0 << 0;
    }
    void indexAt()
    {
        QFETCH(bool, ownTimes);
        QFETCH(double, current);
        QFETCH(double, duration);
        QFETCH(int, index);
        const Track track = ownTimes ? timed({0.5, 1.0, 1.1, 3.0}) : untimed(4);
        QCOMPARE(sampleIndexAt(track, current, duration), index);
    }

    // The track is 60 s long with a sample each 0.1 s. One second of it, looked at in steps of 5
    // ms, must show ten different samples, 100 to 109.
    void tenHertz_movesTenTimesASecond()
    {
        QVector<double> times;
        for (int i = 0; i < 600; ++i)
            times << i * 0.1;
        const Track track = timed(times);
        QSet<int> shown;
        // The tiny offset keeps a position meant to fall on a sample from landing just below it
        // through rounding of i * 0.1.
        for (int ms = 10000; ms < 11000; ms += 5)
            shown.insert(sampleIndexAt(track, ms / 1000.0 + 1e-9, 60));
        QCOMPARE(shown.size(), 10);
        QCOMPARE(sampleTimes(track, 60).value(123), 12.3);
        // Without own times the samples are spread evenly from 0: 8 s over 4 samples is a step of
        // 2 s.
        QCOMPARE(sampleTimes(untimed(4), 8), QVector<double>({0, 2, 4, 6}));
    }

    // A true at index i means the line does not join sample i to the one before it.
    void lineBreaks_data()
    {
        QTest::addColumn<QVector<double>>("times");
        QTest::addColumn<QVector<int>>("noFix");
        QTest::addColumn<QVector<bool>>("breaks");
        QTest::newRow("steady 1 Hz") << QVector<double>{0, 1, 2, 3} << QVector<int>{}
                                     << QVector<bool>{false, false, false, false};
        QTest::newRow("one second missing is still a line")
            << QVector<double>{0, 1, 3, 4} << QVector<int>{} << QVector<bool>{0, 0, 0, 0};
        QTest::newRow("a pause of a minute")
            << QVector<double>{0, 1, 2, 62, 63} << QVector<int>{} << QVector<bool>{0, 0, 0, 1, 0};
        // The break is flagged at index 2, the first fix after the hole, and not at the invalid
        // sample itself.
        QTest::newRow("no-fix sample between fixes")
            << QVector<double>{0, 1, 2, 3} << QVector<int>{1} << QVector<bool>{0, 0, 1, 0};
        QTest::newRow("no fix at the start is no break")
            << QVector<double>{0, 1, 2} << QVector<int>{0} << QVector<bool>{0, 0, 0};
        // The hole of 0.5 s is five times the usual step and still no break, so a large multiple
        // of a short step is not enough.
        QTest::newRow("10 Hz with half a second lost")
            << QVector<double>{0, 0.1, 0.2, 0.7, 0.8} << QVector<int>{}
            << QVector<bool>{0, 0, 0, 0, 0};
    }
    void lineBreaks()
    {
        QFETCH(QVector<double>, times);
        QFETCH(QVector<int>, noFix);
        QFETCH(QVector<bool>, breaks);
        // The leading colons are needed because the slot of the same name hides the free function.
        QCOMPARE(::lineBreaks(timed(times, noFix)), breaks);
        // Without times only the missing fixes break the line.
        Track plain = timed(times, noFix);
        for (TrackSample &s : plain.samples)
            s.time = TrackSample::kUnknown;
        // Works out the breaks from the missing fixes alone, so the minute-long pause no longer
        // counts. This simple model fits single missing samples as in the rows above, not runs of
        // them.
        QVector<bool> expected(times.size(), false);
        for (int i : noFix)
            if (i > 0 && i + 1 < times.size())
                expected[i + 1] = true;
        QCOMPARE(::lineBreaks(plain), expected);
    }
};

DASHCAM_TEST_MAIN(TestTrackTimeline)
#include "tst_tracktimeline.moc"
