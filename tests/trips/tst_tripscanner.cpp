// The background scan: trips handed over as they close, the first before the scan ends,
// clips known from an earlier scan (of this scanner, or of an earlier run through the store)
// not read again, and a scan cut short.
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "trips/TripJson.h"
#include "trips/TripScanner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(QVector<Trip>)

class TestTripScanner : public QObject
{
    Q_OBJECT
private slots:
    void scan_groupsNoUnreadableFile()
    {
        const QString dir = fixtures::tempPath("card-with-broken");
        QDir().mkpath(dir + "/Normal");
        const QString good = dir + "/Normal/2024_0315_142530_0001F.MP4";
        QFile::remove(good);
        QVERIFY(QFile::copy(cardfixtures::card() + "/DCIM/2024_0315_142530_0001F.MP4", good));
        // Right after it by name, so it would join its trip.
        QVERIFY(fixtures::writeFile(dir + "/Normal/2024_0315_142540_0002F.MP4",
                                    QByteArray("not a recording at all\n").repeated(100)));
        QVERIFY(fixtures::writeFile(dir + "/Normal/2024_0315_142550_0003F.MP4", QByteArray()));
        TripScanner scanner;
        QSignalSpy done(&scanner, &TripScanner::finished);
        scanner.scan(dir);
        QVERIFY(done.wait(30000));
        const QVector<Trip> trips = done.first().at(1).value<QVector<Trip>>();
        QCOMPARE(trips.size(), 1);
        QCOMPARE(trips.first().clipCount, 1);
        QCOMPARE(trips.first().moments.first().lead().path, good);
        QCOMPARE(done.first().at(2).toInt(), 3); // scanned, not grouped
    }

    void scan_sendsClosedTripsFirst_thenTheWhole()
    {
        const QString card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
        TripScanner scanner;
        QStringList events;
        QVector<Trip> streamed, whole;
        connect(&scanner, &TripScanner::tripsClosed, this,
                [&](const QString &, const QVector<Trip> &trips) {
                    events << QString("closed %1").arg(trips.size());
                    streamed += trips;
                });
        connect(&scanner, &TripScanner::finished, this,
                [&](const QString &, const QVector<Trip> &trips, int clips) {
                    events << QString("finished %1 %2").arg(trips.size()).arg(clips);
                    whole = trips;
                });
        scanner.scan(card);
        QVERIFY(QTest::qWaitFor([&] { return !whole.isEmpty(); }, 60000));
        QVERIFY2(events.first().startsWith("closed"), qPrintable(events.join(", ")));
        QCOMPARE(events.last(), QString("finished 3 12"));
        QVERIFY(!streamed.isEmpty() && streamed.size() < 3);
        QCOMPARE(streamed.first().moments.size(), 3);
        for (int i = 0; i < streamed.size(); ++i)
            QCOMPARE(streamed.at(i).moments.first().lead().path,
                     whole.at(i).moments.first().lead().path);
        QCOMPARE(scanner.lastReads(), 12);

        // Again: nothing read, except the clip that changed.
        QFile changed(card + "/Parking/PA20240315-150000-000007F.MP4");
        QVERIFY(changed.open(QIODevice::ReadWrite));
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                                    QFileDevice::FileModificationTime));
        changed.close();
        whole.clear();
        scanner.scan(card);
        QVERIFY(QTest::qWaitFor([&] { return !whole.isEmpty(); }, 60000));
        QCOMPARE(scanner.lastReads(), 1);
        QCOMPARE(whole.size(), 3);
    }

    // A new scanner (a later run) takes the card's clips from the store: none read, the same
    // grouping, routes and all; a broken store is read past and written again.
    void scan_ofALaterRun_readsNothing()
    {
        const QString card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
        const QString store = fixtures::tempPath("later-run-store");
        QDir().mkpath(store);
        auto scan = [&](const QString &folder, int &reads) {
            TripScanner scanner(nullptr, folder);
            QSignalSpy finished(&scanner, &TripScanner::finished);
            scanner.scan(card);
            if (!finished.wait(60000))
                return QVector<Trip>();
            reads = scanner.lastReads();
            return finished.first().at(1).value<QVector<Trip>>();
        };
        auto routeSamples = [](const QVector<Trip> &trips) {
            int n = 0;
            for (const Trip &t : trips)
                for (const Moment &m : t.moments)
                    n += m.lead().track.samples.size();
            return n;
        };
        int reads = -1;
        const QVector<Trip> first = scan(store, reads);
        QCOMPARE(reads, 12);
        const QVector<Trip> later = scan(store, reads);
        QCOMPARE(reads, 0);
        QCOMPARE(scanJson(card, later), scanJson(card, first));
        QVERIFY(routeSamples(first) > 0);
        QCOMPARE(routeSamples(later), routeSamples(first));
        // Without a store folder nothing is kept between runs.
        scan(QString(), reads);
        QCOMPARE(reads, 12);

        const QFileInfoList files = QDir(store).entryInfoList({"*.clips"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile broken(files.first().absoluteFilePath());
        QVERIFY(broken.open(QIODevice::ReadWrite));
        QVERIFY(broken.resize(broken.size() / 2));
        broken.close();
        scan(store, reads);
        QVERIFY2(reads > 0 && reads < 12, qPrintable(QString::number(reads)));
        scan(store, reads);
        QCOMPARE(reads, 0);
    }

    void cancel_endsAScanWithoutItsResult()
    {
        const QString card = cardfixtures::emptyCard(2000, "cancelled-card");
        QVERIFY(!card.isEmpty());
        TripScanner scanner;
        QSignalSpy finished(&scanner, &TripScanner::finished);
        scanner.scan(card);
        scanner.cancel();
        QVERIFY(!scanner.isScanning());
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        // A new scan after the cut one runs to its end.
        scanner.scan(card, false);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().at(2).toInt(), 2000);
    }

    void scan_ofAMissingFolder_endsEmpty()
    {
        TripScanner scanner;
        QSignalSpy finished(&scanner, &TripScanner::finished);
        scanner.scan(fixtures::tempPath("no-card-here"));
        // The store's write is synced to disk, which a busy disk can hold up for seconds.
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().at(2).toInt(), 0);
    }
};

DASHCAM_TEST_MAIN(TestTripScanner)
#include "tst_tripscanner.moc"
