// The camera GPS forms carried in MP4 track samples: each reader on its own synthetic layout,
// the edge cases of its form, hostile bytes, and the shipped camera samples.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "fixtures/TrackFormFixtures.h"
#include "gps/ByteSource.h"
#include "gps/CameraReaders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>

#include <cmath>

using namespace mp4fixtures;
using namespace trackforms;

namespace {

using Reader = bool (*)(ByteSource &, Track &);
// Pairs a reader with the form name it writes into Track::form. The tests compare the two strings,
// so a name here must match the reader's own spelling exactly.
struct NamedReader
{
    const char *form;
    Reader read;
};
// The exclusivity, hostile-byte and shipped-file tests all loop over this table, so a reader added
// here is at once run against the files of the other forms and must refuse them.
const NamedReader kReaders[] = {
    {"thinkware", readThinkwareCues},  {"garmin-pndm", readGarminPndm},
    {"nextbase", readNextbaseCues},    {"gopro-gpmf", readGoProGpmf},
    {"vueroid", readVueroid},          {"sigmastar-ssmd", readSigmaStarSsmd},
    {"wolfbox-gpmd", readWolfboxGpmd}, {"rvmi", readRvmi},
    {"tesla-sei", readTeslaSei},
};

// Exact, case-sensitive search by form name. An unknown name gives nullptr, and the callers call
// the result without a check, so each form name they pass must have a row in kReaders.
Reader readerFor(const QString &form)
{
    for (const NamedReader &r : kReaders)
        if (form == r.form)
            return r.read;
    return nullptr;
}

// Runs one reader over bytes in memory and returns the track as the reader left it, even after a
// refusal. A caller that leaves out claimed can still notice a refusal, because a refused track
// has an empty form.
Track readBytes(Reader read, const QByteArray &bytes, bool *claimed = nullptr)
{
    MemoryByteSource source(bytes);
    Track track;
    const bool ok = read(source, track);
    if (claimed)
        *claimed = ok;
    return track;
}

// Puts time and clock kind into one string, so a right time under the wrong kind of clock still
// fails a comparison. Formatting in UTC keeps the text independent of the machine's time zone; a
// local clock is printed the same way, with its wall time before the Z.
QString clockText(const TrackSample &s)
{
    if (!s.hasClock())
        return "none";
    return QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC).toString(Qt::ISODateWithMs) + " " +
           trackClockName(s.clock);
}

// Two NaNs count as equal, which lets a test expect an unknown value. One NaN against a number
// fails, because the difference is NaN and NaN <= tolerance is false.
bool near(double a, double b, double tolerance)
{
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
}

// Without a valid sample this returns a default TrackSample, which looks like a result; realdata()
// therefore compares validCount() before it calls this.
TrackSample firstValid(const Track &t)
{
    for (const TrackSample &s : t.samples)
        if (s.valid)
            return s;
    return TrackSample();
}

// Walks back from the end with a signed index, so an empty track starts at -1 and skips the loop.
// Trailing slots without a fix are passed over.
TrackSample lastValid(const Track &t)
{
    for (int i = t.samples.size() - 1; i >= 0; --i)
        if (t.samples[i].valid)
            return t.samples[i];
    return TrackSample();
}

// A created value of 0 stands for a file without a creation time, which is what the tests for
// missing clocks rely on.
QByteArray oneTrack(const TrackLayout &layout, quint32 created = 0)
{
    return mp4File({layout}, created);
}

// Timescale and durations stay at the layout's defaults, which the Thinkware test sees as one
// second a cue. Pass lengthPrefix as false when the sample bytes already begin with their own
// length word, as the Nextbase ones do.
TrackLayout cueTrack(const QVector<QByteArray> &cues, bool lengthPrefix = true)
{
    TrackLayout t;
    t.handler = "sbtl";
    t.format = "tx3g";
    t.lengthPrefix = lengthPrefix;
    t.samples = cues;
    return t;
}

// Each sample lasts delta / timescale seconds: 1000/1000 and 90000/90000 are both one second,
// 200/1000 is 0.2 s.
TrackLayout dataTrack(const char *handler, const char *format, const QVector<QByteArray> &samples,
                      quint32 timescale = 1000, quint32 delta = 1000)
{
    TrackLayout t;
    t.handler = handler;
    t.format = format;
    t.samples = samples;
    t.timescale = timescale;
    // One duration per sample, all the same; a test that needs uneven times sets durations itself.
    t.durations = QVector<quint32>(samples.size(), delta);
    return t;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot named x_data fills the rows that x
// fetches. The class has no fields, so no test depends on what another one left behind.
class TestTrackForms : public QObject
{
    Q_OBJECT
private slots:
    // Each synthetic form is read by its own reader and by no other.
    void eachForm_isClaimedOnlyByItsReader()
    {
        // A working copy that the look-alikes are added to. They carry an empty form name, which
        // no row of kReaders has, so every reader is expected to refuse them.
        QVector<FormFile> files = formFiles();
        // Look-alikes the sheet names: a LigoGPS "ssmd" track (131-byte samples), a Thinkware
        // track with only accelerometer cues, an empty text track.
        const QByteArray ligo = be32(0x98) + "SKIP" + "LIGOGPSINFO" + QByteArray(1, '\0') +
                                QByteArray(8, '\0') + "####" + QByteArray(131 - 36, 'A');
        files << FormFile{"", oneTrack(dataTrack("meta", "ssmd", {ligo.left(131), ligo.left(131)},
                                                 90000, 90000))};
        files << FormFile{"", oneTrack(cueTrack({thinkwareCue(1, 2, 3), thinkwareCue(4, 5, 6)}))};
        files << FormFile{"", oneTrack(cueTrack({QByteArray(), QByteArray()}))};
        for (const FormFile &f : files) {
            for (const NamedReader &r : kReaders) {
                bool claimed = false;
                const Track t = readBytes(r.read, f.bytes, &claimed);
                // The single expectation for the pair: true for the file's own reader, false for
                // the others and for all foreign files.
                const bool own = f.form == r.form;
                QVERIFY2(claimed == own,
                         qPrintable(QString("%1 on the %2 file")
                                        .arg(r.form, f.form.isEmpty() ? "foreign" : f.form)));
                // A refusing reader must not leave its form name behind, otherwise a caller trying
                // one reader after another could see a form that was never claimed.
                QCOMPARE(t.form, own ? f.form : QString());
                if (own) {
                    // Claiming is not enough: the reader has to deliver at least one fix and give
                    // its samples times.
                    QVERIFY(t.validCount() > 0);
                    QVERIFY(t.hasSampleTimes());
                }
            }
        }
    }

    void thinkware_gsensoriCues()
    {
        TrackLayout layout =
            cueTrack({thinkwareCue(-133, 38, -8),
                      thinkwareCue(-130, 40, -6, rmcText(50, 30, 14.101, 16.87, true, 4, 16, 46)),
                      thinkwareCue(-131, 27, -7),
                      // A cue whose RMC says no fix, then one with CR LF and the GN talker.
                      thinkwareCue(-129, 30, -5, rmcText(50, 30, 0, 0, false, 4, 16, 48)),
                      thinkwareCue(-128, 38, -14,
                                   rmcText(-33.5, -70.25, 10, 270, true, 4, 16, 49, 2, 6, 26, "GN"))
                          .replace("\n;", "\r\n;")});
        // Five cues go in and three samples come out, from the cues at index 1, 3 and 4; the
        // checks below use the sample index, not the cue index.
        const Track t = readBytes(readThinkwareCues, oneTrack(layout));
        QCOMPARE(t.form, QString("thinkware"));
        // Accelerometer-only cues are no slot; the V cue is one.
        QCOMPARE(t.samples.size(), 3);
        QCOMPARE(t.validCount(), 2);
        const TrackSample &a = t.samples[0];
        QCOMPARE(clockText(a), QString("2026-06-02T04:16:46.000Z utc"));
        QVERIFY(near(a.latitude, 50, 1e-9) && near(a.longitude, 30, 1e-9));
        // RMC speed is in knots: 14.101 * 1.852 gives about 26.115 km/h.
        QVERIFY(near(a.speedKmh, 14.101 * 1.852, 1e-9));
        QVERIFY(near(a.course, 16.87, 1e-9));
        // The first cue makes no sample but still takes up its second, so the first sample sits at
        // 1.0 and not at 0.
        QCOMPARE(a.time, 1.0);
        QVERIFY(a.hasAccel);
        // This dialect has 512 counts to one unit, so -130 becomes -0.25390625.
        QVERIFY(near(a.accelX, -130 / 512.0, 1e-12) && near(a.accelY, 40 / 512.0, 1e-12) &&
                near(a.accelZ, -6 / 512.0, 1e-12));
        // The cue without a fix keeps its place at 3 s, so the gap in reception stays visible on
        // the time line.
        QVERIFY(!t.samples[1].valid);
        QCOMPARE(t.samples[1].time, 3.0);
        // Southern and western hemisphere letters have to come back as negative degrees.
        QVERIFY(near(t.samples[2].latitude, -33.5, 1e-9));
        QVERIFY(near(t.samples[2].longitude, -70.25, 1e-9));
    }

    void thinkware_legacyDialect()
    {
        const TrackLayout layout = cueTrack(
            {thinkwareLegacyCue(rmcText(37.5, 127.0, 20, 45, true, 1, 2, 3), 100, -50, 1024),
             thinkwareLegacyCue(rmcText(37.5001, 127.0, 20, 45, true, 1, 2, 4), 0, 0, 0)});
        // The legacy cues use another accelerometer scale, 1024 counts to one unit instead of 512:
        // 1024 reads as 1.0 and 100 as 0.09765625. Taking the other dialect's scale would double
        // both.
        const Track t = readBytes(readThinkwareCues, oneTrack(layout));
        QCOMPARE(t.validCount(), 2);
        QVERIFY(near(t.samples[0].accelX, 100 / 1024.0, 1e-12));
        QVERIFY(near(t.samples[0].accelZ, 1.0, 1e-12));
        QCOMPARE(clockText(t.samples[1]), QString("2026-06-02T01:02:04.000Z utc"));
    }

    // Little-endian as the only sample, big-endian as the public reference reads: each file
    // comes back right, the order chosen by which reading is plausible.
    void garmin_byteOrderAndPrefixes_data()
    {
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("little-endian") << false << QByteArray();
        QTest::newRow("big-endian") << true << QByteArray();
        QTest::newRow("tx3g length word") << false << be16(20);
        // The explicit length is needed because the literal begins with a zero byte; read as a C
        // string it would end at once and give an empty prefix.
        QTest::newRow("zero word before the magic") << true << QByteArray("\0\0\0\x10", 4);
    }
    void garmin_byteOrderAndPrefixes()
    {
        QFETCH(bool, bigEndian);
        QFETCH(QByteArray, prefix);
        TrackLayout layout;
        layout.handler = "text";
        layout.format = "tx3g";
        // Three fixes with speeds 25, 30 and 35 that drift 0.0001 degrees a step, so a mix-up
        // between records shows in the values.
        for (int i = 0; i < 3; ++i)
            layout.samples << prefix + pndmRecord(25 + 5 * i, 50 + 0.0001 * i, -30 - 0.0001 * i,
                                                  bigEndian);
        // An all-zero record is no fix but still a slot: four samples, three of them valid.
        layout.samples << prefix + pndmRecord(0, 0, 0, bigEndian); // cold start
        const Track t =
            readBytes(readGarminPndm, oneTrack(layout, seconds1904(2026, 1, 15, 12, 0, 0)));
        QCOMPARE(t.form, QString("garmin-pndm"));
        QCOMPARE(t.samples.size(), 4);
        QCOMPARE(t.validCount(), 3);
        QVERIFY(near(t.samples[0].latitude, 50, 1e-7));
        QVERIFY(near(t.samples[2].longitude, -30.0002, 1e-7));
        // The record holds miles per hour: 25 * 1.609344 = 40.2336 km/h.
        QVERIFY(near(t.samples[0].speedKmh, 25 * 1.609344, 1e-9));
        // The clock is the file's creation time plus the sample time: 12:00:00 and 2 s for the
        // third record.
        QCOMPARE(clockText(t.samples[2]), QString("2026-01-15T12:00:02.000Z utc"));
        QCOMPARE(t.samples[2].time, 2.0);
    }

    void garmin_withoutCreationTime_hasNoClock()
    {
        TrackLayout layout;
        layout.handler = "text";
        layout.format = "tx3g";
        layout.samples << pndmRecord(25, 50, 30, false);
        const Track t = readBytes(readGarminPndm, oneTrack(layout, 0));
        QCOMPARE(t.validCount(), 1);
        // The position counts without a date. A creation time of 0 must not become a clock in
        // 1904.
        QVERIFY(!t.samples[0].hasClock());
        QCOMPARE(t.samples[0].clock, TrackClock::None);

        // A sample time of 136 years puts no clock on the sample rather than an overflow.
        layout.samples << pndmRecord(25, 50, 30, false);
        layout.timescale = 1;
        // With a timescale of 1 the first sample lasts 4294967295 seconds, and that is the start
        // time of the second.
        layout.durations = {0xFFFFFFFF, 1};
        // The creation time is 1 here, not 0, so the first sample does get a clock. The missing
        // clock on the second can then only come from its huge sample time.
        const Track absurd = readBytes(readGarminPndm, oneTrack(layout, 1));
        QCOMPARE(absurd.samples.size(), 2);
        QVERIFY(absurd.samples[0].hasClock());
        QVERIFY(!absurd.samples[1].hasClock());
    }

    void nextbase_fmt1Fields()
    {
        // The RMC says 11:03:04 and the camera's own stamp 12:03:04. The hour between them shows
        // which clock the reader took.
        const QByteArray rmc = "$" + rmcText(51.5, -0.1, 20, 180, true, 11, 3, 4, 1, 5, 24);
        const QByteArray gga = "$GPGGA,110304.00,5130.00000,N,00006.00000,W,1,08,0.9,45.5,M,,";
        TrackLayout layout = cueTrack({nextbaseSample("20240501120304", -128, 64, 1280, rmc, gga),
                                       // No RMC: a slot on the camera's own clock.
                                       nextbaseSample("20240501120305", 0, 0, 1280, "", "")},
                                      false);
        layout.timescale = 1000;
        // 100 ticks at a timescale of 1000 are 0.1 s a sample.
        layout.durations = {100, 100};
        // The RMC must sit at its fixed offset, even though a search would find it.
        const Track t = readBytes(readNextbaseCues, oneTrack(layout));
        QCOMPARE(t.form, QString("nextbase"));
        QCOMPARE(t.samples.size(), 2);
        const TrackSample &a = t.samples[0];
        QVERIFY(a.valid);
        // When the RMC has a fix, its UTC time wins over the camera's stamp, which would read
        // 12:03:04.
        QCOMPARE(clockText(a), QString("2024-05-01T11:03:04.000Z utc"));
        QVERIFY(near(a.longitude, -0.1, 1e-9));
        // RMC has no altitude; the 45.5 m come from the GGA sentence of the same sample.
        QVERIFY(near(a.altitude, 45.5, 1e-9));
        QVERIFY(a.hasAccel);
        // 1280 counts make one unit. The values passed in as -128, 64, 1280 come back as Y = 0.1,
        // X = 0.05 and Z = 1.0, so the first is negated and lands on Y.
        QVERIFY(near(a.accelY, 0.1, 1e-12) && near(a.accelX, 0.05, 1e-12) &&
                near(a.accelZ, 1.0, 1e-12));
        const TrackSample &b = t.samples[1];
        QVERIFY(!b.valid);
        // Without an RMC the camera's stamp is used and labelled local, because nothing in the
        // sample ties it to UTC.
        QCOMPARE(clockText(b), QString("2024-05-01T12:03:05.000Z local"));
        QCOMPARE(b.time, 0.1);
    }

    // The strict markers: anything but the exact layout is not Nextbase.
    void nextbase_wrongMarkers_data()
    {
        QTest::addColumn<QByteArray>("sample");
        const QByteArray good = nextbaseSample(
            "20240501120304", 0, 0, 1280, "$" + rmcText(51.5, -0.1, 20, 180, true, 11, 3, 4), "");
        QByteArray wrongLength = good;
        // Changes the low byte of the big-endian length word. The good sample is 290 bytes, a
        // 2-byte word and 288 more, so 0x0121 (289) promises one byte too many.
        wrongLength[1] = 0x21;
        QByteArray notZero = good;
        notZero[3] = 1;
        QByteArray shifted = good;
        // Inserting one byte and chopping one off the end keeps the size at 290 and leaves the
        // length word right, so only the position of what follows is wrong.
        shifted.insert(34, ' ');
        shifted.chop(1);
        QTest::newRow("length word 0x0121") << wrongLength;
        QTest::newRow("one byte longer") << good + '\0';
        QTest::newRow("one byte short") << good.left(289);
        QTest::newRow("non-zero lead bytes") << notZero;
        QTest::newRow("RMC one byte late") << shifted;
    }
    void nextbase_wrongMarkers()
    {
        QFETCH(QByteArray, sample);
        // Starts with the wrong answer, so the check below passes only when the reader's refusal
        // has been written here.
        bool claimed = true;
        readBytes(readNextbaseCues, oneTrack(cueTrack({sample}, false)), &claimed);
        QVERIFY(!claimed);
    }

    void nextbase_fmt2_sentencesFoundBySearch()
    {
        // The second layout has a length word of 0x0416, so 1046 bytes follow it and the sample is
        // 1048 bytes long.
        QByteArray s = be16(0x0416) + QByteArray(0x0416, '\0');
        const QByteArray rmc = "$" + rmcText(51.5, -0.1, 20, 180, true, 11, 3, 4, 1, 5, 24);
        // Overwrites as many bytes as the sentence is long, so the sample keeps the size its
        // length word states. The RMC starts 792 bytes in, a place the reader can only find by
        // searching.
        s.replace(2 + 790, rmc.size(), rmc);
        const Track t = readBytes(readNextbaseCues, oneTrack(cueTrack({s}, false)));
        QCOMPARE(t.validCount(), 1);
        // This layout gives no accelerometer values, and the sample has to say so instead of
        // reporting zeros.
        QVERIFY(!t.samples[0].hasAccel);
    }

    // Two payloads of GPS5 rows: spread over each payload's duration from its GPSU; a
    // payload without a lock is kept as invalid rows.
    void gpmf_gps5()
    {
        TrackLayout layout =
            dataTrack("meta", "gpmd",
                      {gpmfGps5Payload({{33.1265, -117.32735, -20.184, 0.167, 0},
                                        {33.1266, -117.32736, -20.1, 1, 0},
                                        {33.1267, -117.32737, -20.0, 2, 0},
                                        {33.1268, -117.32738, -19.9, 3, 0}},
                                       3, "170417173103.000"),
                       gpmfGps5Payload({{10, 10, 9000, 300, 0}, {11, 11, 9000, 1, 0}}, 0,
                                       "170417173104.000")},
                      1000, 1000);
        // Both payloads last one second. The first has four rows, 0.25 s apart; the second has
        // two, 0.5 s apart. The argument after the rows is the fix state: 3 is a lock, 0 is none.
        const Track t = readBytes(readGoProGpmf, oneTrack(layout));
        QCOMPARE(t.form, QString("gopro-gpmf"));
        QCOMPARE(t.samples.size(), 6);
        QCOMPARE(t.validCount(), 4);
        const TrackSample &a = t.samples[0];
        QVERIFY(near(a.latitude, 33.1265, 1e-7) && near(a.longitude, -117.32735, 1e-7));
        QVERIFY(near(a.altitude, -20.184, 1e-9));
        // GPS5 speed is in metres per second: 0.167 * 3.6 = 0.6012 km/h.
        QVERIFY(near(a.speedKmh, 0.167 * 3.6, 1e-9));
        QCOMPARE(clockText(a), QString("2017-04-17T17:31:03.000Z utc"));
        // Fourth row of four in a one-second payload: 17:31:03 plus 3 * 0.25 s.
        QCOMPARE(clockText(t.samples[3]), QString("2017-04-17T17:31:03.750Z utc"));
        QCOMPARE(t.samples[3].time, 0.75);
        // The second payload starts at 1 s, and its second row lies half a payload further on.
        QCOMPARE(t.samples[5].time, 1.5);
        // The positions 10/10 and 11/11 are in range, so it is the fix state alone that makes
        // these rows invalid.
        QVERIFY(!t.samples[4].valid && !t.samples[5].valid);
    }

    void gpmf_gps9_preferredAndPerRow()
    {
        // 2023-01-01 is day 8401 since 2000-01-01.
        const QByteArray nine =
            gpmfGps9Payload({{48.1, 11.5, 520, 10, 10, 8401, 3600.5, 120, 3},
                             {48.1001, 11.5, 520, 10, 10, 8401, 3600.6, 120, 0}});
        // Three GPS5 rows against two GPS9 rows, so the sample count shows which kind was kept.
        // They also come first in the payload, so keeping whatever is found first would fail.
        const QByteArray five = gpmfGps5Payload({{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}},
                                                3, "230101010000.000");
        // Both kinds in one payload: the GPS9 rows are the ones kept.
        const Track t =
            readBytes(readGoProGpmf, oneTrack(dataTrack("meta", "gpmd", {five + nine}, 1000, 200)));
        QCOMPARE(t.samples.size(), 2);
        // A GPS9 row has its own day and second: day 8401 and 3600.5 s give 01:00:00.500 on
        // 2023-01-01.
        QCOMPARE(clockText(t.samples[0]), QString("2023-01-01T01:00:00.500Z utc"));
        QCOMPARE(clockText(t.samples[1]), QString("2023-01-01T01:00:00.600Z utc"));
        QVERIFY(t.samples[0].valid);
        QVERIFY(!t.samples[1].valid); // its own fix field says no lock
        // The sample lasts 200 ticks, 0.2 s, and is shared by two rows.
        QCOMPARE(t.samples[1].time, 0.1);
        // 10 m/s times 3.6.
        QVERIFY(near(t.samples[0].speedKmh, 36, 1e-9));
    }

    // Broken KLV: lengths past their parent, scales of zero, keys that are not text.
    void gpmf_brokenRecords_data()
    {
        // Each row expects a number of kept samples and of valid ones. Zero samples also means
        // that the reader refuses the file.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("valid");
        const QByteArray good = gpmfGps5Payload({{33.1, -117.3, 0, 1, 0}, {33.2, -117.3, 0, 1, 0}},
                                                3, "170417173103.000");
        QByteArray devcTooLong = good;
        // A KLV header is a 4-byte key, a type byte, a size byte and a 16-bit big-endian repeat
        // count, so offset 6 is the count. 0xFFFF makes the outer record reach past its sample.
        devcTooLong.replace(6, 2, be16(0xFFFF));
        QTest::newRow("DEVC longer than the payload") << devcTooLong << 0 << 0;
        QByteArray rowsTooMany = good;
        const int gps5 = rowsTooMany.indexOf("GPS5");
        // The count goes from 2 to 3, so the third row would lie beyond the end of its stream. The
        // whole record is dropped, including the two rows that are there.
        rowsTooMany.replace(gps5 + 6, 2, be16(3));
        QTest::newRow("GPS5 repeat past the stream") << rowsTooMany << 0 << 0;
        QByteArray zeroScale = good;
        // Offset 8 skips the SCAL header and lands on the first scale, the one for latitude. Both
        // rows stay as slots but hold no fix, because there is nothing to divide by.
        const int scal = zeroScale.lastIndexOf("SCAL");
        zeroScale.replace(scal + 8, 4, be32(0));
        QTest::newRow("zero latitude scale") << zeroScale << 2 << 0;
        QByteArray badKey = good;
        badKey[badKey.indexOf("GPSU")] = '\x01';
        // The stream stops at the broken key, before the rows.
        QTest::newRow("key with a control byte") << badKey << 0 << 0;
        // With the last 8 bytes gone, the lengths of the records no longer fit into what is left,
        // so no row is kept, not even the complete first one.
        QTest::newRow("cut in the rows") << good.left(good.size() - 8) << 0 << 0;
        QByteArray hugeFix = good;
        // An out-of-range fix state counts as unknown, not as no lock: both rows stay valid.
        hugeFix.replace(hugeFix.indexOf("GPSF") + 8, 4, be32(0xF6000000));
        QTest::newRow("fix flag of four billion: unknown") << hugeFix << 2 << 2;
        QTest::newRow("no GPS stream")
            << klv("DEVC", '\0', 1, 12, klv("DVID", 'L', 4, 1, be32(1))) << 0 << 0;
    }
    void gpmf_brokenRecords()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, samples);
        QFETCH(int, valid);
        bool claimed = false;
        const Track t =
            readBytes(readGoProGpmf, oneTrack(dataTrack("meta", "gpmd", {payload})), &claimed);
        // Samples decide the claim, not fixes: the zero-scale payload is claimed although none of
        // its rows is valid.
        QCOMPARE(claimed, samples > 0);
        QCOMPARE(t.samples.size(), samples);
        QCOMPARE(t.validCount(), valid);
        // Checks invalid rows too. Dividing by a zero scale would leave an infinity in them; NaN
        // is allowed.
        for (const TrackSample &s : t.samples)
            QVERIFY(!std::isinf(s.latitude) && !std::isinf(s.longitude));
    }

    void vueroid_rows()
    {
        const quint32 clock = 1773568800; // the wall clock 2026-03-15 10:00:00
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // A row that is right except for one flag byte, so that flag has to be the reason it is
        // dropped.
        QByteArray foreign = vueroidRow(0, 0, 0, true, true, 0, 10, 50, 30, clock);
        foreign[0x34] = 2; // a hemisphere flag that is neither 0 nor 1
        const TrackLayout layout = dataTrack(
            "tvxt", "mp4s",
            {vueroidRow(0.738f, -0.113f, 0.281f, true, false, 55, 27, 50, 30, clock),
             vueroidRow(0.7f, 0, 0, false, true, 55, nan, 33.5, 151.25, clock + 1), foreign,
             vueroidRow(0.7f, 0, 0, true, true, 55, 10, 50, 30, 12345), // clock of 1970
             QByteArray(72, '\0')},
            1000, 50);
        // Of the five rows, the ones at index 0, 1 and 3 become samples. The flags true/false mean
        // north and west, false/true south and east.
        const Track t = readBytes(readVueroid, oneTrack(layout));
        QCOMPARE(t.form, QString("vueroid"));
        // A foreign row in the middle of the track costs only itself; the rows after it are still
        // read.
        QCOMPARE(t.samples.size(), 3); // the foreign row and the terminator are left out
        const TrackSample &a = t.samples[0];
        QVERIFY(a.valid);
        QVERIFY(near(a.latitude, 50, 1e-5) && near(a.longitude, -30, 1e-5));
        QCOMPARE(a.altitude, 55.0);
        QVERIFY(near(a.speedKmh, 27, 1e-6));
        QVERIFY(near(a.accelX, 0.738, 1e-6));
        QCOMPARE(clockText(a), QString("2026-03-15T10:00:00.000Z local-as-utc"));
        const TrackSample &b = t.samples[1];
        QVERIFY(b.valid);
        QVERIFY(near(b.latitude, -33.5, 1e-4) && near(b.longitude, 151.25, 1e-4));
        // A NaN speed becomes unknown and leaves the fix valid, since the position does not depend
        // on it.
        QVERIFY(std::isnan(b.speedKmh));
        // The second row starts 50 ticks into a timescale of 1000.
        QCOMPARE(b.time, 0.05);
        // 12345 seconds is 03:25:45 on 1 January 1970. So early a clock costs the row both its
        // time and its validity, even though the position itself is in range.
        QVERIFY(!t.samples[2].valid);
        QVERIFY(!t.samples[2].hasClock());
    }

    void vueroid_foreignFirstRow_isNotClaimed()
    {
        QByteArray row = vueroidRow(0, 0, 0, true, true, 0, 10, 50, 30, 1773568800);
        // Only byte 3 differs from a good row. In the first row such a mismatch rejects the whole
        // track, while in a later row it drops just that row.
        row[3] = 1;
        bool claimed = true;
        readBytes(readVueroid, oneTrack(dataTrack("tvxt", "mp4s", {row})), &claimed);
        QVERIFY(!claimed);
    }

    // No-fix rows stay as slots; a course byte of 0 keeps the previous course; the UTC day is
    // the one next to the local start date whose day matches.
    void sigmastar_slotsCourseAndDay()
    {
        const TrackLayout layout =
            dataTrack("meta", "ssmd",
                      {ssmdRow(true, 45, 39, 0, 0, 14, 23, 59, 58), // course never set yet
                       ssmdRow(true, 45.0001, 39, 20, 38, 14, 23, 59, 59),
                       ssmdRow(false, 0, 0, 0, 0, 15, 0, 0, 0),
                       ssmdRow(true, 45.0002, 39, 21, 0, 15, 0, 0, 1, 0x067E)},
                      90000, 90000);
        // The camera's local start date: 2026-03-15.
        const Track t =
            readBytes(readSigmaStarSsmd, oneTrack(layout, seconds1904(2026, 3, 15, 2, 0, 0)));
        QCOMPARE(t.form, QString("sigmastar-ssmd"));
        QCOMPARE(t.samples.size(), 4);
        QCOMPARE(t.validCount(), 3);
        // A course byte of 0 with nothing before it gives NaN, not 0, which would mean due north.
        QVERIFY(std::isnan(t.samples[0].course));
        // The row has only the day of the month, 14. Counted from the local start date of 15
        // March, the nearest day with that number is 14 March, so UTC is still on the day before.
        QCOMPARE(clockText(t.samples[0]), QString("2026-03-14T23:59:58.000Z utc"));
        // The course byte counts steps of two degrees: 38 becomes 76.
        QCOMPARE(t.samples[1].course, 76.0);
        QCOMPARE(t.samples[1].speedKmh, 20.0);
        QVERIFY(!t.samples[2].valid);
        QCOMPARE(t.samples[2].time, 2.0);
        // The slot's position is NaN, so the zeros in the row cannot be taken for a place at 0/0.
        QVERIFY(std::isnan(t.samples[2].latitude));
        // The byte is 0 again, and the 76 is carried over from the second row, across the slot
        // without a fix.
        QCOMPARE(t.samples[3].course, 76.0);
        QCOMPARE(clockText(t.samples[3]), QString("2026-03-15T00:00:01.000Z utc"));
    }

    // The start date from the file name wins over the creation time; no date at all leaves
    // fixes without a clock.
    void sigmastar_dateFromName()
    {
        // Day 31 at 23:30 tells the two dates apart: next to 1 January 2026 it is 31 December
        // 2025, next to the creation date of 1 June it would be 31 May 2026.
        const TrackLayout layout =
            dataTrack("meta", "ssmd", {ssmdRow(true, 45, 39, 0, 10, 31, 23, 30, 0)}, 90000, 90000);
        const QString path = fixtures::tempPath("INF20260101-003000-1-F.mp4");
        QVERIFY(fixtures::writeFile(path, oneTrack(layout, seconds1904(2026, 6, 1, 0, 0, 0))));
        // The date sits in the file name, so this case needs a file on disk; readBytes() hands
        // over bytes alone.
        FileByteSource file(path);
        Track t;
        QVERIFY(readSigmaStarSsmd(file, t));
        QCOMPARE(clockText(t.samples[0]), QString("2025-12-31T23:30:00.000Z utc"));

        // The same rows from memory with a creation time of 0 leave neither a name nor a date. Day
        // and time of day cannot make a full clock, but the fix still counts.
        const Track noDate = readBytes(readSigmaStarSsmd, oneTrack(layout, 0));
        QCOMPARE(noDate.validCount(), 1);
        QVERIFY(!noDate.samples[0].hasClock());
    }

    void sigmastar_notClaimed_data()
    {
        QTest::addColumn<QVector<QByteArray>>("samples");
        const QByteArray row = ssmdRow(true, 45, 39, 0, 10, 20, 11, 34, 11);
        QByteArray flags = row;
        flags[22] = 0x7F;
        // A good row is 40 bytes. One sample of another size is enough to refuse the track, even
        // when the first one fits.
        QTest::newRow("one sample of 41 bytes") << QVector<QByteArray>{row, row + '\0'};
        // The good second row does not make up for the first one's flags.
        QTest::newRow("flags of another layout") << QVector<QByteArray>{flags, row};
        QTest::newRow("12-byte telemetry") << QVector<QByteArray>{QByteArray(12, '\1')};
    }
    void sigmastar_notClaimed()
    {
        QFETCH(QVector<QByteArray>, samples);
        bool claimed = true;
        readBytes(readSigmaStarSsmd, oneTrack(dataTrack("meta", "ssmd", samples)), &claimed);
        QVERIFY(!claimed);
    }

    void sigmastar_nanAndSentinelPositions()
    {
        QByteArray nanRow = ssmdRow(true, 45, 39, 0, 10, 20, 11, 34, 11);
        // The first 8 bytes hold one coordinate as a little-endian double, which the three rows
        // replace with NaN, infinity and 4294967295.
        nanRow.replace(0, 8, leF64(std::numeric_limits<double>::quiet_NaN()));
        QByteArray infRow = nanRow;
        infRow.replace(0, 8, leF64(std::numeric_limits<double>::infinity()));
        QByteArray sentinel = ssmdRow(true, 45, 39, 0, 10, 20, 11, 34, 12);
        sentinel.replace(0, 8, leF64(4294967295.0));
        const Track t = readBytes(readSigmaStarSsmd,
                                  oneTrack(dataTrack("meta", "ssmd", {nanRow, infRow, sentinel})));
        QCOMPARE(t.samples.size(), 3);
        // The last value is an ordinary finite number, so testing for NaN and infinity is not
        // enough; the reader also has to check the range.
        QCOMPARE(t.validCount(), 0);
    }

    // One row a second, whatever the sample durations claim.
    void wolfbox_block2_pacedByItsClock()
    {
        const TrackLayout layout =
            dataTrack("meta", "gpmd",
                      {wolfboxRow(50, 30, 20, 92, 2026, 3, 15, 17, 39, 51),
                       wolfboxRow(-50.5, -30.25, 21, 93, 2026, 3, 15, 17, 39, 52),
                       wolfboxRow(0, 0, 0, 0, 2026, 3, 15, 17, 39, 54)}, // 0/0, a second skipped
                      1000, 200);
        // The layout says 0.2 s a sample, which would put the rows at 0, 0.2 and 0.4. The rows'
        // own clocks say 51, 52 and 54 seconds, which gives 0, 1 and 3.
        const Track t = readBytes(readWolfboxGpmd, oneTrack(layout));
        QCOMPARE(t.form, QString("wolfbox-gpmd"));
        QCOMPARE(t.samples.size(), 3);
        // A position of exactly 0/0 is no fix, though its clock still places the slot.
        QCOMPARE(t.validCount(), 2);
        QCOMPARE(clockText(t.samples[0]), QString("2026-03-15T17:39:51.000Z utc"));
        // The speed is stored in knots: 20 * 1.852 = 37.04.
        QVERIFY(near(t.samples[0].speedKmh, 37.04, 1e-9));
        QCOMPARE(t.samples[0].course, 92.0);
        QVERIFY(near(t.samples[1].latitude, -50.5, 1e-9));
        QVERIFY(near(t.samples[1].longitude, -30.25, 1e-9));
        QCOMPARE(t.samples[1].time, 1.0);
        QCOMPARE(t.samples[2].time, 3.0);
        QVERIFY(std::isnan(t.samples[0].altitude)); // a scale of 0
    }

    void wolfbox_block1()
    {
        const TrackLayout layout = dataTrack("meta", "gpmd",
                                             {wolfboxBlock1Row(true, 50, 30, 10, 23, 59, 59),
                                              wolfboxBlock1Row(false, 50, 30, 10, 0, 0, 0)},
                                             1000, 200);
        const Track t = readBytes(readWolfboxGpmd, oneTrack(layout));
        QCOMPARE(t.samples.size(), 2);
        QCOMPARE(t.validCount(), 1);
        // These rows give a time of day without a date, so they can pace the samples but not make
        // a clock.
        QVERIFY(!t.samples[0].hasClock());
        QVERIFY(near(t.samples[0].speedKmh, 18.52, 1e-9));
        // The time of day falls from 23:59:59 to 00:00:00. Plain subtraction would give -86399 s;
        // taken as passing midnight it is one second.
        QCOMPARE(t.samples[1].time, 1.0); // across midnight
    }

    void wolfbox_notClaimed_data()
    {
        QTest::addColumn<QByteArray>("sample");
        // GPMF uses the same handler and format as this form, so the reader has to tell them apart
        // by the sample bytes.
        QTest::newRow("GPMF") << gpmfGps5Payload({{1, 1, 0, 0, 0}}, 3, "170417173103.000");
        QTest::newRow("month 13") << wolfboxRow(50, 30, 20, 92, 2026, 13, 15, 17, 39, 51);
        QTest::newRow("cut to 0xF7 bytes")
            << wolfboxRow(50, 30, 20, 92, 2026, 3, 15, 17, 39, 51).left(0xF7);
        // Both words have seven letters, so the other fields stay at their offsets and only the
        // name is different.
        QTest::newRow("block 1 without its name")
            << wolfboxBlock1Row(true, 50, 30, 10, 1, 2, 3).replace("ShenShu", "Another");
    }
    void wolfbox_notClaimed()
    {
        QFETCH(QByteArray, sample);
        bool claimed = true;
        readBytes(readWolfboxGpmd, oneTrack(dataTrack("meta", "gpmd", {sample})), &claimed);
        QVERIFY(!claimed);
    }

    // +4 holds the longitude, +8 the latitude, as the files of the sample's publishers; a
    // reading impossible that way is swapped.
    void rvmi_rows()
    {
        const TrackLayout layout =
            dataTrack("data", "RVMI",
                      {rvmiTime(46096.5), // 2026-03-15 12:00:00
                       rvmiGps(30000000, 50000000, 500, 45), rvmiSensor(1, 2, 3),
                       rvmiGps(0, 0, 0, 0), rvmiGps(45000000, 120000000, 0, 0)},
                      1000, 500);
        // The samples are 0.5 s apart. The time and sensor records make no slots of their own, but
        // they take up time, so the three GPS records lie at 0.5, 1.5 and 2.0 s.
        const Track t = readBytes(readRvmi, oneTrack(layout));
        QCOMPARE(t.form, QString("rvmi"));
        QCOMPARE(t.samples.size(), 3);
        QCOMPARE(t.validCount(), 2);
        const TrackSample &a = t.samples[0];
        // Coordinates are stored in millionths of a degree with the longitude first: 30000000,
        // 50000000 is 50 north, 30 east.
        QCOMPARE(a.latitude, 50.0);
        QCOMPARE(a.longitude, 30.0);
        // Speed is in tenths and course in steps of two degrees: 500 becomes 50.0 and 45 becomes
        // 90.
        QCOMPARE(a.speedKmh, 50.0);
        QCOMPARE(a.course, 90.0);
        // 46096.5 counts days from 1899-12-30, with the half for noon. The time record lies at 0 s
        // and this fix at 0.5 s, so the difference is added to noon.
        QCOMPARE(clockText(a), QString("2026-03-15T12:00:00.500Z utc"));
        QVERIFY(!t.samples[1].valid);
        // Read in the usual order this would be latitude 120, which cannot be, so the two values
        // change places.
        QCOMPARE(t.samples[2].latitude, 45.0);
        QCOMPARE(t.samples[2].longitude, 120.0);
    }

    // Cut at many points and with bytes overwritten: every reader gives up or reads what is
    // there, never a fix outside the world, never more samples than the file has bytes.
    void hostileBytes_everyReader()
    {
        // A fixed seed gives the same variants on each run, so a failure can be repeated.
        QRandomGenerator random(20261218);
        for (const FormFile &f : formFiles()) {
            QVector<QByteArray> variants;
            // The first cut is at 0, so the readers also see an empty file.
            for (int cut = 0; cut < f.bytes.size(); cut += 5)
                variants << f.bytes.left(cut);
            for (int i = 0; i < 400; ++i) {
                QByteArray b = f.bytes;
                // bounded() leaves out its upper limit, so the start is a valid index; the width
                // below is 1 to 8 bytes.
                const int at = random.bounded(b.size());
                const int width = 1 + random.bounded(8);
                const char fill = i % 3 == 0   ? '\xff'
                                  : i % 3 == 1 ? '\0'
                                               : char(random.bounded(256));
                // The upper limit stops a run that starts near the end from writing past the
                // buffer. By turns the bytes become 0xFF, zero, or a new random value each: large
                // lengths, zero lengths and noise.
                for (int k = at; k < qMin(b.size(), at + width); ++k)
                    b[k] = i % 3 == 2 ? char(random.bounded(256)) : fill;
                variants << b;
            }
            for (const QByteArray &v : variants) {
                for (const NamedReader &r : kReaders) {
                    bool claimed = false;
                    const Track t = readBytes(r.read, v, &claimed);
                    if (claimed)
                        QCOMPARE(t.form, QString(r.form));
                    else
                        QVERIFY(t.isEmpty() && t.form.isEmpty());
                    // Ties the output to the input size: a sample count taken from damaged bytes
                    // must not be turned into that many samples.
                    QVERIFY(t.samples.size() <= v.size());
                    for (const TrackSample &s : t.samples) {
                        if (!s.valid)
                            continue;
                        // A NaN fails these comparisons as well, so a valid sample is proved to
                        // hold real numbers within range.
                        QVERIFY2(std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180,
                                 r.form);
                    }
                }
            }
        }
    }

    // The committed fuzz seeds are samples of their forms; DASHCAM_WRITE_SEEDS=1 rewrites them.
    void fuzzSeeds_areReadByTheirReader()
    {
        const QString dir = QStringLiteral(DASHCAM_SOURCE_DIR "/fuzz/corpus/camera_track");
        // The variable is read as an integer, so unset, 0 or plain text all leave the seeds on
        // disk alone.
        if (qEnvironmentVariableIntValue("DASHCAM_WRITE_SEEDS")) {
            QDir().mkpath(dir);
            for (const FormFile &f : formFiles())
                QVERIFY(fixtures::writeFile(dir + "/" + f.form + ".mp4", f.bytes));
        }
        for (const FormFile &f : formFiles()) {
            const QString path = dir + "/" + f.form + ".mp4";
            // The skip leaves the whole test at the first missing seed, so a new form needs its
            // seed written before the others are checked again.
            if (!QFile::exists(path))
                QSKIP("no seed corpus");
            FileByteSource source(path);
            Track t;
            QVERIFY2(readerFor(f.form)(source, t), qPrintable(path));
            QVERIFY(t.validCount() > 0);
        }
    }

    void realdata_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("valid");
        // Counts slots with and without a fix, so it can exceed valid: the neoline file has 181
        // slots and 179 fixes.
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<QString>("firstClock");
        QTest::addColumn<QVector<double>>("first"); // lat, lon, km/h, course (NaN: unknown)
        QTest::addColumn<QString>("lastClock");
        QTest::addColumn<QVector<double>>("last");
        // 0 asks for the exact clock text. The two GoPro rows allow 10 ms, since their row times
        // are spread over the payload by calculation.
        QTest::addColumn<int>("clockToleranceMs");
        const double none = std::nan("");
        QTest::newRow("thinkware front")
            << "thinkware/REC_2026_06_01_21_16_47_F.MP4"
            << "thinkware" << 10 << 10 << "2026-06-02T04:16:46.000Z utc"
            << QVector<double>{50, 30, 26.115, 16.87} << "2026-06-02T04:16:56.000Z utc"
            << QVector<double>{50.0009, 30.0009, 36.54, 269.92} << 0;
        QTest::newRow("garmin") << "garmin/synthetic-pndm.mp4"
                                << "garmin-pndm" << 5 << 5 << "2026-01-15T12:00:00.000Z utc"
                                << QVector<double>{50, 30, 40.23, none}
                                << "2026-01-15T12:00:04.000Z utc"
                                << QVector<double>{50.0004, 30.0004, 72.42, none} << 0;
        // GPS5 rows spread over each payload from its GPSU; the last is an estimate.
        QTest::newRow("gopro hero5")
            << "gopro/hero5-trimmed.mp4"
            << "gopro-gpmf" << 36 << 36 << "2017-04-17T17:31:03.000Z utc"
            << QVector<double>{33.12650, -117.32735, 0.60, none} << "2017-04-17T17:31:04.930Z utc"
            << QVector<double>{33.12651, -117.32737, 3.65, none} << 10;
        QTest::newRow("gopro hero6")
            << "gopro/hero6-trimmed.mp4"
            << "gopro-gpmf" << 36 << 36 << "2018-01-24T19:27:58.674Z utc"
            << QVector<double>{33.126515, -117.32717, 4.40, none} << "2018-01-24T19:28:00.560Z utc"
            << QVector<double>{33.12654, -117.32714, 5.66, none} << 10;
        QTest::newRow("vueroid") << "vueroid/20260315_100000_INF_F_N.mp4"
                                 << "vueroid" << 5 << 5 << "2026-03-15T10:00:00.000Z local-as-utc"
                                 << QVector<double>{50, 30, 27, none}
                                 << "2026-03-15T10:00:02.000Z local-as-utc"
                                 << QVector<double>{50.0004, 30.0004, 31, none} << 0;
        QTest::newRow("sigmastar neoline")
            << "sstar-ssmd/INF20260520-143412-26-F.mp4"
            << "sigmastar-ssmd" << 179 << 181 << "2026-05-20T11:34:11.000Z utc"
            << QVector<double>{45, 39, 0, none} << "2026-05-20T11:37:11.000Z utc"
            << QVector<double>{45, 39, 35, 32} << 0;
        QTest::newRow("sigmastar synthetic")
            << "sstar-ssmd/INF20260315-203950-7-F.mp4"
            << "sigmastar-ssmd" << 5 << 6 << "2026-03-15T17:39:51.000Z utc"
            << QVector<double>{50, 30, 20, 76} << "2026-03-15T17:39:55.000Z utc"
            << QVector<double>{50.0004, 30.0004, 24, 78} << 0;
        QTest::newRow("wolfbox") << "wolfbox/2026_03_15_173951_00_F.MP4"
                                 << "wolfbox-gpmd" << 3 << 3 << "2026-03-15T17:39:51.000Z utc"
                                 << QVector<double>{50, 30, 37.04, 92}
                                 << "2026-03-15T17:39:53.000Z utc"
                                 << QVector<double>{50.00033, 30.00033, 40.74, 92} << 0;
    }

    // The shipped samples of these forms give the sheet's counts and first and last fixes.
    void realdata()
    {
        QFETCH(QString, path);
        QFETCH(QString, form);
        QFETCH(int, valid);
        QFETCH(int, slotCount);
        QFETCH(QString, firstClock);
        QFETCH(QVector<double>, first);
        QFETCH(QString, lastClock);
        QFETCH(QVector<double>, last);
        QFETCH(int, clockToleranceMs);
        const QString dir = fixtures::realdataDir();
        // Skips only the current data row, so a sample missing from the folder does not hide the
        // results of the others.
        if (dir.isEmpty() || !QFile::exists(dir + "/cameras/" + path))
            QSKIP("no real-data folder");
        FileByteSource source(dir + "/cameras/" + path);
        Track t;
        QVERIFY(readerFor(form)(source, t));
        QCOMPARE(t.form, form);
        QCOMPARE(t.validCount(), valid);
        QCOMPARE(t.samples.size(), slotCount);
        QVERIFY(t.hasSampleTimes());
        // The check macros return from the lambda, not from realdata(). When the first fix fails,
        // the failure is recorded and the last fix is still compared.
        const auto check = [&](const TrackSample &s, const QString &clock,
                               const QVector<double> &v) {
            const QString got = clockText(s);
            if (clockToleranceMs == 0) {
                QCOMPARE(got, clock);
            } else {
                // Cuts the clock name off after the space before parsing, so with a tolerance only
                // the time is compared, not the kind of clock.
                const qint64 want =
                    QDateTime::fromString(clock.section(' ', 0, 0), Qt::ISODateWithMs)
                        .toMSecsSinceEpoch();
                QVERIFY2(std::llabs(s.clockMs - want) <= clockToleranceMs, qPrintable(got));
            }
            // The expected values are rounded to five or six decimals. 6e-6 covers the half digit
            // lost at five decimals and little more.
            QVERIFY2(near(s.latitude, v[0], 6e-6), qPrintable(QString::number(s.latitude, 'f', 7)));
            QVERIFY2(near(s.longitude, v[1], 6e-6),
                     qPrintable(QString::number(s.longitude, 'f', 7)));
            // Same idea for two decimals: the Garmin file's 40.2336 km/h is listed as 40.23, a
            // difference of 0.0036.
            QVERIFY2(near(s.speedKmh, v[2], 0.006), qPrintable(QString::number(s.speedKmh)));
            // An expected NaN normally means the course is not compared. For the SigmaStar form it
            // is a real expectation: the course has to be unknown until a row sets it.
            if (!std::isnan(v[3]) || form == "sigmastar-ssmd")
                QVERIFY2(near(s.course, v[3], 0.006), qPrintable(QString::number(s.course)));
        };
        check(firstValid(t), firstClock, first);
        check(lastValid(t), lastClock, last);
        // Only the index and the samples were read.
        if (source.size() > 100000)
            QVERIFY(source.bytesRead() < source.size() / 20);
    }

    // No reader of these forms claims a shipped file of another form, or one without GPS.
    void realdata_noForeignClaims()
    {
        const QString dir = fixtures::realdataDir();
        if (dir.isEmpty() || !QDir(dir + "/cameras").exists())
            QSKIP("no real-data folder");
        // The keys are paths relative to the cameras folder. A file that is not listed counts as
        // foreign to every reader, so adding a sample of one of these forms also needs an entry
        // here.
        const QHash<QString, QString> own{
            {"thinkware/REC_2026_06_01_21_16_47_F.MP4", "thinkware"},
            {"garmin/synthetic-pndm.mp4", "garmin-pndm"},
            {"gopro/hero5-trimmed.mp4", "gopro-gpmf"},
            {"gopro/hero6-trimmed.mp4", "gopro-gpmf"},
            {"vueroid/20260315_100000_INF_F_N.mp4", "vueroid"},
            {"sstar-ssmd/INF20260520-143412-26-F.mp4", "sigmastar-ssmd"},
            {"sstar-ssmd/INF20260315-203950-7-F.mp4", "sigmastar-ssmd"},
            {"wolfbox/2026_03_15_173951_00_F.MP4", "wolfbox-gpmd"},
        };
        int files = 0;
        QDirIterator it(dir + "/cameras", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QDir(dir + "/cameras").relativeFilePath(path);
            ++files;
            for (const NamedReader &r : kReaders) {
                // Each reader gets its own source and track, so neither a read position nor a
                // partial result carries over from the reader before.
                FileByteSource source(path);
                Track t;
                const bool claimed = r.read(source, t);
                // For an unlisted file own.value() is an empty string, which equals no form name,
                // so the expected answer is a refusal.
                QVERIFY2(claimed == (own.value(name) == r.form),
                         qPrintable(QString("%1 on %2").arg(r.form, name)));
            }
        }
        // Keeps the test from passing on an empty or half-filled folder, where the loop would have
        // had little or nothing to check.
        QVERIFY(files >= own.size());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end of this same file, after the class.
DASHCAM_TEST_MAIN(TestTrackForms)
#include "tst_trackforms.moc"
