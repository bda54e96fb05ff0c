// Hard braking on generated tracks: a 0.5 g stop is marked once (from the accelerometer, and
// from the speed alone), steady driving, pulling away and a sharp turn never; broken readings
// give no marks and no crash.
#include "fixtures/TestMain.h"
#include "gps/HardBraking.h"
#include "gps/TrackTimeline.h"

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(Track)

namespace {

const double kG = 9.80665;

// `rate` Hz for `seconds`: 60 km/h, then from `brakeAt` a steady deceleration of `brakeG`
// until standing (negative: speeding up). The camera's axes are tilted, so gravity is not on
// z alone; `noise` g of wobble on every axis; `lateral` g of turning from `brakeAt` on.
Track drive(double rate, double seconds, double brakeAt, double brakeG, bool accel,
            double noise = 0.05, double lateral = 0)
{
    Track t;
    double speed = 60;
    const int n = int(rate * seconds);
    for (int i = 0; i < n; ++i) {
        const double time = i / rate;
        double a = 0; // g along the direction of travel
        if (time >= brakeAt && brakeG != 0 && (brakeG < 0 || speed > 0)) {
            a = -brakeG;
            speed = std::max(0.0, speed - brakeG * kG * 3.6 / rate);
        }
        TrackSample s;
        s.valid = true;
        s.latitude = 48;
        s.longitude = 11;
        s.speedKmh = speed;
        s.time = time;
        if (accel) {
            const double wobble = noise * std::sin(i * 1.7);
            const double side = time >= brakeAt ? lateral : 0;
            s.hasAccel = true;
            s.accelX = a + wobble;
            s.accelY = 0.17 + side - wobble;
            s.accelZ = 0.98 + wobble;
        }
        t.samples << s;
    }
    return t;
}

} // namespace

class TestHardBraking : public QObject
{
    Q_OBJECT
private slots:
    void generated_data()
    {
        QTest::addColumn<Track>("track");
        QTest::addColumn<int>("marks");
        QTest::addColumn<double>("near"); // where the one mark belongs
        QTest::newRow("0.5 g stop, accelerometer, 10 Hz")
            << drive(10, 60, 30, 0.5, true) << 1 << 30.0;
        QTest::newRow("0.5 g stop, speed only, 10 Hz")
            << drive(10, 60, 30, 0.5, false) << 1 << 30.0;
        QTest::newRow("0.5 g stop, speed only, 1 Hz") << drive(1, 60, 30, 0.5, false) << 1 << 30.0;
        QTest::newRow("0.5 g stop, accelerometer, 1 Hz")
            << drive(1, 60, 30, 0.5, true) << 1 << 30.0;
        QTest::newRow("steady, accelerometer") << drive(10, 120, 1e9, 0, true, 0.15) << 0 << 0.0;
        QTest::newRow("steady, speed only") << drive(10, 120, 1e9, 0, false) << 0 << 0.0;
        QTest::newRow("gentle 0.2 g stop") << drive(10, 60, 30, 0.2, true) << 0 << 0.0;
        QTest::newRow("gentle 0.3 g stop, speed only") << drive(10, 60, 30, 0.3, false) << 0 << 0.0;
        QTest::newRow("pulling away at 0.5 g") << drive(10, 60, 50, -0.5, true) << 0 << 0.0;
        QTest::newRow("0.3 g turn at steady speed")
            << drive(10, 60, 30, 0, true, 0.05, 0.3) << 0 << 0.0;
    }
    void generated()
    {
        QFETCH(Track, track);
        QFETCH(int, marks);
        QFETCH(double, near);
        const QVector<BrakingMark> found = findHardBraking(track, sampleTimes(track, 0));
        QCOMPARE(found.size(), marks);
        if (marks)
            QVERIFY2(std::fabs(found[0].time - near) <= 2.0,
                     qPrintable(QString::number(found[0].time)));
    }

    void twoStops_twoMarks_gForceWithoutGravity()
    {
        Track t = drive(10, 60, 10, 0.5, true);
        const Track again = drive(10, 60, 10, 0.5, true);
        for (TrackSample s : again.samples) {
            s.time += 60;
            t.samples << s;
        }
        const QVector<BrakingMark> found = findHardBraking(t, sampleTimes(t, 0));
        QCOMPARE(found.size(), 2);
        QVERIFY(found[0].fromAccel && found[0].strength > 0.4 && found[0].strength < 0.6);
        // Steady driving reads no G-force: the tilted gravity is taken out.
        QVERIFY(gForces(t)[50] < 0.1);
    }

    void brokenReadings_noMarks()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        Track t = drive(10, 20, 1e9, 0, true);
        t.samples[5].accelX = nan;
        t.samples[6].accelY = inf;
        t.samples[7].speedKmh = nan;
        t.samples[8].valid = false;
        t.samples[8].speedKmh = 0; // a no-fix row with a zero speed is not a stop
        QCOMPARE(findHardBraking(t, sampleTimes(t, 0)).size(), 0);
        QVERIFY(std::isnan(gForces(t)[5]));
        QCOMPARE(findHardBraking(Track(), {}).size(), 0);
        // Fewer times than samples: only the placed samples are looked at.
        QCOMPARE(findHardBraking(drive(10, 60, 30, 0.5, false), {0, 0.1}).size(), 0);
    }
};

DASHCAM_TEST_MAIN(TestHardBraking)
#include "tst_hardbraking.moc"
