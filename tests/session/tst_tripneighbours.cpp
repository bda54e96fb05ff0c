// Which clip of a camera comes before or after another in a trip, and where it starts in the
// other's seconds: the same camera only, the trip's ends and a gap between moments kept.
#include "fixtures/TestMain.h"
#include "session/TripNeighbours.h"

#include <QtTest>

namespace {

Clip clip(const QString &path, Camera camera, WallMs start, double duration)
{
    Clip c;
    c.path = path;
    c.name.camera = camera;
    c.start = start;
    c.duration = duration;
    return c;
}

// Three 60 s moments 2 s apart; the rear starts a second after the front, and the last
// moment has no rear.
Trip threeMoments()
{
    Trip trip;
    trip.start = 1000000;
    for (int m = 0; m < 3; ++m) {
        Moment moment;
        moment.start = trip.start + m * 62000;
        moment.duration = 60;
        moment.clips.append(
            clip(QStringLiteral("f%1.mp4").arg(m), Camera::Front, moment.start, 60));
        if (m < 2)
            moment.clips.append(
                clip(QStringLiteral("r%1.mp4").arg(m), Camera::Rear, moment.start + 1000, 60));
        trip.moments.append(moment);
    }
    trip.duration = 2 * 62 + 60;
    return trip;
}

} // namespace

class TestTripNeighbours : public QObject
{
    Q_OBJECT

private slots:
    void sameCameraAcrossTheJoin_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("neighbour");
        QTest::addColumn<double>("start");
        QTest::newRow("front next") << "f0.mp4" << true << true << "f1.mp4" << 62.0;
        QTest::newRow("front previous") << "f2.mp4" << false << true << "f1.mp4" << -62.0;
        QTest::newRow("rear next") << "r0.mp4" << true << true << "r1.mp4" << 62.0;
        QTest::newRow("first, backward") << "f0.mp4" << false << false << "" << 0.0;
        QTest::newRow("last, forward") << "f2.mp4" << true << false << "" << 0.0;
        QTest::newRow("no rear after") << "r1.mp4" << true << false << "" << 0.0;
        QTest::newRow("not in the trip") << "other.mp4" << true << false << "" << 0.0;
        QTest::newRow("empty path") << "" << true << false << "" << 0.0;
    }
    void sameCameraAcrossTheJoin()
    {
        QFETCH(QString, path);
        QFETCH(bool, forward);
        QFETCH(bool, found);
        QFETCH(QString, neighbour);
        QFETCH(double, start);
        const Trip trip = threeMoments();
        const TripTimeline timeline(trip);
        QString next;
        double at = 0;
        QCOMPARE(neighbourClip(trip, timeline, path, forward, &next, &at), found);
        if (found) {
            QCOMPARE(next, neighbour);
            QCOMPARE(at, start);
        }
    }

    // A rear clip of a moment whose front is the lead: its neighbour's start counts both
    // clips' offsets from their leads.
    void offsetsFromTheLead()
    {
        Trip trip = threeMoments();
        trip.moments[1].clips[1].start += 500; // r1 starts 1.5 s after f1
        const TripTimeline timeline(trip);
        QString next;
        double at = 0;
        QVERIFY(neighbourClip(trip, timeline, "r0.mp4", true, &next, &at));
        QCOMPARE(at, 62.5);
        QVERIFY(neighbourClip(trip, timeline, "r1.mp4", false, &next, &at));
        QCOMPARE(at, -62.5);
    }
};

DASHCAM_TEST_MAIN(TestTripNeighbours)
#include "tst_tripneighbours.moc"
