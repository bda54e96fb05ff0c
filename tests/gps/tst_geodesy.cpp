// Datum corrections and distance. The expected values were computed separately (the same
// formulas evaluated in double precision outside this code base) and are compared to the last
// few units in the last place, since the map pages place markers with exactly these numbers.
#include "fixtures/TestMain.h"
#include "gps/Geodesy.h"
#include "gps/VcLocation.h"

#include <cmath>
#include <limits>

namespace {

// The tolerance scales with the larger of the two values: near 116.4 it is about 1e-13. It shrinks
// to nothing against an expected 0, so only an exact zero passes there, and a NaN on either side
// fails.
bool near(double a, double b)
{
    // Covers equal infinities too, whose difference would be NaN and fail the comparison below.
    if (a == b)
        return true;
    return std::fabs(a - b) <=
           4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
}

QByteArray show(double a, double b)
{
    // 17 significant digits tell any two different doubles apart, so a miss in the last place is
    // visible in the message.
    return (QString::number(a, 'g', 17) + " vs " + QString::number(b, 'g', 17)).toLatin1();
}

VcLocation at(double lat, double lon)
{
    VcLocation l;
    l.latitude = lat;
    l.longitude = lon;
    return l;
}

} // namespace

class TestGeodesy : public QObject
{
    Q_OBJECT
private slots:
    void defaultPoint()
    {
        // QCOMPARE's tolerance for doubles is relative, so against 0.0 it accepts nothing but
        // zero.
        GPSPoint p;
        QCOMPARE(p.latitude, 0.0);
        QCOMPARE(p.longitude, 0.0);
    }

    void unitFactors()
    {
        QCOMPARE(kKnotsToKmh, 1.852);
        // The seven-digit value is pinned: a more precise 0.621371192 differs by about 1e-8, well
        // beyond QCOMPARE's tolerance, and would fail.
        QCOMPARE(kKmToMiles, 0.6213712);
    }

    void conversions_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("gcjLat");
        QTest::addColumn<double>("gcjLon");
        QTest::addColumn<double>("bdLat");
        QTest::addColumn<double>("bdLon");
        // Outside China: GCJ-02 passes it through; BD-09 of it still shifts.
        QTest::newRow("10, 60") << 10.0 << 60.0 << 10.0 << 60.0 << 10.006182847480241
                                << 60.006487084565386;
        // Inside the box the shift can go either way: here latitude drops by about 0.0029 while
        // longitude rises by about 0.0032.
        QTest::newRow("22.5, 105.5") << 22.5 << 105.5 << 22.497069311512366 << 105.50315999568542
                                     << 22.503180896530587 << 105.50963932739099;
        QTest::newRow("39.9, 116.4") << 39.9 << 116.4 << 39.901403529849404 << 116.40624278491117
                                     << 39.90773378164862 << 116.41262802928223;
        // Just outside each edge of the box.
        QTest::newRow("west of box")
            << 30.0 << 72.003 << 30.0 << 72.003 << 30.00621334943907 << 72.00941110773327;
        QTest::newRow("north of box")
            << 55.8272 << 100.0 << 55.8272 << 100.0 << 55.83305964441324 << 100.00660101633456;
    }

    void conversions()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, gcjLat);
        QFETCH(double, gcjLon);
        QFETCH(double, bdLat);
        QFETCH(double, bdLon);
        const GPSPoint g = wgs84ToGcj02(GPSPoint(lat, lon));
        QVERIFY2(near(g.latitude, gcjLat), show(g.latitude, gcjLat));
        QVERIFY2(near(g.longitude, gcjLon), show(g.longitude, gcjLon));
        // Takes the computed GCJ-02 point, not the expected column, so the two steps are tested as
        // a chain. The GCJ-02 checks come first and end the row on failure, which shows the step
        // at fault.
        const GPSPoint b = gcj02ToBd09(g);
        QVERIFY2(near(b.latitude, bdLat), show(b.latitude, bdLat));
        QVERIFY2(near(b.longitude, bdLon), show(b.longitude, bdLon));
    }

    void distance_data()
    {
        QTest::addColumn<double>("lat1");
        QTest::addColumn<double>("lon1");
        QTest::addColumn<double>("lat2");
        QTest::addColumn<double>("lon2");
        QTest::addColumn<double>("km");
        // About 111.2018 * cos(22.5 degrees) / 1000. Subtracting such close longitudes magnifies
        // rounding, so merely reordering the formula may miss the tolerance.
        QTest::newRow("0.001 degree at 22.5")
            << 22.5 << 114.0 << 22.5 << 114.001 << 0.10273705386825849;
        // Fixes the Earth radius at 6371.393 km: 111.2017858 * 180 / pi.
        QTest::newRow("1 degree on the equator") << 0.0 << 0.0 << 0.0 << 1.0 << 111.20178578851908;
        QTest::newRow("same point") << 39.9 << 116.4 << 39.9 << 116.4 << 0.0;
    }

    void distance()
    {
        QFETCH(double, lat1);
        QFETCH(double, lon1);
        QFETCH(double, lat2);
        QFETCH(double, lon2);
        QFETCH(double, km);
        const double d = distanceKm(at(lat1, lon1), at(lat2, lon2));
        QVERIFY2(near(d, km), show(d, km));
        QVERIFY2(near(distanceKm(at(lat2, lon2), at(lat1, lon1)), km), "symmetric");
    }

    void distance_ignoresValidity()
    {
        // The row for one degree on the equator, with one end marked invalid: the distance must
        // not change.
        VcLocation a = at(0, 0), b = at(0, 1);
        a.valid = false;
        QVERIFY(near(distanceKm(a, b), 111.20178578851908));
    }

    // The direction a course-less track moves in: east, then a corner, then north; a no-fix row
    // passed over; a car standing still and a jump of kilometres have none.
    void coursesFromMovement_turnWithTheFixes()
    {
        Track t;
        const auto add = [&](double lat, double lon, bool valid = true) {
            TrackSample s;
            s.valid = valid;
            s.latitude = lat;
            s.longitude = lon;
            t.samples << s;
        };
        add(50, 30);
        add(50, 30.001);
        add(0, 0, false);
        add(50, 30.002);
        add(50.001, 30.002);
        add(50.002, 30.002);
        add(50.002, 30.002); // standing
        add(50.002, 30.002);
        add(50.2, 30.002); // 22 km on
        const QVector<double> c = coursesFromMovement(t);
        QCOMPARE(c.size(), t.samples.size());
        QVERIFY2(std::fabs(c[0] - 90) < 0.01 && std::fabs(c[1] - 90) < 0.01,
                 qPrintable(show(c[0], 90)));
        QVERIFY(std::isnan(c[2]));
        QVERIFY(c[3] > 10 && c[3] < 80); // the corner: between east and north
        QVERIFY(std::fabs(c[4]) < 0.01 || std::fabs(c[4] - 360) < 0.01);
        QVERIFY(std::isnan(c[6]));
        QVERIFY(std::isnan(c[8]));
    }
};

DASHCAM_TEST_MAIN(TestGeodesy)
#include "tst_geodesy.moc"
