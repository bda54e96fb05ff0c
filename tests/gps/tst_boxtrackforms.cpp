// The camera forms kept in boxes and trailers (Nextbase "gdat", Garmin's "uuid", Kenwood's
// "udta", Auto-Vox's chunks, the ISO 6709 position) and Mini 0806's subtitle line: each read
// from bytes written from its layout, through its reader and the whole dispatch, read back
// the same by exiftool where it reads the form, and never misread from broken input.
#include "fixtures/BoxFormFixtures.h"
#include "fixtures/CameraFixtures.h"
#include "fixtures/FormTableFixtures.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/Mp4Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"
#include "gps/TrackLoader.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

using fixtures::clockOf;
using fixtures::FormFix;
using fixtures::toolClock;

namespace {

using Reader = bool (*)(ByteSource &, Track &);

// One row of the table behind the data-driven tests: a built file, the reader for its form and
// what must come out. Rows travel between tests as an index into cases(), which builds the table
// anew on each call, so its order must be the same every time.
struct Case
{
    QString form;
    Reader read;
    QByteArray file;
    QVector<FormFix> fixes;
    // Samples the dispatch must return, valid or not; the valid ones alone must match fixes in
    // number and order.
    int slotCount;
    // False skips the comparison with exiftool for this form.
    bool peerReads;
    // Degrees for the place, compared with a strict less-than, and km/h for the speed, where the
    // limit itself still passes.
    double placeTolerance, speedTolerance;
    // hasClock gates the speed check as well as the clock check: a form without a clock has
    // neither compared.
    bool hasClock, hasCourse;
};

QVector<Case> cases()
{
    using namespace fixtures;
    const QVector<FormFix> d = formDrive(3);
    QVector<Case> out;
    // The extra JSON row has status "V" and a zero position. It must take up a slot without
    // counting as a fix, hence 4 slots against 3 fixes.
    out << Case{
        "nextbase-gdat",
        readNextbaseGdat,
        boxFormFile(QByteArray(), gdatBox(d, "{\"datetime\":\"2026-05-20T11:34:15\",\"lat\":0,"
                                             "\"lon\":0,\"speed\":0,\"gpsStatus\":\"V\"}")),
        d,
        4,
        false,
        1e-7,
        1e-4,
        true,
        true};
    out << Case{
        "garmin-uuid", readGarminUuid, boxFormFile(garminUuidBox(d)), d, 3, true, 1e-7, 0.81,
        true,          false};
    out << Case{"kenwood-udta",
                readKenwoodUdta,
                boxFormFile(QByteArray(), kenwoodUdtaBox(d)),
                d,
                3,
                true,
                2e-6,
                1e-9,
                true,
                false};
    // The course is compared without a tolerance of its own, so the drive is first rounded to even
    // degrees and the same list serves as both input and expectation. A course of 87 becomes 2 *
    // round(43.5) = 88.
    QVector<FormFix> evenCourse = d;
    for (FormFix &f : evenCourse)
        f.course = 2 * std::round(f.course / 2);
    out << Case{"autovox-trailer",
                readAutoVoxTrailer,
                boxFormFile(QByteArray(), QByteArray(), autoVoxTrailer(evenCourse)),
                evenCourse,
                3,
                true,
                1e-7,
                0.93,
                true,
                true};
    // This form is tested with one position and no drive: only latitude and longitude are set and
    // compared. The southern latitude makes the sign count.
    FormFix place;
    place.lat = -33.8688;
    place.lon = 151.2093;
    // The huge speed tolerance is never applied, because hasClock is false and the speed check
    // sits behind it.
    out << Case{"iso6709",
                readIso6709Position,
                boxFormFile(iso6709Udta(place.lat, place.lon, 58)),
                {place},
                1,
                true,
                1e-9,
                1e9,
                false,
                false};
    return out;
}

} // namespace

class TestBoxTrackForms : public QObject
{
    Q_OBJECT
private slots:
    // Each row holds just an int, which QFETCH can carry without registering Case as a metatype.
    // The row is named after the form, so a failure names it.
    void readsItsFixture_data()
    {
        QTest::addColumn<int>("index");
        const QVector<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].form)) << i;
    }

    void readsItsFixture()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        // Both reads below share this source, so the dispatch has to work on one that the form's
        // own reader has already used.
        MemoryByteSource source(c.file);
        Track own, dispatched;
        QVERIFY(c.read(source, own));
        QVERIFY(readEmbeddedTrack(source, dispatched));
        QCOMPARE(own.form, c.form);
        // Comparing the name shows that the dispatch settled on this form, and not on another
        // reader that also accepts the bytes.
        QCOMPARE(dispatched.form, c.form);
        QCOMPARE(dispatched.samples.size(), c.slotCount);
        QCOMPARE(dispatched.validCount(), c.fixes.size());
        // Counts valid samples only, so void slots do not shift the pairing with fixes. The count
        // check above keeps the index within the list.
        int k = 0;
        for (const TrackSample &s : dispatched.samples) {
            if (!s.valid)
                continue;
            const FormFix &f = c.fixes[k++];
            QVERIFY2(std::fabs(s.latitude - f.lat) < c.placeTolerance &&
                         std::fabs(s.longitude - f.lon) < c.placeTolerance,
                     qPrintable(QString("%1: %2 %3")
                                    .arg(k)
                                    .arg(s.latitude, 0, 'f', 8)
                                    .arg(s.longitude, 0, 'f', 8)));
            if (c.hasClock) {
                QCOMPARE(s.clockMs, clockOf(f));
                QVERIFY2(std::fabs(s.speedKmh - f.kmh) <= c.speedTolerance,
                         qPrintable(QString::number(s.speedKmh)));
            }
            if (c.hasCourse)
                QCOMPARE(s.course, f.course);
        }
    }

    // Qt Test finds row data by the "_data" suffix, so this forwards to the shared table.
    void peerReadsTheSame_data() { readsItsFixture_data(); }
    void peerReadsTheSame()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        if (!c.peerReads)
            QSKIP("exiftool 12.57 does not read this form");
        const QString path = fixtures::tempPath(QString("peer-%1.mp4").arg(index));
        QVERIFY(fixtures::writeFile(path, c.file));
        bool ok = false;
        // ok stays false when the tool cannot be run, which skips the row instead of failing it.
        const QVector<fixtures::ToolFix> tool = fixtures::exiftoolFixes(path, &ok);
        if (!ok)
            QSKIP("exiftool is not installed");
        Track ours;
        QVERIFY(readTrack(path, ours));
        // Void slots are dropped so that index i means the same fix in both lists.
        QVector<TrackSample> fixes;
        for (const TrackSample &s : ours.samples)
            if (s.valid)
                fixes << s;
        QCOMPARE(tool.size(), fixes.size());
        for (int i = 0; i < tool.size(); ++i) {
            QVERIFY2(std::fabs(tool[i].lat - fixes[i].latitude) < 1e-6 &&
                         std::fabs(tool[i].lon - fixes[i].longitude) < 1e-6,
                     qPrintable(QString("%1: %2,%3").arg(i).arg(tool[i].lat).arg(tool[i].lon)));
            if (c.hasClock)
                QCOMPARE(toolClock(tool[i].time), fixes[i].clockMs);
            // The tool's speed may be in km/h or in miles per hour, so either reading is accepted:
            // a reported 50 matches 50 km/h or 50 * 1.609344 = 80.47 km/h.
            if (tool[i].hasSpeed && c.hasClock)
                QVERIFY2(std::fabs(tool[i].speed - fixes[i].speedKmh) < 0.01 ||
                             std::fabs(tool[i].speed * 1.609344 - fixes[i].speedKmh) < 0.01,
                         qPrintable(QString::number(tool[i].speed)));
            if (tool[i].hasCourse)
                QVERIFY(std::fabs(tool[i].course - fixes[i].course) < 0.01);
        }
    }

    // Every cut of the file, random bytes in its form's part and an empty form: no crash and
    // no fix the fixture did not hold.
    void hostileBytes_data() { readsItsFixture_data(); }
    void hostileBytes()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        // Damage starts 200 bytes before the length of a file without the form, sparing most of
        // the common front. If that file were 1000 bytes, cuts would fall at 800, 803, 806 and so
        // on.
        const int formStart = fixtures::boxFormFile(QByteArray()).size() - 200;
        for (int cut = qMax(0, formStart); cut < c.file.size(); cut += 3) {
            MemoryByteSource source(c.file.left(cut));
            Track t;
            // The result is ignored because a cut file may still hold whole fixes; what matters is
            // that it never yields more than the fixture has.
            c.read(source, t);
            QVERIFY(t.validCount() <= c.fixes.size());
        }
        // A seed fixed per row repeats the same damage on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(index + 3);
        for (int round = 0; round < 300; ++round) {
            QByteArray b = c.file;
            for (int k = 0; k < 6; ++k) {
                // bounded(n) returns 0 to n - 1, so the position stays inside the file: with a
                // start of 800 and 1300 bytes it lies between 800 and 1299.
                const int at =
                    qMax(0, formStart) + int(random.bounded(b.size() - qMax(0, formStart)));
                b[at] = char(random.bounded(256));
            }
            MemoryByteSource source(b);
            Track t;
            // Altered bytes may decode to other values, so nothing is asserted about the track;
            // the calls only have to return.
            c.read(source, t);
            readEmbeddedTrack(source, t);
        }
        // The same container without the form must be refused outright, not accepted as an empty
        // track.
        MemoryByteSource plain(fixtures::boxFormFile(QByteArray()));
        Track t;
        QVERIFY(!c.read(plain, t));
    }

    // A gdat that is not Base64 of a JSON object, or holds no rows: nothing.
    void gdat_brokenPayloads()
    {
        for (const QByteArray &payload :
             {QByteArray("not base64 at all!"), QByteArray("[1,2,3]").toBase64(),
              QByteArray("{\"gpsData\":[]}").toBase64(), QByteArray("{\"gpsData\":5}").toBase64(),
              QByteArray("{\"gpsData\":[{\"lat\":\"x\"").toBase64()}) {
            MemoryByteSource source(
                fixtures::boxFormFile(QByteArray(), fixtures::cameraBox("gdat", payload)));
            Track t;
            // The reader may refuse the payload or accept it with no valid fix; both count as
            // nothing read.
            QVERIFY2(!readNextbaseGdat(source, t) || t.validCount() == 0, payload.constData());
        }
    }

    // Mini 0806 writes its line as subtitle cues: read with altitude and accelerometer, and
    // read back the same by exiftool.
    void mini0806Cues()
    {
        const QVector<FormFix> d = fixtures::formDrive(3);
        QStringList cues;
        // The hemispheres are fixed as N and E, so the drive must have positive coordinates.
        // Longitude is padded to ten characters to give three degree digits: 217.5000 becomes
        // 00217.5000. Seconds are cut to whole ones and speed and altitude keep one decimal, so
        // the drive must hold no finer values for the comparisons below to match.
        for (const FormFix &f : d)
            cues << QString("A,%1%2%3,%4%5%6.000,%7,N,%8,E,%9,%10M,+01.84,-09.80,-00.61;")
                        .arg(f.day, 2, 10, QChar('0'))
                        .arg(f.month, 2, 10, QChar('0'))
                        .arg(f.year % 100, 2, 10, QChar('0'))
                        .arg(f.hour, 2, 10, QChar('0'))
                        .arg(f.minute, 2, 10, QChar('0'))
                        .arg(int(f.second), 2, 10, QChar('0'))
                        .arg(fixtures::ddmmOf(f.lat), 0, 'f', 4)
                        .arg(QString::number(fixtures::ddmmOf(f.lon), 'f', 4)
                                 .rightJustified(10, '0'))
                        .arg(f.kmh, 5, 'f', 1, QChar('0'))
                        .arg(f.altitude, 0, 'f', 1);
        const QString path = fixtures::gpsRecording("mini0806.mp4", cues);
        QVERIFY(!path.isEmpty());
        Track t;
        QVERIFY(readSubtitleCues(path, t));
        QCOMPARE(t.samples.size(), 3);
        QCOMPARE(t.validCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // Four decimals of a minute round by up to 0.00005 / 60, about 8.3e-7 degrees, which
            // fits within this limit.
            QVERIFY(std::fabs(t.samples[i].latitude - d[i].lat) < 2e-6);
            QCOMPARE(t.samples[i].altitude, d[i].altitude);
            QCOMPARE(t.samples[i].speedKmh, d[i].kmh);
            QCOMPARE(t.samples[i].clockMs, clockOf(d[i]));
            // The second of the three accelerometer values written at the end of each cue.
            QCOMPARE(t.samples[i].accelY, -9.80);
        }
        // The peer reads the line from a QuickTime "text" track (not from tx3g subtitles): the
        // same cues in such a track read the same through FFmpeg here.
        mp4fixtures::TrackLayout text;
        text.handler = "text";
        text.format = "text";
        // QuickTime text samples begin with a 16-bit length before the characters.
        text.lengthPrefix = true;
        for (const QString &cue : cues)
            text.samples << cue.toLatin1();
        const QString textPath = fixtures::tempPath("mini0806-text.mov");
        QVERIFY(fixtures::writeFile(textPath, mp4fixtures::mp4File({text})));
        Track fromText;
        QVERIFY(readTrack(textPath, fromText));
        QCOMPARE(fromText.validCount(), 3);
        bool ok = false;
        const QVector<fixtures::ToolFix> tool = fixtures::exiftoolFixes(textPath, &ok);
        // Placed after the checks of our own readers, so those still run where the tool is
        // missing.
        if (!ok)
            QSKIP("exiftool is not installed");
        QCOMPARE(tool.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The tool read the text track while t came from the subtitle file, so this also ties
            // the two containers together.
            QVERIFY(std::fabs(tool[i].lat - t.samples[i].latitude) < 1e-6);
            QVERIFY(std::fabs(tool[i].lon - t.samples[i].longitude) < 1e-6);
            QCOMPARE(toolClock(tool[i].time), t.samples[i].clockMs);
        }
    }

    // Seeds for the dispatch's fuzz target, written where DASHCAM_SEED_DIR points: the table's
    // fixture of each form read since the first round, where it fits the fuzzer's 4 KB.
    void writeSeedCorpus()
    {
        const QString dir = qEnvironmentVariable("DASHCAM_SEED_DIR");
        if (dir.isEmpty())
            QSKIP("set DASHCAM_SEED_DIR to write the seed corpus");
        // Only fixtures named here are written; a name with no matching fixture is passed over
        // silently.
        const QStringList forms = {"nextbase-512g",
                                   "vantrue-horsontech",
                                   "freegps-iqs",
                                   "transcend-drivepro",
                                   "akaso-encrypted",
                                   "akaso",
                                   "freegps-doubles",
                                   "innovv",
                                   "nextbase-gdat",
                                   "garmin-uuid",
                                   "kenwood-udta",
                                   "autovox-trailer",
                                   "iso6709",
                                   "rove-gpmd",
                                   "rove-ssmd",
                                   "vantrue-fmas",
                                   "dod-ts",
                                   "innovv-ts",
                                   "transcend-bodycam",
                                   "eace",
                                   "eace-encrypted",
                                   "freegps-atc"};
        int written = 0;
        for (const formtable::FormFixture &f : formtable::formFixtures()) {
            if (!forms.contains(f.form) || f.badStart.size() > 4096)
                continue;
            QVERIFY(fixtures::writeFile(dir + "/" + f.form + "-bad-start.bin", f.badStart));
            ++written;
        }
        // Catches a list that has drifted from the fixture names, or fixtures grown past the size
        // limit: ten or fewer files fail the test.
        QVERIFY(written > 10);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the moc output has to be included here,
// after its definition.
DASHCAM_TEST_MAIN(TestBoxTrackForms)
#include "tst_boxtrackforms.moc"
