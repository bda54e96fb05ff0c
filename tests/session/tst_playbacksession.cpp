// The session without a window: one time line over a trip's clips (seeks landing in the right
// clip at the right picture, steps across a join, the sample shown), and playback going on by
// itself from clip to clip and trip to trip until the last one ends.
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/EstimatedPlace.h"
#include "media/VcFFPlayer.h"
#include "session/PlaybackSession.h"
#include "session/TripTimeline.h"
#include "trips/TripScanner.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(QVector<Trip>)

namespace {

// A trip of moments starting at these seconds with these lengths.
Trip tripOf(const QVector<QPair<double, double>> &moments)
{
    Trip trip;
    trip.start = 1000000;
    for (const auto &m : moments) {
        Moment moment;
        moment.start = m.first < 0 ? kNoStart : trip.start + WallMs(m.first * 1000);
        moment.duration = m.second;
        Clip clip;
        clip.path = QString("clip%1.mp4").arg(trip.moments.size());
        moment.clips.append(clip);
        trip.moments.append(moment);
    }
    const auto &last = moments.last();
    trip.duration = last.first + last.second;
    return trip;
}

} // namespace

class TestPlaybackSession : public QObject
{
    Q_OBJECT
    QVector<Trip> trips;
    PlaybackSession *session = nullptr;

    bool landedAt(double tripTime, int moment)
    {
        return QTest::qWaitFor(
            [&] {
                return session->playingMoment() == moment && session->isOpened() &&
                       std::fabs(session->position() - tripTime) < 1e-3;
            },
            10000);
    }
    void playPaused(int trip)
    {
        session->play(trip, 0);
        QVERIFY(session->isOpened());
        session->pause();
    }

private slots:
    void initTestCase()
    {
        const QString card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
        TripScanner scanner;
        QSignalSpy done(&scanner, &TripScanner::finished);
        scanner.scan(card);
        QVERIFY(done.wait(60000));
        trips = done.first().at(1).value<QVector<Trip>>();
        QCOMPARE(trips.size(), 3);
        QCOMPARE(trips.first().moments.size(), 3);
    }
    void init()
    {
        session = new PlaybackSession;
        session->setTrips(trips);
    }
    void cleanup()
    {
        delete session;
        session = nullptr;
    }

    void timeline_placesTimesInTheirClips_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("moment");
        QTest::addColumn<double>("clipTime");
        // Clips of 10 s at 0 and 10, a 2 s gap, a clip of 10 s at 22.
        QTest::newRow("start") << 0.0 << 0 << 0.0;
        QTest::newRow("before the first join") << 9.99 << 0 << 9.99;
        QTest::newRow("at the first join") << 10.0 << 1 << 0.0;
        QTest::newRow("after the first join") << 10.05 << 1 << 0.05;
        QTest::newRow("in the gap") << 21.0 << 2 << 0.0;
        QTest::newRow("the end") << 32.0 << 2 << 10.0;
        QTest::newRow("past the end") << 500.0 << 2 << 10.0;
        QTest::newRow("before the start") << -3.0 << 0 << 0.0;
        QTest::newRow("not a number") << double(NAN) << 0 << 0.0;
    }
    void timeline_placesTimesInTheirClips()
    {
        QFETCH(double, time);
        QFETCH(int, moment);
        QFETCH(double, clipTime);
        const TripTimeline line(tripOf({{0, 10}, {10, 10}, {22, 10}}));
        QCOMPARE(line.duration(), 32.0);
        const TimelinePlace place = line.placeOf(time);
        QCOMPARE(place.moment, moment);
        QVERIFY2(std::fabs(place.clipTime - clipTime) < 1e-9,
                 qPrintable(QString::number(place.clipTime)));
        if (std::isfinite(time) && time >= 0 && time <= 32 && !(time > 20 && time < 22))
            QVERIFY(std::fabs(line.tripTime(place.moment, place.clipTime) - time) < 1e-9);
    }

    void timeline_clockless_andOverlappingMomentsFollowEndToEnd()
    {
        // The second moment has no clock, the third starts before the second's end.
        const TripTimeline line(tripOf({{0, 10}, {-1, 10}, {15, 10}}));
        QCOMPARE(line.offsetOf(1), 10.0);
        QCOMPARE(line.offsetOf(2), 20.0);
        QCOMPARE(line.duration(), 30.0);
        QCOMPARE(TripTimeline().placeOf(3).moment, -1);
    }

    void seek_landsInTheRightClipAtTheRightPicture_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("moment");
        QTest::addColumn<double>("landed"); // trip time of the picture shown
        // Three 10 s clips of 10 pictures a second, end to end.
        QTest::newRow("start") << 0.0 << 0 << 0.0;
        QTest::newRow("just before the first join") << 9.95 << 0 << 9.9;
        QTest::newRow("at the first join") << 10.0 << 1 << 10.0;
        QTest::newRow("just after the first join") << 10.05 << 1 << 10.1;
        QTest::newRow("just after the second join") << 20.05 << 2 << 20.1;
        QTest::newRow("the last picture") << 30.0 << 2 << 29.9;
    }
    void seek_landsInTheRightClipAtTheRightPicture()
    {
        QFETCH(double, target);
        QFETCH(int, moment);
        QFETCH(double, landed);
        QSignalSpy opened(session, &PlaybackSession::clipOpened);
        playPaused(0);
        QCOMPARE(session->duration(), 30.0);
        // From a later clip too: a seek back crosses the joins the other way.
        session->seek(25);
        QVERIFY(landedAt(25, 2));
        session->seekExact(target);
        QVERIFY2(landedAt(landed, moment), qPrintable(QString::number(session->position())));
        QCOMPARE(session->playingTrip(), 0);
        // The pause holds across clips.
        QVERIFY(!session->isPlaying());
        QCOMPARE(session->filePath(), trips.at(0).moments.at(moment).lead().path);
        QVERIFY(opened.size() >= 1);
    }

    // `n` goes to the next hard-braking mark of the trip's route, in a later clip where it
    // lies, the pause holding; past the last mark it stays.
    void nextMark_goesOnIntoLaterClips()
    {
        // Braking in the second and third clips only: 50 km/h, then 20 a second later.
        QVector<Trip> braking = trips;
        const int at[] = {-1, 5, 7};
        for (int m = 1; m < 3; ++m) {
            Track &track = braking[0].moments[m].clips[0].track;
            QVERIFY(track.samples.size() >= 9);
            for (int k = 0; k < track.samples.size(); ++k)
                track.samples[k].speedKmh = k < at[m] ? 50 : 20;
        }
        session->setTrips(braking);
        playPaused(0);
        QVERIFY(landedAt(0, 0));
        const QVector<double> marks = {session->nextMark(0), session->nextMark(20)};
        QVERIFY2(marks[0] > 13.5 && marks[0] < 16, qPrintable(QString::number(marks[0])));
        QVERIFY2(marks[1] > 25.5 && marks[1] < 28, qPrintable(QString::number(marks[1])));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(session->seekToNextMark());
            QVERIFY2(landedAt(marks[i], i + 1), qPrintable(QString::number(session->position())));
            QVERIFY(!session->isPlaying());
        }
        QVERIFY(!std::isfinite(session->nextMark(session->position())));
        QVERIFY(!session->seekToNextMark());
        QCOMPARE(session->playingMoment(), 2);
    }

    void step_crossesTheJoinBothWays_andTheSampleFollows()
    {
        playPaused(0);
        session->seekExact(9.95);
        QVERIFY(landedAt(9.9, 0));
        // One step after the other lands, as presses come.
        const struct
        {
            int direction;
            double landed;
            int moment;
        } steps[] = {{1, 10.0, 1}, {1, 10.1, 1}, {-1, 10.0, 1}, {-1, 9.9, 0}};
        for (const auto &step : steps) {
            QTest::qWait(300);
            session->step(step.direction);
            QVERIFY2(landedAt(step.landed, step.moment),
                     qPrintable(QString::number(session->position())));
        }
        QVERIFY(!session->isPlaying());

        // The route's samples are the trip's: 10 a clip.
        QCOMPARE(session->track().samples.size(), 30);
        session->seekExact(15.0);
        QVERIFY(landedAt(15.0, 1));
        QSignalSpy samples(session, &PlaybackSession::sampleChanged);
        session->resume();
        QVERIFY(samples.wait(5000));
        QVERIFY2(session->sample() >= 14 && session->sample() <= 16,
                 qPrintable(QString::number(session->sample())));
    }

    void end_goesOnThroughTheTripAndTheNextTrip_thenFinishes()
    {
        QSignalSpy trip(session, &PlaybackSession::tripChanged);
        QSignalSpy finished(session, &PlaybackSession::finished);
        QSignalSpy positions(session, &PlaybackSession::positionChanged);
        session->play(0, 2);
        QCOMPARE(session->nextClip(), trips.at(1).moments.at(0).lead().path);
        session->seek(28.5);
        QTRY_COMPARE_WITH_TIMEOUT(session->playingTrip(), 1, 10000);
        QCOMPARE(session->playingMoment(), 0);
        // The next clip was opened ahead and taken over.
        QCOMPARE(session->player()->preparedTaken(), 1);
        // Positions go on in the new trip's time line.
        positions.clear();
        QVERIFY(positions.wait(5000));
        QVERIFY(positions.last().at(0).toDouble() < 2.0);
        QCOMPARE(positions.last().at(1).toDouble(), trips.at(1).duration);

        session->play(2, 0);
        QVERIFY(session->nextClip().isEmpty());
        session->seek(8.5);
        QVERIFY(finished.wait(10000));
        QVERIFY(!session->isPlayingTrip());
        QCOMPARE(trip.last().at(0).toInt(), -1);
        // Still open: the window decides what follows.
        QVERIFY(session->isOpened());
    }

    // Outside a trip the recording given as next (the playlist's) is opened ahead near the
    // end and taken over by its open; another open forgets it.
    void nextRecording_openedAheadOutsideATrip()
    {
        const QString first = trips.at(0).moments.at(0).lead().path;
        const QString second = trips.at(0).moments.at(1).lead().path;
        QSignalSpy finished(session, &PlaybackSession::finished);
        QVERIFY(session->open(first));
        QVERIFY(!session->isPlayingTrip());
        QVERIFY(session->nextClip().isEmpty());
        session->setNextRecording(second);
        QCOMPARE(session->nextClip(), second);
        session->seek(session->duration() - 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(session->player()->preparedPath()), second,
                                  10000);
        QVERIFY(finished.wait(10000));
        QVERIFY(session->open(second));
        QCOMPARE(session->player()->preparedTaken(), 1);
        QCOMPARE(session->player()->preparedDropped(), 0);
        // Opened: nothing follows until the window says what does.
        QVERIFY(session->nextClip().isEmpty());
    }

    void neighbours_andLeavingTheTrip()
    {
        session->play(1, 1);
        QVERIFY(session->playNeighbourMoment(-1));
        QCOMPARE(session->playingMoment(), 0);
        QVERIFY(session->playNeighbourMoment(-1)); // into the trip before, at its last moment
        QCOMPARE(session->playingTrip(), 0);
        QCOMPARE(session->playingMoment(), 2);
        QVERIFY(!session->playNeighbourTrip(-1));
        QVERIFY(session->playNeighbourTrip(1));
        QCOMPARE(session->playingTrip(), 1);
        // Another recording leaves the trip; a missing one says why.
        QSignalSpy failed(session, &PlaybackSession::openFailed);
        QVERIFY(!session->open(fixtures::tempPath("missing.mp4")));
        QVERIFY(!session->isPlayingTrip());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).toByteArray(), QByteArray("error_file_missing"));
    }

    // A card event's place stands in for a route where the clips have no fix; its time is a
    // mark in trip time. A trip with a fix of its own keeps its route.
    void cardEvent_placesATripWithoutFixes()
    {
        Trip trip = tripOf({{0, 10}});
        trip.moments[0].clips[0].path = fixtures::standard(fixtures::Standard::Mp4NoGps);
        CardEvent e;
        e.latitude = 37.5;
        e.longitude = -122.25;
        e.timestamp = trip.start + 4000;
        trip.events << e;
        session->setTrips({trip});
        playPaused(0);
        QCOMPARE(session->eventTimes(), QVector<double>{4.0});
        QCOMPARE(session->route().samples.size(), 1);
        const TrackSample &s = session->route().samples.first();
        QVERIFY(s.valid);
        QCOMPARE(s.latitude, 37.5);
        QCOMPARE(s.time, 4.0);
        QCOMPARE(session->route().form, QString::fromLatin1(kEstimatedPlaceForm));

        TrackSample fix;
        fix.valid = true;
        fix.latitude = fix.longitude = 10;
        fix.time = 1;
        trip.moments[0].clips[0].track.samples << fix;
        session->setTrips({trip});
        playPaused(0);
        QCOMPARE(session->route().samples.size(), 1);
        QCOMPARE(session->route().samples.first().latitude, 10.0);
    }

    void rescannedList_findsTheTripPlayingAgain()
    {
        session->play(1, 1);
        QVector<Trip> reordered = {trips.at(2), trips.at(1), trips.at(0)};
        QSignalSpy trip(session, &PlaybackSession::tripChanged);
        session->setTrips(reordered);
        QCOMPARE(session->playingTrip(), 1);
        reordered = {trips.at(1), trips.at(0)};
        session->setTrips(reordered);
        QCOMPARE(session->playingTrip(), 0);
        QCOMPARE(session->playingMoment(), 1);
        QCOMPARE(trip.size(), 1);
        session->setTrips({trips.at(0)});
        QVERIFY(!session->isPlayingTrip());
    }
};

DASHCAM_TEST_MAIN(TestPlaybackSession)
#include "tst_playbacksession.moc"
