// A card's folder read into clips and grouped: the generated card through --scan, the start
// fallbacks of names without a time, and files that are not recordings.
// test-timeout: 300
#include "fixtures/CameraFixtures.h"
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "trips/CardScan.h"
#include "trips/ClipCache.h"
#include "trips/ClipProbe.h"
#include "trips/TripGrouping.h"
#include "trips/TripJson.h"
#include "trips/TripScanner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>

// QTest columns travel as QVariant, which has to know the type inside QVector<TrackSample>. The
// macro specialises a Qt template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TrackSample)

namespace {

// What one run of the program left behind. An exit code of -1 means that it did not finish, and no
// test here expects that value, so a hang fails the comparison.
struct Run
{
    int exitCode = -1;
    QByteArray out, err;
};

// Starts the built player as a process of its own, so the tests see its real exit code and both
// output streams, kept apart. After 120 seconds it gives up and returns the untouched Run; the
// QProcess going out of scope then kills the child.
Run runScan(const QStringList &arguments)
{
    QProcess process;
    process.start(DASHCAM_BINARY_DIR "/dashcam-player", QStringList{"--scan"} + arguments);
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The program's output holds full paths. Taking the card's root off lets the expected names stay
// the same wherever the card was made.
QString relative(const QString &root, const QJsonValue &path)
{
    return QDir(root).relativeFilePath(path.toString());
}

} // namespace

// The scan is tested from two sides. The scanMode and scan slots run the whole program and read
// its JSON and complaints, while the rest, and parts of some scan slots, call findClips, readClip,
// groupClips, trackFigures and parseCreationTime directly, where a single rule can be pinned down.
class TestCardScan : public QObject
{
    Q_OBJECT
private slots:
    void scanMode_groupsTheGeneratedCard()
    {
        const QString card = cardfixtures::card();
        QVERIFY2(!card.isEmpty(), "the card fixture could not be made");
        const Run run = runScan({card});
        QCOMPARE(run.exitCode, 0);
        // No container listings or probe notes: stderr is for the scan's own complaints.
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QJsonParseError error;
        const QJsonObject root = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The twelve clips are the sum of the three trips checked below: 6 + 5 + 1.
        QCOMPARE(root["clips"].toInt(), 12);
        const QJsonArray trips = root["trips"].toArray();
        QCOMPARE(trips.size(), 3);

        // Trip 1: three front-and-rear moments of the first scheme.
        const QJsonObject t1 = trips.at(0).toObject();
        QCOMPARE(t1["start"].toString(), QString("2024-03-15T14:25:30"));
        // Front and rear of a moment run side by side and count once: three moments of 10 s make
        // 30 s, although the six clips add up to 60.
        QVERIFY(qAbs(t1["duration"].toDouble() - 30) < 0.5);
        QCOMPARE(t1["clips"].toInt(), 6);
        QCOMPARE(t1["event"].toBool(), false);
        QCOMPARE(t1["parking"].toBool(), false);
        // Ten fixes at about 50 km/h, one a second, in each of three front clips.
        QVERIFY2(t1["distance_km"].toDouble() > 0.3 && t1["distance_km"].toDouble() < 0.45,
                 qPrintable(QString::number(t1["distance_km"].toDouble())));
        // The speed band goes with the distance above: 50 km/h is 13.9 m/s, so the nine seconds
        // between ten fixes give 125 m a clip and about 0.375 km for three.
        QVERIFY(t1["max_kmh"].toDouble() > 40 && t1["max_kmh"].toDouble() < 60);
        const QJsonArray m1 = t1["moments"].toArray();
        QCOMPARE(m1.size(), 3);
        // The checks go by position, so they also hold the order of cameras within a moment: front
        // first, then rear.
        const QJsonArray first = m1.at(0).toObject()["cameras"].toArray();
        QCOMPARE(first.size(), 2);
        QCOMPARE(first.at(0).toObject()["camera"].toString(), QString("front"));
        QCOMPARE(relative(card, first.at(0).toObject()["path"]),
                 QString("DCIM/2024_0315_142530_0001F.MP4"));
        QCOMPARE(first.at(1).toObject()["camera"].toString(), QString("rear"));
        QCOMPARE(relative(card, first.at(1).toObject()["path"]),
                 QString("DCIM/2024_0315_142530_0001R.MP4"));
        QVERIFY(qAbs(first.at(1).toObject()["duration"].toDouble() - 10) < 0.2);
        QCOMPARE(first.at(1).toObject()["kind"].toString(), QString("normal"));

        // Trip 2, 30 s later: a rear a second late, a front without its rear, an event pair.
        const QJsonObject t2 = trips.at(1).toObject();
        QCOMPARE(t2["start"].toString(), QString("2024-03-15T14:26:30"));
        // Five clips in three moments: 2 + 1 + 2.
        QCOMPARE(t2["clips"].toInt(), 5);
        // A single event moment, the third, is enough to mark the whole trip.
        QCOMPARE(t2["event"].toBool(), true);
        const QJsonArray m2 = t2["moments"].toArray();
        QCOMPARE(m2.size(), 3);
        QCOMPARE(m2.at(0).toObject()["cameras"].toArray().size(), 2);
        // The rear's name says 14:26:31 and the trip starts at 14:26:30. A second apart still
        // makes one moment, even with the two clips in different folders.
        QCOMPARE(relative(card, m2.at(0).toObject()["cameras"].toArray().at(1).toObject()["path"]),
                 QString("Rear/20240315142631_000004B.MP4"));
        QCOMPARE(m2.at(1).toObject()["cameras"].toArray().size(), 1);
        QCOMPARE(m2.at(2).toObject()["kind"].toString(), QString("event"));
        QCOMPARE(m2.at(2).toObject()["cameras"].toArray().at(1).toObject()["kind"].toString(),
                 QString("event"));

        // The parking clip, alone.
        const QJsonObject t3 = trips.at(2).toObject();
        QCOMPARE(t3["start"].toString(), QString("2024-03-15T15:00:00"));
        QCOMPARE(t3["parking"].toBool(), true);
        QCOMPARE(t3["clips"].toInt(), 1);
    }

    // --scan keeps what it read in the user's clip store: a second run prints the same without
    // reading a clip (bytes changed behind an unchanged size and time still show as read
    // before), and a clip with a new time is read again.
    void scanMode_takesKnownClipsFromTheStore()
    {
        // The test overwrites a clip, so it works on a copy; the generated card also serves the
        // grouping test.
        const QString card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
        const QString copy = fixtures::tempPath("scan-store-card");
        for (const QString &file : cardfixtures::cardFiles()) {
            // QFile::copy does not make folders, so each file's parent has to be there first.
            QDir().mkpath(QFileInfo(copy + "/" + file).absolutePath());
            QVERIFY(QFile::copy(card + "/" + file, copy + "/" + file));
        }
        const Run first = runScan({copy});
        QCOMPARE(first.exitCode, 0);
        // The child process inherits this environment, so both sides must arrive at the same store
        // folder. ClipCache then names the file that belongs to this card.
        const QString stores = qEnvironmentVariable("XDG_CACHE_HOME") + "/dashcam-player/clips";
        QVERIFY(QFileInfo(ClipCache(copy, stores).file()).isFile());
        QCOMPARE(runScan({copy}).out, first.out);

        const QString clip = copy + "/Parking/PA20240315-150000-000007F.MP4";
        // Size and time have to be read before the overwriting, since they are what makes the clip
        // look unchanged afterwards.
        const qint64 size = QFileInfo(clip).size();
        const QDateTime modified = QFileInfo(clip).lastModified();
        QFile file(clip);
        // Opening with WriteOnly empties the file; writing the same number of bytes brings the old
        // size back.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(size, 'x')), size);
        // The bytes must reach the disk before the time is set. Left in the buffer, they would be
        // written at close and give the file a new modification time.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        // The clip now holds nothing but the letter x. The same output and a silent stderr are
        // possible only if its figures came from the store.
        const Run known = runScan({copy});
        QCOMPARE(known.out, first.out);
        QVERIFY2(known.err.isEmpty(), known.err.constData());

        // ReadWrite keeps the contents, so the time alone moves, by five seconds. That is enough
        // for the clip to count as changed.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        // Read again, the clip is no longer a recording, and the complaint about it shows that it
        // was really opened.
        const Run changed = runScan({copy});
        QVERIFY2(changed.err.contains("cannot read") && changed.err.contains("PA20240315"),
                 changed.err.constData());
    }

    void scanMode_refusesBadArguments()
    {
        // The mode takes exactly one folder. None or two is a mistake in the call and gives 2; a
        // folder that is not there gives 1 and leaves standard output empty.
        QCOMPARE(runScan({}).exitCode, 2);
        QCOMPARE(runScan({"a", "b"}).exitCode, 2);
        const Run missing = runScan({fixtures::tempPath("no-such-folder")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.out.isEmpty());
        QVERIFY(missing.err.contains("not a folder"));
    }

    // Names without a time: the first fix, else the creation tag, else the file time.
    void readClip_startFallbacks()
    {
        // Three clips whose names hold a number but no date, each lacking the sources tried before
        // the one it is meant for.
        const QString dir = fixtures::tempPath("fallbacks");
        QDir().mkpath(dir);
        const QString gps =
            fixtures::gpsRecording("fallback-gps", fixtures::rmcCues(fixtures::drive(3)));
        QVERIFY(!gps.isEmpty());
        QVERIFY(QFile::copy(gps, dir + "/GRMN0001.MP4"));
        fixtures::Recording tagged;
        tagged.seconds = 1;
        tagged.width = 64;
        tagged.height = 48;
        tagged.audio = false;
        tagged.extraArgs = QStringList{"-metadata", "creation_time=2023-01-02T03:04:05.000000Z"};
        QVERIFY(fixtures::make(tagged, dir + "/MOVI0001.MP4"));
        // The same recording without the creation tag, so that the file time is the only source
        // left.
        fixtures::Recording plain = tagged;
        plain.extraArgs.clear();
        QVERIFY(fixtures::make(plain, dir + "/MOVI0002.MP4"));
        QFile file(dir + "/MOVI0002.MP4");
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An end at 08:09:11 and a length of one second should give a start at 08:09:10.
        const QDateTime modified(QDate(2022, 6, 7), QTime(8, 9, 11));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        const Clip fromGps = readClip(dir + "/GRMN0001.MP4");
        QVERIFY(fromGps.hasTrack);
        QCOMPARE(fromGps.startFrom, StartSource::GpsFix);
        QCOMPARE(isoWallTime(fromGps.start), QString("2017-05-12T12:00:00"));

        const Clip fromTag = readClip(dir + "/MOVI0001.MP4");
        QCOMPARE(fromTag.startFrom, StartSource::CreationTime);
        QCOMPARE(isoWallTime(fromTag.start), QString("2023-01-02T03:04:05"));
        QVERIFY(!fromTag.hasTrack);

        // The file time marks the clip's end.
        const Clip fromFile = readClip(dir + "/MOVI0002.MP4");
        QCOMPARE(fromFile.startFrom, StartSource::FileTime);
        // A WallMs holds the digits of the wall clock as if they were UTC. The expected value is
        // therefore built with Qt::UTC, though the file time was set in local time.
        const WallMs expected =
            QDateTime(QDate(2022, 6, 7), QTime(8, 9, 10), Qt::UTC).toMSecsSinceEpoch();
        // The encoded length need not be exactly one second, and it is subtracted from the file
        // time, so the start gets some room as well.
        QVERIFY2(qAbs(fromFile.start - expected) < 200, qPrintable(isoWallTime(fromFile.start)));
        QVERIFY(qAbs(fromFile.duration - 1) < 0.1);
    }

    // A TS the camera preallocated, cut by power loss: zeros to its end. The scan ends, and the
    // card's other clip is listed with it.
    void scan_ofATsCutByPowerLoss_ends()
    {
        const QString dir = fixtures::tempPath("cut-card");
        QDir().mkpath(dir);
        const QString cut = dir + "/2024_0315_142530_0001F.TS";
        QByteArray out;
        QCOMPARE(fixtures::runTool(fixtures::ffmpegTool(),
                                   {"-v", "error", "-f", "lavfi", "-i",
                                    "testsrc2=size=160x120:rate=10:duration=2", "-c:v",
                                    "mpeg2video", "-f", "mpegts", "-y", cut},
                                   &out),
                 0);
        QFile ts(cut);
        // Appending keeps the playable video packets at the front; a GPS packet and then the zeros
        // follow them.
        QVERIFY(ts.open(QIODevice::Append));
        fixtures::NovatekFix fix;
        ts.write(fixtures::tsPackets(0x300, fixtures::novatekPes(fix)));
        // A TS packet is 188 bytes and starts with the byte 0x47. These 770,148 zeros are the
        // length of 4096 packets and 100 bytes more, with no packet start among them, so a reader
        // looking for the next one must stop at the end of the file.
        ts.write(QByteArray(188 * 2048 * 2 + 100, '\0'));
        ts.close();
        QVERIFY(QFile::copy(fixtures::standard(fixtures::Standard::Mp4Gps),
                            dir + "/2024_0315_142630_0002F.MP4"));
        // A scan that went on for ever would come back from runScan with -1 after its time limit.
        const Run run = runScan({dir});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out).object()["clips"].toInt(), 2);
    }

    // The result that cannot be written (a full disk behind standard output) is an error.
    void scan_toAFullDisk_fails()
    {
        const QString dir = fixtures::tempPath("full-out-card");
        QDir().mkpath(dir);
        // One byte is no recording, but unreadable clips are listed too, so the scan has a result
        // to write.
        QVERIFY(fixtures::writeFile(dir + "/2024_0315_142530_0001F.MP4", "x"));
        // runScan collects standard output through a pipe, so this test starts the program itself
        // and sends the output to a device that refuses writes for lack of space.
        QProcess process;
        process.setStandardOutputFile(fixtures::deviceNode("full"));
        process.start(DASHCAM_BINARY_DIR "/dashcam-player", {"--scan", dir});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("could not write standard output"));
    }

    // A name that does not decode cannot be handed to the readers: it is said to be left out.
    void scan_namesThatAreNotUtf8_areSaidToBeLeftOut()
    {
        const QString dir = fixtures::tempPath("latin1-card");
        QDir().mkpath(dir);
        QVERIFY(fixtures::writeFile(dir + "/2024_0315_142530_0001F.MP4", "x"));
        const QByteArray root = QFile::encodeName(dir);
        // The names are made with C calls on raw bytes, because a QString cannot carry a byte that
        // is not valid UTF-8 through to the file system.
        auto make = [&](const QByteArray &name, bool folder) {
            const QByteArray path = root + "/" + name;
            if (folder)
                return ::mkdir(path.constData(), 0700) == 0;
            FILE *f = std::fopen(path.constData(), "w");
            return f && std::fclose(f) == 0;
        };
        // The byte 0xE9 is an accented e in Latin-1. In UTF-8 it opens a sequence of three bytes,
        // and the underscore after it cannot continue one.
        QVERIFY(make("Caf\xe9_2024_0315_142540_0002F.MP4", false));
        // The literal is cut in two because a hex escape takes all the hex digits that follow it,
        // and the c of "ck" is one.
        QVERIFY(make("R\xfc"
                     "ck",
                     true));
        // This clip's own name is plain, but its folder's is not. The folder is reported once and
        // the clip inside it not at all.
        QVERIFY(make("R\xfc"
                     "ck/2024_0315_142550_0003R.MP4",
                     false));
        // Not a clip by its ending, so leaving it out needs no mention.
        QVERIFY(make("notes-\xe9.txt", false));

        QStringList leftOut;
        const QStringList paths = findClips(dir, nullptr, kMaxCardClips, &leftOut);
        QCOMPARE(paths, QStringList{dir + "/2024_0315_142530_0001F.MP4"});
        // Each byte that does not decode shows as U+FFFD. The list is for telling the user, as
        // such a path no longer leads to the file.
        QCOMPARE(leftOut,
                 QStringList({dir + QString::fromUtf8("/Caf\uFFFD_2024_0315_142540_0002F.MP4"),
                              dir + QString::fromUtf8("/R\uFFFDck")}));

        const Run run = runScan({dir});
        QCOMPARE(run.exitCode, 0);
        // One line for the file and one for the folder, the same two as in the list above.
        QCOMPARE(run.err.count("--scan: left out "), 2);
        QVERIFY2(run.err.contains("not UTF-8"), run.err.constData());

        TripScanner scanner(nullptr, QString());
        // Both spies have to listen before the scan starts, or an early signal would be missed.
        QSignalSpy said(&scanner, &TripScanner::clipsLeftOut);
        QSignalSpy finished(&scanner, &TripScanner::finished);
        scanner.scan(dir, false);
        QVERIFY(finished.wait(30000));
        QCOMPARE(said.size(), 1);
        // The second argument of the signal carries the list, and it must match what findClips
        // gave.
        QCOMPARE(said[0][1].toStringList(), leftOut);
    }

    // Files that are no recordings are listed, unreadable, and the scan goes on.
    void scan_keepsBrokenFilesAndEndsOnLinkLoops()
    {
        const QString dir = fixtures::tempPath("broken-card");
        QDir().mkpath(dir + "/Normal");
        QVERIFY(fixtures::writeFile(dir + "/Normal/2024_0315_142530_0001F.MP4", QByteArray()));
        QVERIFY(fixtures::writeFile(dir + "/Normal/2024_0315_142540_0002F.MP4",
                                    QByteArray("not a recording at all\n").repeated(100)));
        const QString truncated = fixtures::standard(fixtures::Standard::Truncated);
        QVERIFY(QFile::copy(truncated, dir + "/Normal/2024_0315_142550_0003F.MP4"));
        QVERIFY(fixtures::writeFile(dir + "/Normal/notes.txt", "ignored"));
        // A link back to the card's root must not make the walk go round.
        QVERIFY(QFile::link(dir, dir + "/Normal/loop"));

        // Three clips: the text file is no clip, and the link is not walked. Following it would
        // find the same three again under longer paths.
        const QStringList paths = findClips(dir);
        QCOMPARE(paths.size(), 3);
        QVector<Clip> clips;
        for (const QString &p : paths)
            clips.append(readClip(p));
        QCOMPARE(clips.at(0).readable, false);
        QCOMPARE(clips.at(1).readable, false);
        // Even an empty file gets its start from its name, so it still has a place in time among
        // the others.
        QCOMPARE(clips.at(0).startFrom, StartSource::Name);
        const QVector<Trip> trips = groupClips(clips);
        // The sum over all trips shows that grouping drops no clip, however the three are divided.
        int listed = 0;
        for (const Trip &t : trips)
            listed += t.clipCount;
        QCOMPARE(listed, 3);

        const Run run = runScan({dir});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.contains("cannot read"));
        // Trimming takes off the last line break, which would otherwise leave an empty piece at
        // the end and fail the check.
        for (const QByteArray &line : run.err.trimmed().split('\n'))
            QVERIFY2(line.startsWith("--scan: cannot read "), line.constData());
        const QJsonObject root = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(root["clips"].toInt(), 3);
    }

    void trackFigures_data()
    {
        QTest::addColumn<QVector<TrackSample>>("samples");
        QTest::addColumn<bool>("hasTrack");
        QTest::addColumn<double>("km");
        QTest::addColumn<double>("maxKmh");
        QTest::addColumn<QString>("start");
        // Makes one sample. Speed comes before time in the arguments, and a sample counts as a
        // valid fix without a clock unless told otherwise.
        auto fix = [](double lat, double lon, double kmh, double time,
                      qint64 clock = TrackSample::kNoClock, bool valid = true) {
            TrackSample s;
            s.valid = valid;
            s.latitude = lat;
            s.longitude = lon;
            s.speedKmh = kmh;
            s.time = time;
            s.clockMs = clock;
            return s;
        };
        // The clock reads five seconds past noon. In the first row it belongs to a fix 5 s into
        // the clip, so the clip started at 12:00:00.
        const qint64 noon =
            QDateTime(QDate(2024, 3, 15), QTime(12, 0, 5), Qt::UTC).toMSecsSinceEpoch();
        const double nan = TrackSample::kUnknown;
        // 0.001 degrees of latitude is 111.2 m.
        QTest::newRow("two dated fixes")
            << QVector<TrackSample>{fix(50, 8, 40, 5, noon), fix(50.001, 8, 50, 6, noon + 1000)}
            << true << 0.1112 << 50.0 << "2024-03-15T12:00:00";
        // The invalid first sample and the one without a latitude are passed over. The distance is
        // measured straight from 50 to 50.001 degrees, and with no clock there is no start.
        QTest::newRow("no-fix slots skipped")
            << QVector<TrackSample>{fix(0, 0, 0, 0, TrackSample::kNoClock, false),
                                    fix(50, 8, 40, 1), fix(nan, 8, 40, 2), fix(50.001, 8, 40, 3)}
            << true << 0.1112 << 40.0 << "";
        // Forty degrees of latitude are some 4,400 km, which no car covers in a second. Neither
        // the way there nor the way back counts, so the distance is zero.
        QTest::newRow("jump of a bad fix")
            << QVector<TrackSample>{fix(50, 8, 40, 0), fix(10, 8, 40, 1), fix(50, 8, 40, 2)} << true
            << 0.0 << 40.0 << "";
        // Latitude 91 and longitude 181 do not exist, so the third fix alone makes the track. Its
        // speed is too high to be believed and leaves the maximum at zero, and its time of 1e300
        // is no offset into a clip, so the start is the clock's own 12:00:05.
        QTest::newRow("hostile numbers")
            << QVector<TrackSample>{fix(91, 8, 1e308, 1e308, noon), fix(50, 181, -5, -1),
                                    fix(50, 8, 1e9, 1e300, noon)}
            << true << 0.0 << 0.0 << "2024-03-15T12:00:05";
        // A clock on a sample without a fix gives no start.
        QTest::newRow("no fixes") << QVector<TrackSample>{fix(0, 0, 0, 0, noon, false)} << false
                                  << 0.0 << 0.0 << "";
    }
    void trackFigures()
    {
        QFETCH(QVector<TrackSample>, samples);
        QFETCH(bool, hasTrack);
        QFETCH(double, km);
        QFETCH(double, maxKmh);
        QFETCH(QString, start);
        Track track;
        track.samples = samples;
        // The leading colons are needed: inside the class the plain name means this test slot,
        // which hides the function.
        const TrackFigures f = ::trackFigures(track);
        QCOMPARE(f.hasTrack, hasTrack);
        // The distance may be off by one metre, which leaves room for the choice of the earth's
        // radius.
        QVERIFY2(qAbs(f.distanceKm - km) < 0.001, qPrintable(QString::number(f.distanceKm)));
        QCOMPARE(f.maxKmh, maxKmh);
        // A start that is not known turns into an empty text, which is what the rows without one
        // expect.
        QCOMPARE(isoWallTime(f.firstFixStart), start);
    }

    void creationTime_rejectsJunk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The fraction and the Z are dropped and the digits kept as they stand; nothing is moved
        // to a local time zone.
        QTest::newRow("iso utc") << "2024-03-15T14:25:30.000000Z"
                                 << "2024-03-15T14:25:30";
        QTest::newRow("space") << "2024-03-15 14:25:30"
                               << "2024-03-15T14:25:30";
        // MP4 counts its time from 1904 and Unix from 1970, so either date is a zero that a camera
        // left in the field, not a day of recording.
        QTest::newRow("unset 1904") << "1904-01-01T00:00:00.000000Z"
                                    << "";
        QTest::newRow("unset 1970") << "1970-01-01T00:00:00Z"
                                    << "";
        QTest::newRow("junk") << "yesterday at noon, roughly"
                              << "";
        // The month has to be refused, not carried over into January 2025.
        QTest::newRow("month 13") << "2024-13-15T14:25:30Z"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        // Ten thousand digits start like a year; the parser must turn them down as it does the
        // other junk.
        QTest::newRow("long") << QString(10000, '2') << "";
    }
    void creationTime_rejectsJunk()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(isoWallTime(parseCreationTime(text)), expected);
    }
};

DASHCAM_TEST_MAIN(TestCardScan)
#include "tst_cardscan.moc"
