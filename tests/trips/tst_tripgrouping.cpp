// Clips into moments (same start within 2 s, different cameras) and moments into trips
// (gap under 5 s), with the trip's figures.
#include "fixtures/TestMain.h"
#include "trips/TripGrouping.h"

#include <QtTest>

namespace {

// Clip starts are built from this base by adding whole milliseconds, so offsets written in seconds
// are first multiplied by 1000.
const WallMs kBase = 1710512730000; // 2024-03-15 14:25:30

// "F0/10" : front at 0 s lasting 10 s; "R1.5/10", "I", "L", "E" (event front), "P" (parking
// front); "F-/10" has no start.
QVector<Clip> clipsFrom(const QString &items)
{
    // The running number keeps paths distinct when an item repeats, as "F-/10" does in one row.
    // Empty text yields an empty list, because empty parts are skipped.
    QVector<Clip> clips;
    int n = 0;
    for (const QString &item : items.split(' ', Qt::SkipEmptyParts)) {
        Clip c;
        c.path = QString("/card/%1-%2.mp4").arg(n++).arg(item);
        const QChar letter = item.at(0);
        c.name.camera = letter == 'R'   ? Camera::Rear
                        : letter == 'I' ? Camera::Interior
                        : letter == 'L' ? Camera::Left
                                        : Camera::Front;
        c.name.kind = letter == 'E'   ? ClipKind::Event
                      : letter == 'P' ? ClipKind::Parking
                                      : ClipKind::Normal;
        const QStringList parts = item.mid(1).split('/');
        // For "R1.5/10" the parts are "1.5" and "10", giving a start of kBase + 1500 and 10 s.
        // With "-" the start keeps its default value.
        if (parts.at(0) != "-")
            c.start = kBase + qint64(parts.at(0).toDouble() * 1000);
        c.duration = parts.value(1).toDouble();
        clips.append(c);
    }
    return clips;
}

// "FR F|R": trips split by "|", moments by " ", each moment its cameras' letters.
QString shape(const QVector<Trip> &trips)
{
    QStringList tripTexts;
    for (const Trip &t : trips) {
        QStringList moments;
        for (const Moment &m : t.moments) {
            QString letters;
            // Letters follow the order of the clips inside the moment, so an expected text checks
            // that order as well as the grouping.
            for (const Clip &c : m.clips)
                letters += QChar(cameraName(c.camera())[0]).toUpper();
            moments << letters;
        }
        tripTexts << moments.join(' ');
    }
    return tripTexts.join('|');
}

} // namespace

class TestTripGrouping : public QObject
{
    Q_OBJECT
private slots:
    void group_data()
    {
        QTest::addColumn<QString>("clips");
        QTest::addColumn<QString>("expected");
        QTest::newRow("front and rear") << "F0/10 R0/10"
                                        << "FR";
        QTest::newRow("rear listed first") << "R0/10 F0/10"
                                           << "FR";
        // Exactly 2 s still pairs; the limit is inclusive.
        QTest::newRow("rear 2 s late") << "F0/10 R2/10"
                                       << "FR";
        QTest::newRow("rear 2.5 s late") << "F0/10 R2.5/10"
                                         << "F R";
        QTest::newRow("rear 2 s early") << "R0/10 F2/10"
                                        << "FR";
        // The starts are only 1 s apart, but a moment takes one clip per camera, so the second
        // front opens another moment.
        QTest::newRow("same camera twice") << "F0/10 F1/10"
                                           << "F F";
        // The interior starts before the rear yet comes after it: order within a moment goes by
        // camera, not by start.
        QTest::newRow("three cameras") << "F0/60 R1/60 I0.5/60"
                                       << "FRI";
        QTest::newRow("rear only") << "R0/10"
                                   << "R";
        QTest::newRow("clip without its rear") << "F0/10 R0/10 F10/10 F20/10 R20/10"
                                               << "FR F FR";
        // The gap runs from the end of one moment to the start of the next: 14.9 - 10 = 4.9 s.
        QTest::newRow("gap 4.9 s") << "F0/10 F14.9/10"
                                   << "F F";
        QTest::newRow("gap 5 s") << "F0/10 F15/10"
                                 << "F|F";
        QTest::newRow("gap 30 s") << "F0/10 R0/10 F40/10 R40/10"
                                  << "FR|FR";
        // The second clip starts 10 s before the first ends; a negative gap keeps the trip
        // together.
        QTest::newRow("overlapping clips") << "F0/60 F50/60"
                                           << "F F";
        // A zero duration ends the first clip at 0 s, so the next is 3 s away. That one ends at 13
        // s, and the 7 s gap to 20 s splits the trip.
        QTest::newRow("unknown duration") << "F0/0 F3/10 F20/10"
                                          << "F F|F";
        QTest::newRow("unsorted input") << "F20/10 F0/10 F10/10"
                                        << "F F F";
        // Without a start no gap can be measured, so each undated clip forms its own trip.
        QTest::newRow("undated last, alone") << "F-/10 F0/10 F-/10"
                                             << "F|F|F";
        QTest::newRow("empty") << ""
                               << "";
    }
    void group()
    {
        QFETCH(QString, clips);
        QFETCH(QString, expected);
        QCOMPARE(shape(groupClips(clipsFrom(clips))), expected);
    }

    void tripFigures_fromLeadClipsAndMarks()
    {
        // Three moments: front with rear, event front with rear, and a front alone that ends at 28
        // s.
        QVector<Clip> clips = clipsFrom("F0/10 R0.5/10 E10/10 R10/10 F20/8");
        for (Clip &c : clips) {
            c.hasTrack = true;
            c.distanceKm = c.camera() == Camera::Rear ? 100 : 0.15; // rear tracks do not count
            c.maxKmh = c.camera() == Camera::Rear ? 300 : 60;
            c.drivingSeconds = 9;
        }
        const QVector<Trip> trips = groupClips(clips);
        QCOMPARE(trips.size(), 1);
        const Trip &t = trips.first();
        QCOMPARE(t.start, kBase);
        QCOMPARE(t.duration, 28.0);
        QCOMPARE(t.clipCount, 5);
        QVERIFY(t.hasDistance);
        // Three lead clips of 0.15 km each; counting the two rears would add 200 km.
        QCOMPARE(t.distanceKm, 0.45);
        QCOMPARE(t.maxKmh, 60.0);
        // The average divides by driving time, 3 × 9 = 27 s, not by the 28 s duration, which gives
        // 60 km/h.
        QCOMPARE(t.averageKmh, 0.45 / (27 / 3600.0));
        QVERIFY(t.hasEvent);
        QVERIFY(!t.hasParking);
        QCOMPARE(t.moments.at(1).kind(), ClipKind::Event);
        QCOMPARE(t.moments.at(0).lead().camera(), Camera::Front);
        QCOMPARE(t.offsetOf(2), 20.0);
        QCOMPARE(t.moments.at(0).clip(Camera::Rear)->start, kBase + 500);
        // The third moment has no rear clip, so the lookup returns null.
        QVERIFY(!t.moments.at(2).clip(Camera::Rear));
    }

    void tripWithoutTracks_hasNoDistance()
    {
        // clipsFrom leaves hasTrack untouched, so no clip here brings a distance.
        const QVector<Trip> trips = groupClips(clipsFrom("P0/10"));
        QCOMPARE(trips.size(), 1);
        QVERIFY(!trips.first().hasDistance);
        QVERIFY(trips.first().hasParking);
    }
};

DASHCAM_TEST_MAIN(TestTripGrouping)
#include "tst_tripgrouping.moc"
