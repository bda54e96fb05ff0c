// The camera GPS forms carried in boxes, raw blocks, MPEG-TS and file trailers: layouts built
// field by field, their quirks, hostile bytes, and the real samples.
#include "fixtures/CameraFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/ByteSource.h"
#include "gps/CameraReaders.h"
#include "gps/LigoText.h"
#include "gps/Mp4Tracks.h"
#include "gps/NovatekFreeGps.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QThread>

#include <atomic>

#include <cmath>
#include <functional>

using namespace fixtures;

namespace {

using Reader = bool (*)(ByteSource &, Track &);

// Ties a reader to the form name it writes into Track::form. The two must agree: realSamples picks
// the reader by this name and then expects the track to carry it, and
// realSamples_noReaderClaimsAnotherForm uses it to decide which reader may claim a file.
struct NamedReader
{
    const char *form;
    Reader read;
};

// The large-file and real-sample tests loop over this table, so a reader added here is also held
// to the read limit on an empty file and to staying silent on the other forms' samples.
// readNovatekFreeGps enters through its two-argument signature, which leaves the 70mai coordinate
// scale to the reader.
const NamedReader kReaders[] = {
    {"novatek-freegps", readNovatekFreeGps},
    {"novatek-ts", readNovatekTs},
    {"blackvue-embedded", readBlackVueEmbedded},
    {"70mai-pro", read70maiProBox},
    {"ligogps-trailer", readLigoTrailer},
    {"ligogps-ts", readLigoTs},
    {"ligogps-ssmd", readLigoSsmd},
    {"gps0-camera", readGps0Camera},
};

// Runs a reader over bytes in memory and hands back whatever track it filled, even when it
// declined. The consistency check covers both directions: a yes with no samples or no form name,
// and a no that left either behind. It logs a warning and does not fail the test, because QVERIFY
// returns without a value and cannot stand in a function that returns a Track.
Track readBytes(Reader reader, const QByteArray &bytes, bool *claimed = nullptr)
{
    MemoryByteSource source(bytes);
    Track track;
    const bool ok = reader(source, track);
    if (claimed)
        *claimed = ok;
    // A reader says no with an empty track, and yes with samples.
    if (ok != !track.isEmpty() || ok != !track.form.isEmpty())
        qWarning("reader result and track disagree");
    return track;
}

// The text has no offset, so it is first parsed as local time. Setting the spec to UTC then keeps
// the digits and changes their meaning, which makes the expected milliseconds the same in any time
// zone the tests run in.
qint64 utc(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch();
}

// A NaN on either side makes the comparison false, so a missing reading fails wherever a number is
// expected.
bool near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

QString describe(const TrackSample &s)
{
    return QString("%1 %2 %3,%4 %5 km/h %6 deg %7 m")
        .arg(s.valid ? "A" : "V")
        .arg(s.hasClock()
                 ? QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC).toString(Qt::ISODateWithMs)
                 : QString("no clock"))
        .arg(s.latitude, 0, 'f', 6)
        .arg(s.longitude, 0, 'f', 6)
        .arg(s.speedKmh, 0, 'f', 2)
        .arg(s.course)
        .arg(s.altitude);
}

// Keeps the track's order, so first() and last() of the result are the earliest and latest valid
// samples as the reader stored them.
QVector<TrackSample> fixes(const Track &t)
{
    QVector<TrackSample> v;
    for (const TrackSample &s : t.samples)
        if (s.valid)
            v.append(s);
    return v;
}

// A fix as the sheet's table gives it; NaN fields are not compared.
struct Fix
{
    const char *clock; // ISO date and time, nullptr for none
    double lat, lon, kmh, course, alt;
};

// A null clock and a NaN field mean different things here: null demands that the sample has no
// clock, NaN skips the check. A failing QVERIFY2 returns from this helper alone, so the calling
// test is marked failed but goes on with its next statement.
void compareFix(const TrackSample &s, const Fix &f)
{
    const QString got = describe(s);
    if (f.clock)
        QVERIFY2(s.clockMs == utc(f.clock), qPrintable(got));
    else
        QVERIFY2(!s.hasClock(), qPrintable(got));
    // Positions have no NaN exemption, so each expected fix must give both coordinates. The
    // tolerance of 6e-6 degrees is about 0.7 m of latitude, enough for table values rounded to
    // five decimals. The 0.006 used below does the same for values rounded to two.
    QVERIFY2(near(s.latitude, f.lat, 6e-6) && near(s.longitude, f.lon, 6e-6), qPrintable(got));
    if (std::isfinite(f.kmh))
        QVERIFY2(near(s.speedKmh, f.kmh, 0.006), qPrintable(got));
    if (std::isfinite(f.course))
        QVERIFY2(near(s.course, f.course, 0.006), qPrintable(got));
    if (std::isfinite(f.alt))
        QVERIFY2(near(s.altitude, f.alt, 0.006), qPrintable(got));
}

const double kNone = std::nan("");

QString realData()
{
    return QStringLiteral(DASHCAM_REALDATA_DIR "/cameras");
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class TestBoxForms : public QObject
{
    Q_OBJECT
private slots:
    // ---- Novatek freeGPS blocks ----

    void novatek_layoutsThroughTheIndex()
    {
        // 5007.407 is degrees and minutes run together: 50 + 7.407 / 60 = 50.12345, and 3039.259
        // gives 30.654317 the same way. 30 knots times 1.852 is 55.56 km/h. The copies made from
        // this fix change one or two fields, so the other expected values stay the same.
        NovatekFix a; // 12:00:00, 5007.407 / 3039.259, 30 kn, 90°
        NovatekFix b = a;
        b.second = 1;
        b.ns = 'S';
        b.ew = 'W';
        NovatekFix k = a;
        k.second = 2;
        k.year = 2026; // Kenwood: absolute year, local clock
        // Three signed 32-bit counts with 256 to the g: -128 reads back as -0.5 and 512 as 2.0.
        const QByteArray accel = le32(256) + le32(quint32(-128)) + le32(512);
        // The number after each fix is where its record lies, counted from the "freeGPS " literal,
        // and the three blocks use three different places. For the last one, 104 - 60 - 44 comes
        // to 0, so no padding is put before the accelerometer values there.
        const QByteArray file =
            novatekFile({novatekBlock(a, 44), novatekBlock(b, 12, accel),
                         novatekBlock(k, 60, QByteArray(104 - 60 - 44, '\0') + accel)});
        const Track t = readBytes(readNovatekFreeGps, file);
        QCOMPARE(t.form, QString("novatek-freegps"));
        QCOMPARE(t.samples.size(), 3);
        compareFix(t.samples[0], {"2026-01-15T12:00:00", 50.123450, 30.654317, 55.56, 90, kNone});
        QCOMPARE(t.samples[0].clock, TrackClock::Utc);
        QVERIFY(!t.samples[0].hasAccel);
        compareFix(t.samples[1], {"2026-01-15T12:00:01", -50.123450, -30.654317, 55.56, 90, kNone});
        QVERIFY(t.samples[1].hasAccel);
        QCOMPARE(t.samples[1].accelY, -0.5);
        compareFix(t.samples[2], {"2026-01-15T12:00:02", 50.123450, 30.654317, 55.56, 90, kNone});
        // The record at 60 has its clock read as local time, unlike the two before it, though all
        // three show the same date.
        QCOMPARE(t.samples[2].clock, TrackClock::Local);
        QCOMPARE(t.samples[2].accelZ, 2.0);
    }

    void novatek_noFixBlocksKeepTheirSlot()
    {
        NovatekFix v;
        v.status = 'V';
        NovatekFix placeholder; // "V00\0" before the first fix, with the RTC
        placeholder.second = 1;
        QByteArray pre = novatekBlock(placeholder, 12);
        // The offset adds the 4-byte block size, the record's place at 12 and the status letter's
        // place at 24. The four bytes written cover the status, the two hemisphere letters and the
        // pad byte, so the hemispheres become '0' while the pad stays zero.
        pre.replace(4 + 12 + 24, 4, QByteArray("V00\0", 4));
        NovatekFix fix;
        fix.second = 3;
        NovatekFix twin = fix; // a second block in the same second
        twin.latDdmm = 5008;
        const Track t = readBytes(readNovatekFreeGps,
                                  novatekFile({freeGpsBlock(QByteArray()), novatekBlock(v, 44), pre,
                                               novatekBlock(fix, 44), novatekBlock(twin, 44)}));
        // Five blocks go in and four samples come out. The blocks without a fix each keep a
        // sample, while the two fixes at 12:00:03 share one even though their latitudes differ.
        QCOMPARE(t.samples.size(), 4);
        QVERIFY(!t.samples[0].valid && !t.samples[0].hasClock()); // all zero
        QVERIFY(!t.samples[1].valid && t.samples[1].clockMs == utc("2026-01-15T12:00:00"));
        QVERIFY(!t.samples[2].valid && t.samples[2].clockMs == utc("2026-01-15T12:00:01"));
        QVERIFY(t.samples[3].valid);
        QCOMPARE(t.validCount(), 1);
    }

    // Blocks between the video samples take the time of the sample before them.
    void novatek_blocksPlacedByTheVideo()
    {
        QVector<QByteArray> frames;
        for (int i = 0; i < 30; ++i) {
            QByteArray frame(50, '\x22');
            // Frames 5, 15 and 25 end with a GPS block inside their own sample. The latitude
            // changes with i because equal 70mai fixes in a row are merged into one, which would
            // leave fewer than three samples.
            if (i % 10 == 5)
                frame += seventyMaiBlock('A', 500000000 + i * 1000, 300000000, 45);
            frames << frame;
        }
        const Track t =
            readBytes(readNovatekFreeGps, sampleTrackFile("vide", "avc1", frames, 30000, 1001));
        QCOMPARE(t.samples.size(), 3);
        QVERIFY(t.hasSampleTimes());
        // At 30000 units a second and 1001 units a frame, frame 5 starts at 5005 / 30000 = 0.1668
        // s and frame 25 at 0.8342 s.
        QVERIFY(near(t.samples[0].time, 5 * 1001 / 30000.0, 1e-9));
        QVERIFY(near(t.samples[2].time, 25 * 1001 / 30000.0, 1e-9));
    }

    void novatek_localClockAfterTheFirstFix()
    {
        // Before the fix the receiver's UTC, from the fix on the wall clock (UTC+3).
        NovatekFix pre;
        pre.hour = 11;
        pre.minute = 22;
        pre.second = 1;
        pre.status = 'V';
        NovatekFix fix = pre;
        fix.hour = 14;
        fix.second = 5;
        fix.status = 'A';
        // From 11:22:01 to 14:22:05 is three hours and four seconds. Three whole hours are taken
        // as a zone and the four seconds as time that really passed, so the first sample stays Utc
        // and the second becomes LocalAsUtc.
        Track t = readBytes(readNovatekFreeGps,
                            novatekFile({novatekBlock(pre, 12), novatekBlock(fix, 12)}));
        QCOMPARE(t.samples.size(), 2);
        QCOMPARE(t.samples[0].clock, TrackClock::Utc);
        QCOMPARE(t.samples[1].clock, TrackClock::LocalAsUtc);
        // The wall-clock digits are kept as they were recorded. The kind of clock tells a user of
        // the track that they are not true UTC; the value is not moved back to 11:22:05.
        QCOMPARE(t.samples[1].clockMs, utc("2026-01-15T14:22:05"));
        // A few seconds' gap is no zone.
        fix.hour = 11;
        // With the hour back at 11 the gap is just the four seconds, so both samples stay Utc.
        t = readBytes(readNovatekFreeGps,
                      novatekFile({novatekBlock(pre, 12), novatekBlock(fix, 12)}));
        QCOMPARE(t.samples[1].clock, TrackClock::Utc);
    }

    // Each row spoils one thing in a block that would otherwise be read, so a reader that stops
    // checking that one marker shows up under the row's own name.
    void novatek_wrongMarkersAreNotClaimed_data()
    {
        QTest::addColumn<QByteArray>("block");
        NovatekFix f;
        QByteArray literalOnly = freeGpsBlock(QByteArray(200, '\x33'));
        QByteArray badStatus = novatekBlock(f, 44);
        // Index 4 + 44 + 24 steps over the block size, then to the record at 44 from the literal,
        // then to its status letter. The pad byte tested below lies three bytes further on, after
        // the hemisphere letters.
        badStatus[4 + 44 + 24] = 'X';
        QByteArray badPad = novatekBlock(f, 44);
        badPad[4 + 44 + 27] = '1';
        NovatekFix month = f;
        month.month = 13;
        NovatekFix minutes = f;
        // 60.5 minutes cannot follow a degree count, since minutes stop short of 60; plain
        // arithmetic would quietly turn this into 51.008 degrees.
        minutes.latDdmm = 5060.5f;
        NovatekFix nan = f;
        nan.latDdmm = std::nanf("");
        NovatekFix inf = f;
        inf.lonDdmm = HUGE_VALF;
        NovatekFix year = f;
        year.year = 2026; // absolute years only at Kenwood's place
        QByteArray wrongLiteral = novatekBlock(f, 44);
        // The replacement is eight bytes long like the original, so the record stays at its place
        // and the literal is the sole difference.
        wrongLiteral.replace(4, 8, "freeGPS_");
        QTest::newRow("literal only") << literalOnly;
        QTest::newRow("status letter") << badStatus;
        QTest::newRow("pad byte") << badPad;
        QTest::newRow("month 13") << novatekBlock(month, 44);
        QTest::newRow("minutes 60.5") << novatekBlock(minutes, 44);
        QTest::newRow("nan latitude") << novatekBlock(nan, 44);
        QTest::newRow("infinite longitude") << novatekBlock(inf, 44);
        QTest::newRow("absolute year at layout A") << novatekBlock(year, 44);
        QTest::newRow("unattested L+16") << novatekBlock(f, 16);
        QTest::newRow("another literal") << wrongLiteral;
    }

    void novatek_wrongMarkersAreNotClaimed()
    {
        QFETCH(QByteArray, block);
        bool claimed = true;
        // The same block is offered through an index and then without one, so neither path may be
        // laxer than the other. readBytes sets claimed on each call, so the second check does not
        // see the first call's answer.
        readBytes(readNovatekFreeGps, novatekFile({block}), &claimed);
        QVERIFY(!claimed);
        readBytes(readNovatekFreeGps, novatekFile({block}, false), &claimed);
        QVERIFY(!claimed);
    }

    void novatek_scanWithoutIndex()
    {
        NovatekFix f;
        QVector<QByteArray> blocks;
        for (int i = 0; i < 5; ++i) {
            f.second = i;
            blocks << novatekBlock(f, 44);
        }
        // The false leaves the index out, which makes the reader search the data for the literal.
        // The seconds run from 0 to 4 because blocks of the same second would be merged.
        Track t = readBytes(readNovatekFreeGps, novatekFile(blocks, false));
        QCOMPARE(t.validCount(), 5);
        // An index with no entries, or only entries that point at nothing, is no index.
        QByteArray emptyIndex = novatekFile(blocks, false);
        emptyIndex += cameraBox("moov", cameraBox("gps ", novatekIndex({}, 0)));
        QCOMPARE(readBytes(readNovatekFreeGps, emptyIndex).validCount(), 5);
        // A literal cut by the scan's chunk edge is still found: pad so a block straddles it.
        QByteArray straddle =
            ftypBox() + cameraBox("mdat", QByteArray(32 * 1024 - 30, '\0') + novatekBlock(f, 44));
        // One fix is expected: losing the literal at a chunk edge would give 0.
        QCOMPARE(readBytes(readNovatekFreeGps, straddle).validCount(), 1);
    }

    void novatek_hostileIndex_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("fixes");
        NovatekFix f;
        const QByteArray block = novatekBlock(f, 44);
        const QByteArray head = ftypBox() + cameraBox("mdat", block);
        // The block's offset in the file: the ftyp box, then the 8-byte header of mdat. It can be
        // worked out before the index exists because withIndex puts moov after the data, so the
        // index's size does not move the block.
        const quint32 blockAt = quint32(ftypBox().size() + 8);
        // Adds a moov box with the given index behind the one good block. The rows can therefore
        // expect one fix whether the reader follows the index or falls back to the scan.
        auto withIndex = [&](const QByteArray &index) {
            return head + cameraBox("moov", cameraBox("gps ", index));
        };
        QTest::newRow("count overflows")
            << withIndex(novatekIndex({{blockAt, 0x200}}, 0xffffffff)) << 1;
        QTest::newRow("offset past the end")
            << withIndex(novatekIndex({{0xfffffff0, 0x200}}, 1)) << 1; // found by the scan
        QTest::newRow("entry size zero") << withIndex(novatekIndex({{blockAt, 0}}, 1)) << 1;
        // head.size() + 16 steps over the moov and gps headers, 8 bytes each, and lands on the
        // index contents, where there is no block.
        QTest::newRow("points at the index")
            << withIndex(novatekIndex({{quint32(head.size() + 16), 0x200}}, 1)) << 1;
        // Fifty entries that share one offset must still give a single fix.
        QTest::newRow("same block many times")
            << withIndex(novatekIndex(QVector<QPair<quint32, quint32>>(50, {blockAt, 0x200}), 50))
            << 1;
        // The gps header claims 0x40 = 64 bytes while the file ends 12 bytes after that header
        // begins.
        QTest::newRow("index box past the end")
            << head + cameraBox("moov", QByteArray()) + QByteArray("\0\0\0\x40gps \0\0\1\1", 12)
            << 1;
        QByteArray cut = head;
        // Keeps the first 42 bytes of the block, which are the 4-byte size, the 8-byte literal and
        // 30 more. That is too few for a whole record, so this row expects no fix.
        cut.chop(block.size() - 4 - 8 - 30);
        QTest::newRow("block cut in its record") << cut << 0;
    }

    void novatek_hostileIndex()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, fixes);
        // Counts valid fixes, so a block read through the index and again by the scan would show
        // up as 2.
        QCOMPARE(readBytes(readNovatekFreeGps, file).validCount(), fixes);
    }

    // Reads one file under both coordinate scales. 500000000 is 50 degrees either way, as
    // 5000.00000 in DDmm or as 50.0000000, so the first fix cannot tell the scales apart.
    // 503000000 can: it is 50 degrees 30 minutes, or 50.5, in DDmm and 50.3 in degrees.
    void novatek_seventyMai_bothScales()
    {
        // Each fix is repeated once per video frame; a V block between them is dropped.
        QVector<QByteArray> blocks;
        for (int i = 0; i < 3; ++i)
            blocks << seventyMaiBlock('A', 500000000, 300000000, 45);
        blocks << seventyMaiBlock('V', 123, 456, 0);
        for (int i = 0; i < 3; ++i)
            blocks << seventyMaiBlock('A', 503000000, 300500000, 46);
        const QByteArray file = novatekFile(blocks);
        Track ddmm, degrees;
        MemoryByteSource a(file), b(file);
        QVERIFY(readNovatekFreeGps(a, ddmm, SeventyMaiCoordinates::DdmmE5));
        QVERIFY(readNovatekFreeGps(b, degrees, SeventyMaiCoordinates::DegreesE7));
        // Seven blocks leave two samples: three equal fixes merge into one, the V block is
        // dropped, and the last three merge again. Unlike the Novatek records above, a 70mai block
        // without a fix keeps no slot.
        QCOMPARE(ddmm.samples.size(), 2);
        QCOMPARE(degrees.samples.size(), 2);
        compareFix(ddmm.samples[0], {nullptr, 50, 30, kNone, 45, kNone});
        compareFix(degrees.samples[0], {nullptr, 50, 30, kNone, 45, kNone});
        // The longitude 300500000 separates the scales too: 30 degrees 5 minutes is 30.083333,
        // against 30.05 in plain degrees.
        compareFix(ddmm.samples[1], {nullptr, 50.5, 30.083333, kNone, 46, kNone});
        compareFix(degrees.samples[1], {nullptr, 50.3, 30.05, kNone, 46, kNone});
        QVERIFY(!std::isfinite(ddmm.samples[1].speedKmh)); // no known unit
        // The default reading is DDmm.
        QCOMPARE(readBytes(readNovatekFreeGps, file).samples[1].latitude, ddmm.samples[1].latitude);

        // Values whose minutes are 60 or more cannot be DDmm: the file is read as degrees.
        const QByteArray notDdmm = novatekFile({seventyMaiBlock('A', 500000000, 300000000, 45),
                                                seventyMaiBlock('A', 507000000, 300000000, 45)});
        // 507000000 would be 50 degrees 70 minutes, so it has to be 50.7. No scale is passed here,
        // which means the reader itself must notice and change its default.
        compareFix(readBytes(readNovatekFreeGps, notDdmm).samples[1],
                   {nullptr, 50.7, 30, kNone, 45, kNone});
    }

    void novatek_nmeaAndXorText()
    {
        // 10.0 knots become the 18.52 km/h expected below, and the date 070625 is day, month,
        // year: 7 June 2025. The same sentence goes into two blocks so that the second restates
        // the first one's moment.
        const QByteArray rmc =
            "$GNRMC,180617.000,A,5000.00000,N,03000.00000,E,10.0,45.0,070625,,,A*79";
        QByteArray vantrue = nmeaBlock(rmc, 100);
        // Overwrites 12 bytes at 88 from the literal, so they end at 100, the offset given to
        // nmeaBlock for the sentence. The counts are thousandths of a g: -34 reads back as -0.034.
        vantrue.replace(4 + 88, 12, le32(12) + le32(quint32(-34)) + le32(1000));
        const QByteArray nextbase = nmeaBlock(rmc, 77);
        // The digits are degrees and minutes without a point. N50301234 is 50 degrees 30.1234
        // minutes, or 50.502057, and E030405678 is 30 degrees 40.5678 minutes, or 30.676130. The
        // trailing 52 is already in km/h and is not converted.
        const QByteArray azdome =
            xorBlock(xorPlain("20240501120304", "N50301234", "E030405678", "00000052"));
        const QByteArray accelOnly =
            xorBlock(xorPlain("20240501120305", QByteArray(9, ' '), QByteArray(10, ' '),
                              QByteArray(8, ' '), "+001-002+098"));
        const Track t =
            readBytes(readNovatekFreeGps, novatekFile({vantrue, nextbase, azdome, accelOnly}));
        QCOMPARE(t.samples.size(), 3); // the Nextbase block restates the Vantrue second
        compareFix(t.samples[0], {"2025-06-07T18:06:17", 50, 30, 18.52, 45, kNone});
        QVERIFY(t.samples[0].hasAccel && t.samples[0].accelY == -0.034);
        compareFix(t.samples[1], {"2024-05-01T12:03:04", 50.502057, 30.676130, 52, kNone, kNone});
        QVERIFY(t.samples[1].hasAccel && t.samples[1].accelZ == 0.98);
        // A record with a time and blanks for the position still gives a sample, without a fix,
        // because its accelerometer reading is worth keeping.
        QVERIFY(!t.samples[2].valid && t.samples[2].hasAccel);

        // Text that is not a sentence, and an XOR block whose text is not a record.
        bool claimed = true;
        readBytes(readNovatekFreeGps, novatekFile({nmeaBlock("$GNRMC,garbage")}), &claimed);
        QVERIFY(!claimed);
        Track broken = readBytes(readNovatekFreeGps,
                                 novatekFile({xorBlock(QByteArray(0x100, '\x01'))}), &claimed);
        // Just the absence of a fix is required for this block; whether the reader claims the file
        // is left open.
        QVERIFY(broken.validCount() == 0);
    }

    // ---- Novatek and LigoGPS records in MPEG-TS ----

    void novatekTs_findsThePidByTheRecord()
    {
        // Two PIDs carry private PES packets, and what separates them is that 0x300 holds records
        // and 0x200 holds filler text. No table that names the GPS stream is put in, so the reader
        // has to go by the contents.
        QByteArray ts;
        NovatekFix f;
        f.hour = 15;
        for (int i = 0; i < 4; ++i) {
            f.second = i;
            f.status = i == 1 ? 'V' : 'A';
            ts += tsFiller(7);
            // A private PES on another PID that is not a record.
            ts += tsPackets(0x200, privatePes(QByteArray(200, 'x')));
            ts += tsPackets(0x300, novatekPes(f, i == 3 ? 164 : 0), i * 6);
        }
        // f still holds second 3 from the loop, so this fifth record adds no sample and the count
        // stays at 4.
        ts += tsPackets(0x300, novatekPes(f), 30); // the same second again
        const Track t = readBytes(readNovatekTs, ts);
        QCOMPARE(t.form, QString("novatek-ts"));
        QCOMPARE(t.samples.size(), 4);
        // The second record has status V and keeps its place as an invalid sample, which leaves
        // three valid ones.
        QCOMPARE(t.validCount(), 3);
        QVERIFY(!t.samples[1].valid);
        compareFix(t.samples[3], {"2026-01-15T15:00:03", 50.123450, 30.654317, 55.56, 90, kNone});
        QVERIFY(!t.hasSampleTimes()); // no video to place them by
        QCOMPARE(t.samples[0].clock, TrackClock::Local);
        // Not claimed by the LigoGPS reader.
        bool claimed = true;
        readBytes(readLigoTs, ts, &claimed);
        QVERIFY(!claimed);
    }

    // Each record takes the time of the video PES before it; records bunched together by a
    // re-multiplexer have no place of their own.
    void novatekTs_placedByTheVideo()
    {
        // Builds a video PES with a PTS, whose 33 bits are spread over five bytes with a marker
        // bit set in the first, third and fifth. For 0.5 s the PTS is 45000 + 90000 = 135000,
        // written as 21 00 09 1e b1. The extra 90000 starts the stream at one second, so a reader
        // that reported raw PTS would be a second off.
        auto video = [](double seconds) {
            const qint64 pts = qint64(seconds * 90000) + 90000;
            QByteArray h("\0\0\1\xe0\0\0\x80\x80\x05", 9);
            h += char(0x21 | ((pts >> 29) & 0x0e));
            h += char((pts >> 22) & 0xff);
            h += char(((pts >> 14) & 0xfe) | 1);
            h += char((pts >> 7) & 0xff);
            h += char(((pts << 1) & 0xfe) | 1);
            return tsPackets(0x100, h + QByteArray(300, '\x55'));
        };
        NovatekFix f;
        QByteArray spread, bunched;
        for (int i = 0; i < 3; ++i) {
            f.second = i;
            // Each record follows two video packets, at i and i + 0.5, so it takes the later time:
            // 0.5, 1.5 and 2.5 s, counted from the first video PTS.
            spread += video(i * 1.0) + video(i + 0.5) + tsPackets(0x300, novatekPes(f));
            bunched += tsPackets(0x300, novatekPes(f));
        }
        // All three records now lie between the packets at 0 s and 1 s, although their own clocks
        // span two seconds. Giving them one shared time would be wrong, so the samples must have
        // none.
        bunched = video(0) + bunched + video(1) + video(2);
        Track t = readBytes(readNovatekTs, spread);
        QVERIFY(t.hasSampleTimes());
        QVERIFY(near(t.samples[0].time, 0.5, 1e-6) && near(t.samples[2].time, 2.5, 1e-6));
        t = readBytes(readNovatekTs, bunched);
        QCOMPARE(t.validCount(), 3);
        QVERIFY(!t.samples[0].hasTime() && !t.samples[2].hasTime());
    }

    void ts_hostile_data()
    {
        QTest::addColumn<QByteArray>("ts");
        NovatekFix f;
        const QByteArray good = tsFiller(3) + tsPackets(0x300, novatekPes(f));
        QByteArray cut = good;
        // Removes two whole 188-byte packets and 50 bytes of a third, so the file ends inside a
        // packet as well as inside the PES.
        cut.chop(188 * 2 + 50);
        // Declares 0xffff bytes of PES with 300 bytes of data behind it, so the reader cannot
        // count on receiving the length it was told.
        QByteArray huge = tsFiller(3) + tsPackets(0x300, privatePes(QByteArray(300, '\0'), 0xffff));
        QByteArray shortLength = tsFiller(3) + tsPackets(0x300, privatePes(novatekRecord(f), 10));
        QByteArray badAdaptation = tsFiller(3);
        badAdaptation += tsPackets(0x300, novatekPes(f));
        // Packet 3 is the first after the three filler packets. 0x30 in its fourth header byte
        // announces an adaptation field followed by payload, and the next byte gives that field a
        // length of 255, more than the 183 bytes left in the packet. A payload start worked out
        // from it would lie in the next packet.
        badAdaptation[3 * 188 + 3] = char(0x30);
        badAdaptation[3 * 188 + 4] = char(0xff); // adaptation field longer than the packet
        QByteArray lostSync = good;
        lostSync[188] = 'G';
        QTest::newRow("cut inside the PES") << cut;
        QTest::newRow("PES length past anything") << huge;
        QTest::newRow("PES length shorter than a record") << shortLength;
        QTest::newRow("adaptation field past the packet") << badAdaptation;
        // Here the packet start is wrong while each later byte still looks like a sync byte, so a
        // search for sync can match at almost any position.
        QTest::newRow("no sync") << QByteArray(188 * 10, '\x47').replace(0, 1, "\x46");
        QTest::newRow("sync bytes only") << QByteArray(188 * 10, '\x47');
        QTest::newRow("lost sync before the GPS") << lostSync;
        QTest::newRow("empty") << QByteArray();
    }

    // The bound is loose because some of these streams may still yield their one record. What
    // counts is that both readers return, and that damage never produces more fixes than the
    // stream contains.
    void ts_hostile()
    {
        QFETCH(QByteArray, ts);
        for (Reader r : {readNovatekTs, readLigoTs}) {
            const Track t = readBytes(r, ts);
            QVERIFY(t.validCount() <= 1);
        }
    }

    // A camera preallocates its file; a power cut leaves the rest of it zeros, often more than
    // one read of the walk.
    void ts_cutByPowerLoss_endsWithTheTrack_data()
    {
        QTest::addColumn<int>("zeros");
        QTest::newRow("less than a read") << 100000;
        QTest::newRow("more than a read") << 400000;
        // 188 * 2048 is 385024 bytes. The three sizes lie below it, just above it, and at three
        // times it plus 77, the last so that the zeros do not end on a packet boundary.
        QTest::newRow("several reads, not packet-aligned") << 188 * 2048 * 3 + 77;
    }
    void ts_cutByPowerLoss_endsWithTheTrack()
    {
        QFETCH(int, zeros);
        QByteArray ts;
        NovatekFix f;
        for (int i = 0; i < 3; ++i) {
            f.second = i;
            ts += tsFiller(5) + tsPackets(0x300, novatekPes(f), i * 6);
        }
        ts += QByteArray(zeros, '\0');
        for (Reader r : {readNovatekTs, readLigoTs}) {
            Track t;
            // The walk runs on its own thread because a reader that never returned would hang the
            // whole test program. t is looked at after wait() has succeeded, when the thread no
            // longer writes to it.
            QThread *walk = QThread::create([&] { t = readBytes(r, ts); });
            walk->start();
            if (!walk->wait(20000))
                QFAIL("the walk over the zeros does not end"); // the thread is left spinning
            delete walk;
            // The stream holds Novatek records, so for the LigoGPS reader the test asks nothing
            // more than that it finishes.
            if (r == readNovatekTs)
                QCOMPARE(t.validCount(), 3);
        }
    }

    void raisedStop_endsTheWalkAtItsNextRead()
    {
        NovatekFix f;
        QByteArray ts = tsFiller(5) + tsPackets(0x300, novatekPes(f));
        MemoryByteSource source(ts);
        std::atomic<bool> stop{true};
        source.setStop(&stop);
        Track t;
        QVERIFY(!readNovatekTs(source, t));
        // Zero bytes read shows that the flag is looked at before the first read and not after it.
        QCOMPARE(source.bytesRead(), qint64(0));
        // The source was given the flag's address, so lowering it here takes effect without
        // another setStop. The same source must then work from the start, which means a stopped
        // walk leaves nothing behind that spoils the next one.
        stop = false;
        QVERIFY(readNovatekTs(source, t));
    }

    void ligoTs_readsThePlainTextTwin()
    {
        QByteArray ts;
        const char *texts[] = {
            "normal:2026/05/12 15:08:21 N:50.100000 W:2.200000 36.0 km/h x:0.01 y:-0.02 z:0.98 "
            "A:123.5 H:88.0",
            "normal:2026/05/12 15:08:21 N:50.100000 W:2.200000 36.0 km/h", // repeat
            "normal:2026/05/12 15:08:22 ?:0.000000 ?:0.000000 0.0 km/h x:0.00 y:0.00 z:0.00",
            "normal:2026/05/12 15:08:23 N:00.000000 W:0.000000 00.0 km/h", // zeroed
        };
        for (const char *text : texts) {
            // The explicit 20 is needed because the header contains zero bytes, at which a length
            // taken from the string would stop. Each text goes out twice, enciphered here and as
            // its plain twin just below on the same PID.
            ts += tsPackets(0x102, privatePes(QByteArray("LIGOGPSINFO\0\0\0\0\5\x41\0\0\0", 20) +
                                              ligoRecord(text)));
            ts += tsPackets(0x102, privatePes(QByteArray(text).leftJustified(146, '\0')));
            ts += tsFiller(2);
        }
        const Track t = readBytes(readLigoTs, ts);
        QCOMPARE(t.form, QString("ligogps-ts"));
        // Eight packets reduce to three samples: the twins merge, and so do the two texts for
        // second 21. Seconds 22 and 23 keep their places without a fix, one for its '?'
        // hemispheres and the other for a position of zero.
        QCOMPARE(t.samples.size(), 3);
        QCOMPARE(t.validCount(), 1);
        compareFix(t.samples[0], {"2026-05-12T15:08:21", 50.1, -2.2, 36, 123.5, 88});
        QCOMPARE(t.samples[0].clock, TrackClock::Local);
        QVERIFY(t.samples[0].hasAccel && t.samples[0].accelZ == 0.98);
        bool claimed = true;
        readBytes(readNovatekTs, ts, &claimed);
        QVERIFY(!claimed);

        // A stream with the enciphered records only ("skip" box form).
        QByteArray skipOnly;
        for (const char *text : texts)
            skipOnly += tsPackets(
                0x300, privatePes(QByteArray("skip\0\0\0\0LIGOGPSINFO\0", 20) + ligoRecord(text)));
        const Track d = readBytes(readLigoTs, skipOnly);
        // The enciphered records alone must give the same three samples and the same course and
        // altitude, so nothing in the first result depended on the plain twins.
        QCOMPARE(d.samples.size(), 3);
        QCOMPARE(d.validCount(), 1);
        compareFix(d.samples[0], {"2026-05-12T15:08:21", 50.1, -2.2, 36, 123.5, 88});
    }

    void ligoText_cipherAndFields()
    {
        // The sheet's worked record: control bytes borrowing bits, then the text.
        const QByteArray cipher = QByteArray::fromHex("c020202020c012101215c00f10160f");
        // Fifteen bytes of cipher give twelve of text, as one control byte goes before each group
        // of four. The four leading zeros belong to the result, so the date starts at the fifth
        // byte.
        QCOMPARE(decryptLigoRecord(QByteArray("####") + le32(quint32(cipher.size())) + cipher),
                 QByteArray("\0\0\0\0"
                            "2025/06/",
                            12));
        // A length past the record, and the invalid step.
        QCOMPARE(decryptLigoRecord(QByteArray("####") + le32(0xffffffff) + cipher).size(), 12);
        QCOMPARE(decryptLigoRecord(QByteArray("####") + le32(2) + "\x20\x20").size(), 0);
        TrackSample s;
        QVERIFY(parseLigoText(
            decryptLigoRecord(ligoRecord("2025/06/07 18:06:00 N:50.000000 E:30.000000 10.0")),
            TrackClock::Utc, s));
        // The text names no unit, so 10.0 is taken as knots and becomes 18.52; texts with "km/h"
        // keep their number.
        compareFix(s, {"2025-06-07T18:06:00", 50, 30, 18.52, kNone, kNone}); // knots
        QVERIFY(!parseLigoText("2025/13/07 18:06:00 N:50.0 E:30.0 1.0", TrackClock::Utc, s));
        QVERIFY(!parseLigoText("no date here", TrackClock::Utc, s));
        // The return value and s.valid answer different questions. A readable date is enough for
        // the text to be accepted, while nan, inf or a latitude of 95 leave the sample without a
        // fix. A month of 13 fails the date itself, so that text is refused.
        QVERIFY(parseLigoText("2025/06/07 18:06:00 N:nan E:inf 1.0", TrackClock::Utc, s));
        QVERIFY(!s.valid);
        QVERIFY(parseLigoText("2025/06/07 18:06:00 N:95.0 E:30.0 1.0", TrackClock::Utc, s));
        QVERIFY(!s.valid);
    }

    // ---- BlackVue ----

    void blackVue_embeddedNmea()
    {
        // The millisecond prefixes in the text count on this same clock, so a sentence's time in
        // the video is the difference: 1784358211371 - 1784358200000 = 11371 ms, or 11.371 s. The
        // UTC clock of the sample comes from the sentence instead.
        const qint64 start = 1784358200000; // sttm, camera clock
        const QByteArray text =
            "[1784358211371]$GPRMC,060329.000,A,5200.0000,N,0.0000,W,048.0,145.2,180726,,,A*7A\n"
            "[1784358211400]$GPVTG,145.2,T,,M,048.0,N,088.9,K,A*00\n"
            "[1784358211450]$GPGGA,060329.000,5200.0000,N,00000.0000,W,1,8,1.0,12.0,M,,M,,*00\n"
            "[1784358212371]$GPRMC,060330.000,V,,,,,,,180726,,,N*00\n"
            "[1784358212400]$GPRMC,060330.000,V,,,,,,,180726,,,N*00\n"
            "[1784358213371]$GPRMC,060331.000,A,5200.0010,N,00000.0010,W,049.0,146.0,180726,,,A*"
            "00\n"
            "[broken\n"
            "$GPRMC,060332.000,A,5200.0020,N,00000.0020,W,050.0,146.0,180726,,,A*00";
        // 10 Hz accelerometer from the start, 128 counts per g; cut after 12.4 s.
        QByteArray accel;
        // The x value is the time in tenths of a second, so an expected reading names the moment
        // it was taken: 113 is the one at 11.3 s.
        for (quint32 ms = 0; ms <= 12400; ms += 100)
            accel += blackVueAccel(ms, qint16(ms / 100), -17, 128);
        // A reading stamped 0xffffffff and a run of 0xff bytes close the list, and neither may
        // replace the last real one at 12.4 s.
        accel += blackVueAccel(0xffffffff, 0, 0, 0) + QByteArray(30, '\xff');
        const QByteArray file =
            ftypBox() + blackVueFree(text, start, accel) + cameraBox("mdat", "x");
        const Track t = readBytes(readBlackVueEmbedded, file);
        QCOMPARE(t.form, QString("blackvue-embedded"));
        // The V sentence repeated for 06:03:30 counts once, and "[broken" and the sentences other
        // than GPRMC add nothing. The last line counts although it has no prefix and no line end.
        QCOMPARE(t.samples.size(), 4);
        QCOMPARE(t.validCount(), 3);
        compareFix(t.samples[0], {"2026-07-18T06:03:29", 52, -0.0, 88.896, 145.2, kNone});
        QCOMPARE(t.samples[0].clock, TrackClock::Utc);
        QVERIFY(near(t.samples[0].time, 11.371, 1e-9));
        // The reading at or before 11.371 s: the one at 11.3 s.
        QVERIFY(t.samples[0].hasAccel);
        QCOMPARE(t.samples[0].accelX, 113 / 128.0);
        QCOMPARE(t.samples[0].accelZ, 1.0);
        // This sample is at 13.371 s, after the readings stop, and still takes the last one, 124
        // from 12.4 s.
        QVERIFY(t.samples[2].hasAccel && t.samples[2].accelX == 124 / 128.0);
        QVERIFY(!t.samples[1].valid && near(t.samples[1].time, 12.371, 1e-9));
        // Without a prefix there is nothing to subtract the start from, so the fix is kept for its
        // position and clock but has no place in the video.
        QVERIFY(!t.samples[3].hasTime()); // no prefix
    }

    void blackVue_notClaimed_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("free box of other content")
            << ftypBox() + cameraBox("free", QByteArray(64, '\0')) + cameraBox("mdat", "x");
        QTest::newRow("container without gps")
            << ftypBox() + cameraBox("free", cameraBox("cprt", "{}")) + cameraBox("mdat", "x");
        QTest::newRow("gps child past the end")
            << ftypBox() + cameraBox("free", cameraBox("cprt", "{}") +
                                                 QByteArray("\0\0\xff\xffgps [1]x", 12));
        // 100000 bytes without a line end make one very long line that must be given up, not read
        // as a sentence.
        QTest::newRow("text without line ends")
            << ftypBox() + blackVueFree(QByteArray(100000, 'A'), 0);
        // The sentence itself would do, but its box is not inside a free box, and the reader must
        // insist on that place.
        QTest::newRow("a gps box at the top level")
            << ftypBox() + cameraBox("gps ", "$GPRMC,060329.000,A,5200.0,N,0.0,W,1,1,180726,,,A");
    }

    void blackVue_notClaimed()
    {
        QFETCH(QByteArray, file);
        bool claimed = true;
        readBytes(readBlackVueEmbedded, file, &claimed);
        QVERIFY(!claimed);
    }

    // ---- 70mai Pro ----

    void seventyMaiPro_records()
    {
        // Positions are DDmm with three decimals and no point: 5030000 is 50 degrees 30 minutes,
        // or 50.5, and 3015000 is 30.25. Speed is in thousandths of a km/h, so 105300 is 105.3.
        // The first record has no fix but still gives a sample at time 0.
        QByteArray payload = seventyMaiProRecord(0, 0, 0, '\0', 0, '\0', 0) +
                             seventyMaiProRecord(1, 1, 105300, 'N', 5000000, 'E', 3000000) +
                             seventyMaiProRecord(1, 2, 0, 'S', 5030000, 'W', 3015000);
        Track t = readBytes(read70maiProBox, ftypBox() + cameraBox("GPS ", payload));
        QCOMPARE(t.form, QString("70mai-pro"));
        // The last record ends exactly at the box's end and is read.
        QCOMPARE(t.samples.size(), 3);
        QVERIFY(!t.samples[0].valid && t.samples[0].time == 0);
        compareFix(t.samples[1], {nullptr, 50, 30, 105.3, kNone, kNone});
        QCOMPARE(t.samples[1].time, 1.0);
        compareFix(t.samples[2], {nullptr, -50.5, -30.25, 0, kNone, kNone});

        // An all-zero record ends the list; a record of something else stops it too.
        const QByteArray zero(36, '\0');
        QByteArray junk = seventyMaiProRecord(1, 3, 0, 'N', 5000000, 'E', 3000000);
        junk[0] = 7;
        t = readBytes(read70maiProBox, cameraBox("GPS ", payload + zero + payload));
        // The copy of payload after the zeros holds readable records, so going on past the end
        // mark would raise the count above 3.
        QCOMPARE(t.samples.size(), 3);
        t = readBytes(read70maiProBox, cameraBox("GPS ", payload + junk + payload));
        QCOMPARE(t.samples.size(), 3);
        // Time going back is not this list either.
        t = readBytes(read70maiProBox, cameraBox("GPS ", payload + payload));
        // The second copy starts again at 0 s after 2 s, and the list ends there.
        QCOMPARE(t.samples.size(), 3);
    }

    void seventyMaiPro_clockFromTheFileName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("NO20240702-094820-000029F.MP4");
        writeFile(path,
                  cameraBox("GPS ", seventyMaiProRecord(1, 5, 0, 'N', 5000000, 'E', 3000000)));
        // A file source is needed because the start time is in the name: 09:48:20 plus the
        // record's 5 seconds gives 09:48:25. That is the camera's own clock, hence Local. The box
        // in the other tests has no such name to go by, and their samples have no clock.
        FileByteSource source(path);
        Track t;
        QVERIFY(read70maiProBox(source, t));
        QCOMPARE(t.samples[0].clockMs, utc("2024-07-02T09:48:25"));
        QCOMPARE(t.samples[0].clock, TrackClock::Local);
    }

    void seventyMaiPro_hostile_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray r = seventyMaiProRecord(1, 1, 1000, 'N', 5000000, 'E', 3000000);
        // One whole record and 20 bytes of a second lie behind a size that runs far past the end.
        QTest::newRow("size past the end") << QByteArray("\xff\xff\xff\xffGPS ") + r + r.left(20);
        // 35 bytes is one short of a record.
        QTest::newRow("cut record") << cameraBox("GPS ", r.left(35));
        QTest::newRow("fix without letters")
            << cameraBox("GPS ", seventyMaiProRecord(1, 1, 0, 'x', 5000000, 'E', 3000000));
        QTest::newRow("lower-case gps box") << cameraBox("gps ", r);
    }

    void seventyMaiPro_hostile()
    {
        QFETCH(QByteArray, file);
        // At most one sample, because no row holds more than one complete record.
        QVERIFY(readBytes(read70maiProBox, file).samples.size() <= 1);
    }

    // ---- LigoGPS trailer ----

    void ligoTrailer_plainDirectory()
    {
        // Slots 1 and 2 share a second, slot 4 has no position, and the fifth holds just its mark.
        // Slot 6 is there to catch a reader that skips the empty slot and carries on: its date is
        // good, so it would add a fourth sample.
        QVector<QByteArray> table;
        table << ligoSlot(1, "2026/08/03 11:34:53 N:48.100000 W:002.100000 19.0 km/h x:0.00 "
                             "y:0.00 z:0.00 A:212.0 H:173.0 M:0.0")
              << ligoSlot(2, "2026/08/03 11:34:53 N:48.100000 W:002.100000 19.0 km/h")
              << ligoSlot(3, "2026/08/03 11:34:55 N:48.100002 W:002.100002 21.0 km/h A:213.0")
              << ligoSlot(4, "2026/08/03 11:34:56 ?:0.000000 ?:0.000000 0.0 km/h")
              << QByteArray("####").leftJustified(0x84, '\0')
              << ligoSlot(6, "2026/08/03 11:34:59 N:1 E:1 1 km/h");
        const QByteArray file =
            ftypBox() + cameraBox("mdat", QByteArray(50, '\0')) + ligoTrailer(table);
        const Track t = readBytes(readLigoTrailer, file);
        QCOMPARE(t.form, QString("ligogps-trailer"));
        QCOMPARE(t.samples.size(), 3); // the repeated second dropped, the "####" slot ends it
        QCOMPARE(t.validCount(), 2);
        // The longitude's padded degrees, 002.100000 with W, read as -2.1, and the A and H fields
        // as course 212 and altitude 173.
        compareFix(t.samples[0], {"2026-08-03T11:34:53", 48.1, -2.1, 19, 212, 173});
        QCOMPARE(t.samples[0].clock, TrackClock::Local);
        QVERIFY(!t.samples[2].valid);
    }

    void ligoTrailer_hostile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("samples");
        const QVector<QByteArray> one = {ligoSlot(1, "2026/08/03 11:34:53 N:48.1 W:2.1 19 km/h")};
        const QByteArray good = ftypBox() + ligoTrailer(one);
        // The count claims 0xffffffff slots, but the slot that is there must still be read.
        QByteArray overflow = ftypBox() + ligoTrailer(one, 0xffffffff);
        QByteArray beforeStart = good;
        // The last four bytes of the file are the trailer's size, big-endian, and the trailer's
        // start is found by counting back from the end. 0x7fffffff is more than the whole file, so
        // that start would fall before its first byte.
        beforeStart.replace(beforeStart.size() - 4, 4, be32(0x7fffffff));
        QByteArray itself = good;
        itself.replace(itself.size() - 4, 4, be32(0));
        QByteArray wrongMark = good;
        // The footer is eight bytes, the mark and then the size, which puts the mark at eight from
        // the end.
        wrongMark.replace(wrongMark.size() - 8, 4, "$$$$");
        QByteArray cutSlot = ftypBox() + ligoTrailer({one[0].left(60)});
        QTest::newRow("good") << good << 1;
        QTest::newRow("count overflows") << overflow << 1;
        QTest::newRow("size before the file") << beforeStart << 0;
        QTest::newRow("size zero") << itself << 0;
        QTest::newRow("unknown footer mark") << wrongMark << 0;
        QTest::newRow("slot cut short") << cutSlot << 0;
        QTest::newRow("footer alone") << QByteArray("####\0\0\0\x08", 8) << 0;
        QTest::newRow("empty") << QByteArray() << 0;
    }

    void ligoTrailer_hostile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, samples);
        QCOMPARE(readBytes(readLigoTrailer, file).samples.size(), samples);
    }

    // ---- LigoGPS "ssmd" track ----

    void ligoSsmd_records()
    {
        auto sample = [](const QByteArray &text, const QByteArray &header = "\0\0\0\5\5\0\0\0") {
            const QByteArray info =
                QByteArray("LIGOGPSINFO\0", 12) + header.leftJustified(8, '\0') + ligoRecord(text);
            return QByteArray(30, '\0') + cameraBox("SKIP", info);
        };
        const QVector<QByteArray> samples = {
            sample("2025/06/07 18:06:00 N:50.000000 E:30.000000 10.0"),
            sample("2025/06/07 18:06:01 ?:0.000000 ?:0.000000 0.0"),
            QByteArray(184, '\x11'), // a sample of something else
            sample("2025/06/07 18:06:03 N:50.000100 E:30.000100 12.0"),
        };
        const QByteArray file = sampleTrackFile("meta", "ssmd", samples, 1000, 1000);
        {
            // A separate source looks for the tracks first, so the test is skipped when the sample
            // tables cannot be read and does not fail for a reason that has nothing to do with
            // LigoGPS.
            MemoryByteSource probe(file);
            if (mp4Tracks(probe).isEmpty())
                QSKIP("the sample tables are not read yet");
        }
        const Track t = readBytes(readLigoSsmd, file);
        QCOMPARE(t.form, QString("ligogps-ssmd"));
        QCOMPARE(t.samples.size(), 3);
        QCOMPARE(t.validCount(), 2);
        compareFix(t.samples[0], {"2025-06-07T18:06:00", 50, 30, 18.52, kNone, kNone});
        QCOMPARE(t.samples[0].time, 0.0);
        // The samples last 1000 units at 1000 a second, so each takes one second. The foreign
        // sample at 2 s gives no record but still uses up its second, and the third record keeps
        // its true time of 3.0 s.
        QCOMPARE(t.samples[2].time, 3.0);
        QVERIFY(t.hasSampleTimes());

        // Other "ssmd" tracks: 40-byte fixes, previews.
        bool claimed = true;
        readBytes(readLigoSsmd,
                  sampleTrackFile("meta", "ssmd", QVector<QByteArray>(5, QByteArray(40, '\1'))),
                  &claimed);
        QVERIFY(!claimed);
        // The literal with no record after it, and a record cut short.
        QByteArray cut = sample("2025/06/07 18:06:00 N:50.000000 E:30.000000 10.0");
        // Takes the last 60 bytes off, so the literal is intact and the record after it is not.
        cut.chop(60);
        const QByteArray noRecord = QByteArray(30, '\0') + "LIGOGPSINFO" + QByteArray(40, '\0');
        readBytes(readLigoSsmd, sampleTrackFile("meta", "ssmd", {noRecord, cut}), &claimed);
        QVERIFY(!claimed);
    }

    // ---- gps0 as cameras write it ----

    void gps0Camera_coldStartStaleAndCourse()
    {
        // Walks through what a camera leaves in its 32-byte rows: one without a fix, good ones,
        // rows left over from earlier and broken ones. An older or repeated time is dropped
        // entirely, while a NaN latitude or a month of 13 keeps its place as an invalid sample.
        QByteArray rows;
        rows += QByteArray(32, '\0'); // cold start
        rows += gps0CameraRecord(5000.0, 3000.0, 140, 13, 20, 11, 4, 13, 30, 15, 92);
        rows += gps0CameraRecord(5000.006, 3000.006, 141, 14, 20, 11, 4, 13, 30, 16, 94);
        rows += gps0CameraRecord(4959.0, 2959.0, 100, 14, 20, 11, 4, 13, 29, 16, 90);     // back
        rows += gps0CameraRecord(5000.006, 3000.006, 141, 14, 20, 11, 4, 13, 30, 16, 94); // again
        // Half-stale: a fresh time, the position far back.
        rows += gps0CameraRecord(4959.5, 3000.006, 141, 14, 20, 11, 4, 13, 30, 17, 94);
        // The row before this one lay half a minute of latitude back, some 900 m in one second,
        // and is dropped. This one is judged against the last good fix, 0.006 minutes away, and is
        // kept.
        rows += gps0CameraRecord(5000.012, 3000.012, 142, 15, 20, 11, 4, 13, 30, 18, 126);
        rows += gps0CameraRecord(std::nan(""), 3000.0, 0, 0, 20, 11, 4, 13, 30, 19, 0);
        rows += gps0CameraRecord(5000.0, 3000.0, 0, 0, 20, 13, 4, 13, 30, 20, 0); // month 13
        const QByteArray file = ftypBox() + cameraBox("moov", QByteArray(16, '\0')) +
                                cameraBox("gps0", rows + QByteArray(20, '\x7f'));
        const Track t = readBytes(readGps0Camera, file);
        QCOMPARE(t.form, QString("gps0-camera"));
        // Nine rows give six samples: the empty one, seconds 15, 16 and 18, and the two broken
        // ones at the end. The 20 bytes after them are less than a row and are left alone.
        QCOMPARE(t.samples.size(), 6);
        QVERIFY(!t.samples[0].valid);
        compareFix(t.samples[1], {"2020-11-04T13:30:15", 50, 30, 13, 92, 140});
        QCOMPARE(t.samples[1].clock, TrackClock::Utc);
        compareFix(t.samples[3], {"2020-11-04T13:30:18", 50.0002, 30.0002, 15, 126, 142});
        QVERIFY(!t.samples[4].valid && !t.samples[5].valid);
        QCOMPARE(t.validCount(), 3);
    }

    void gps0Camera_xorRecordsAndHostileSizes()
    {
        QByteArray x = xorPlain("20240501120304", "N50301234", "E030405678", "00000052");
        // The padding is added before the XOR, so it is enciphered with the text and each padding
        // byte becomes 0xaa. The 100 bytes that follow the record are the start of a second one
        // and must not be read.
        x = x.leftJustified(311, '\0');
        for (char &c : x)
            c = char(c ^ 0xaa);
        Track t = readBytes(readGps0Camera, cameraBox("gps0", x + x.left(100)));
        QCOMPARE(t.samples.size(), 1);
        compareFix(t.samples[0], {"2024-05-01T12:03:04", 50.502057, 30.676130, 52, kNone, kNone});

        bool claimed = true;
        // 31 bytes is one short of a record.
        readBytes(readGps0Camera, cameraBox("gps0", QByteArray(31, '\1')), &claimed);
        QVERIFY(!claimed);
        readBytes(readGps0Camera, cameraBox("gpsa", QByteArray(64, '\0')), &claimed);
        QVERIFY(!claimed);
        // Size claims past the end: what is there is read, nothing more.
        const QByteArray r = gps0CameraRecord(5000.0, 3000.0, 1, 1, 20, 1, 1, 1, 1, 1, 0);
        t = readBytes(readGps0Camera, QByteArray("\xff\xff\xff\xffgps0") + r + r.left(10));
        QCOMPARE(t.samples.size(), 1);
        // A box size of 1 means that the real size follows in eight bytes, and here those are all
        // 0xff. Added to the box's position, such a size would overflow, yet the one record must
        // still be read.
        t = readBytes(readGps0Camera, QByteArray("\0\0\0\1gps0", 8) + QByteArray(8, '\xff') + r);
        QCOMPARE(t.samples.size(), 1);
    }

    // Large files: a scan without blocks gives up after its first megabytes, a huge box claim
    // is read to a day's worth of records. The files are sparse.
    void largeFiles_boundedReads()
    {
        const QString empty = tempPath("large-empty.mp4");
        {
            QFile f(empty);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A size of 0 means that the box runs to the end of the file, so the 200 MB added by
            // resize all belong to mdat.
            f.write(ftypBox() + QByteArray("\0\0\0\0mdat", 8));
            QVERIFY(f.resize(200 * 1000 * 1000LL));
        }
        for (const NamedReader &r : kReaders) {
            FileByteSource source(empty);
            Track t;
            QVERIFY2(!r.read(source, t), r.form);
            // Each reader must decline after less than 30 MB of the 200, which a scan of the whole
            // data would exceed.
            QVERIFY2(source.bytesRead() < 30 * 1000 * 1000, r.form);
        }
        const QString claim = tempPath("large-claim.mov");
        {
            QFile f(claim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\xff\xff\xff\xffgps0", 8) +
                    gps0CameraRecord(5000, 3000, 1, 1, 20, 1, 1, 1, 1, 1, 0));
            QVERIFY(f.resize(100 * 1000 * 1000LL));
        }
        FileByteSource source(claim);
        Track t;
        QVERIFY(readGps0Camera(source, t));
        QCOMPARE(t.samples.size(), 1); // the unused zero rest is no track
        // 32 bytes a record for a million records, with 64 bytes over for headers, although the
        // box claims far more and 100 MB are there to read.
        QVERIFY(source.bytesRead() <= 32 * 1000 * 1000 + 64);
        QFile::remove(empty);
        QFile::remove(claim);
    }

    // ---- The real samples ----

    void realSamples_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("valid");
        QTest::addColumn<int>("clock");
        QTest::addColumn<QVector<double>>("first"); // lat lon kmh course alt
        QTest::addColumn<QString>("firstClock");
        QTest::addColumn<QVector<double>>("last");
        QTest::addColumn<QString>("lastClock");
        const int utcClock = int(TrackClock::Utc), local = int(TrackClock::Local),
                  none = int(TrackClock::None);
        const double n = kNone;
        // Each row gives the form, the number of valid fixes, the kind of clock, and the first and
        // last valid fix with its clock text. An empty clock text stands for a sample that must
        // have no clock, and n marks a value that is not compared.
        QTest::newRow("2E Drive 730")
            << "novatek/2e-drive-730.mp4"
            << "novatek-freegps" << 3 << utcClock << QVector<double>{50, 30, 89.99, 7.0, n}
            << "2021-10-13T15:37:57" << QVector<double>{50.0002, 30.0002, 91.11, 6.81, n}
            << "2021-10-13T15:37:59";
        QTest::newRow("SilverStone A80")
            << "novatek/silverstone-a80.mp4"
            << "novatek-freegps" << 3 << utcClock << QVector<double>{50, 30, 4.48, 0, n}
            << "2019-02-16T12:07:49" << QVector<double>{50.0002, 30.0002, 5.09, 0, n}
            << "2019-02-16T12:07:52";
        QTest::newRow("three placements")
            << "novatek/synthetic-viofo.mp4"
            << "novatek-freegps" << 2 << utcClock
            << QVector<double>{50.12345, 30.65432, 55.56, 90, n} << "2026-01-15T12:00:00"
            << QVector<double>{50.125, 30.656, 60.75, 92.5, n} << "2026-01-15T12:00:02";
        // DDmm, the default reading (under /1e7 the last fix would be 50.00100, 30.00100).
        QTest::newRow("70mai 4K") << "70mai/NO20240702-094820-000029F.MP4"
                                  << "novatek-freegps" << 3 << none
                                  << QVector<double>{50, 30, n, 45, n} << ""
                                  << QVector<double>{50.0016667, 30.0016667, n, 47, n} << "";
        QTest::newRow("Novatek TS")
            << "novatek-ts/20210318153933_000188.TS"
            << "novatek-ts" << 10 << local << QVector<double>{50, 30, 0.02, 70.83, n}
            << "2021-03-18T15:39:34" << QVector<double>{50.0009, 30.0009, 6.15, 81.39, n}
            << "2021-03-18T15:39:43";
        QTest::newRow("Novatek TS synthetic")
            << "novatek-ts/synthetic-happy.TS"
            << "novatek-ts" << 6 << local << QVector<double>{50, 30, 18.52, 70, n}
            << "2021-03-18T15:39:34" << QVector<double>{50.0005, 30.0005, 27.78, 75, n}
            << "2021-03-18T15:39:39";
        QTest::newRow("LigoGPS trailer")
            << "ligogps/2026-08-03_11_34_53_f.mp4"
            << "ligogps-trailer" << 180 << local << QVector<double>{48.1, -2.1, 19, 212, 173}
            << "2026-08-03T11:34:53" << QVector<double>{48.10018, -2.10018, 29, 230, n}
            << "2026-08-03T11:37:52";
        QTest::newRow("LigoGPS trailer synthetic")
            << "ligogps/synthetic-trailer-happy.mp4"
            << "ligogps-trailer" << 6 << local << QVector<double>{50.1, 30.1, 19, 210, n}
            << "2026-08-03T11:34:53" << QVector<double>{50.100005, 30.100005, 24, 215, n}
            << "2026-08-03T11:34:58";
        QTest::newRow("LigoGPS TS, positions zeroed")
            << "ligogps/20260429_182640F.ts"
            << "ligogps-ts" << 0 << local << QVector<double>{} << "" << QVector<double>{} << "";
        QTest::newRow("Navitel gps0")
            << "navitel/sample.MOV"
            << "gps0-camera" << 5 << utcClock << QVector<double>{50, 30, 13, 92, 140}
            << "2020-11-04T13:30:15" << QVector<double>{50.0004, 30.0004, 13, 126, 139}
            << "2020-11-04T13:30:19";
    }

    void realSamples()
    {
        QFETCH(QString, path);
        QFETCH(QString, form);
        QFETCH(int, valid);
        QFETCH(int, clock);
        QFETCH(QVector<double>, first);
        QFETCH(QString, firstClock);
        QFETCH(QVector<double>, last);
        QFETCH(QString, lastClock);
        const QString file = realData() + "/" + path;
        if (!QFileInfo::exists(file))
            QSKIP("the real recordings are not here");
        Reader reader = nullptr;
        // A form that is not in kReaders would leave reader null for the call below, so a new row
        // needs its reader in that table.
        for (const NamedReader &r : kReaders)
            if (form == r.form)
                reader = r.read;
        FileByteSource source(file);
        Track t;
        QVERIFY(reader(source, t));
        QCOMPARE(t.form, form);
        for (const TrackSample &s : fixes(t))
            QCOMPARE(int(s.clock), clock);
        QCOMPARE(t.validCount(), valid);
        // Rows without a valid fix have empty first and last vectors, so the test must return
        // before it indexes them. Until then it checks that the samples have the expected clock
        // and no time.
        if (valid == 0) {
            for (const TrackSample &s : t.samples)
                QVERIFY(int(s.clock) == clock && !s.hasTime());
            return;
        }
        // Fix holds a bare pointer to its clock text, so the bytes need names that live until the
        // comparisons are done.
        const QByteArray a = firstClock.toLatin1(), b = lastClock.toLatin1();
        compareFix(fixes(t).first(), {a.isEmpty() ? nullptr : a.constData(), first[0], first[1],
                                      first[2], first[3], first[4]});
        compareFix(fixes(t).last(), {b.isEmpty() ? nullptr : b.constData(), last[0], last[1],
                                     last[2], last[3], last[4]});
        // The real TS places each record by the video around it; the anonymised LigoGPS TS,
        // its records bunched at the start, has no placement.
        if (path.startsWith("novatek-ts/2021"))
            QVERIFY(t.hasSampleTimes() && near(t.samples.last().time, 8.967, 0.001));
        // Only what it needs: an index form touches a small part of a large file.
        if (form == "ligogps-trailer" && QFileInfo(file).size() > 1000000)
            QVERIFY(source.bytesRead() < QFileInfo(file).size() / 20);
    }

    void realSamples_seventyMaiUnderTheOtherScale()
    {
        const QString file = realData() + "/70mai/NO20240702-094820-000029F.MP4";
        if (!QFileInfo::exists(file))
            QSKIP("the real recordings are not here");
        FileByteSource source(file);
        Track t;
        QVERIFY(readNovatekFreeGps(source, t, SeventyMaiCoordinates::DegreesE7));
        QCOMPARE(t.validCount(), 3);
        // The same bytes give another place under this scale. The last fix reads as 50.001 here,
        // and as DDmm it is 50 degrees 0.1 minutes, the 50.0016667 that realSamples expects.
        compareFix(fixes(t)[1], {nullptr, 50.0005, 30.0005, kNone, 46, kNone});
        compareFix(fixes(t)[2], {nullptr, 50.001, 30.001, kNone, 47, kNone});
    }

    // No reader claims a sample of another form.
    void realSamples_noReaderClaimsAnotherForm()
    {
        if (!QFileInfo::exists(realData()))
            QSKIP("the real recordings are not here");
        // Paths are relative to the samples' directory and written with forward slashes, as
        // relativeFilePath returns them. A file that is missing from this table must be claimed by
        // no reader at all.
        const QHash<QString, QString> own = {
            {"novatek/2e-drive-730.mp4", "novatek-freegps"},
            {"novatek/silverstone-a80.mp4", "novatek-freegps"},
            {"novatek/synthetic-viofo.mp4", "novatek-freegps"},
            {"70mai/NO20240702-094820-000029F.MP4", "novatek-freegps"},
            {"novatek-ts/20210318153933_000188.TS", "novatek-ts"},
            {"novatek-ts/synthetic-happy.TS", "novatek-ts"},
            {"ligogps/2026-08-03_11_34_53_f.mp4", "ligogps-trailer"},
            {"ligogps/synthetic-trailer-happy.mp4", "ligogps-trailer"},
            {"ligogps/20260429_182640F.ts", "ligogps-ts"},
            {"navitel/sample.MOV", "gps0-camera"},
        };
        QDirIterator it(realData(), QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QDir(realData()).relativeFilePath(path);
            ++files;
            for (const NamedReader &r : kReaders) {
                FileByteSource source(path);
                Track t;
                const bool claimed = r.read(source, t);
                // For a file not listed above, value() gives an empty string, which equals none of
                // the form names, so a claim by any reader fails.
                QVERIFY2(claimed == (own.value(name) == r.form),
                         qPrintable(name + " by " + r.form));
            }
        }
        // Guards against a directory with few or no files, where the loop would pass after
        // checking next to nothing.
        QVERIFY(files > 20);
    }

    // Seeds for the dispatcher's fuzz target, written where DASHCAM_SEED_DIR points.
    void writeSeedCorpus()
    {
        const QString dir = qEnvironmentVariable("DASHCAM_SEED_DIR");
        if (dir.isEmpty())
            QSKIP("set DASHCAM_SEED_DIR to write the seed corpus");
        NovatekFix f;
        NovatekFix v = f;
        v.status = 'V';
        // The first of each pair becomes the file name and the second its contents. The inputs are
        // small and well formed, so a fuzzer starts from bytes that already get past the readers'
        // first checks and changes them from there.
        const QVector<QPair<QString, QByteArray>> seeds = {
            {"novatek-freegps-index",
             novatekFile({novatekBlock(v, 44), novatekBlock(f, 44), novatekBlock(f, 12)})},
            {"novatek-freegps-scan", novatekFile({novatekBlock(f, 60)}, false)},
            {"novatek-freegps-70mai", novatekFile({seventyMaiBlock('A', 500000000, 300000000, 45),
                                                   seventyMaiBlock('V', 0, 0, 0)})},
            {"novatek-freegps-text",
             novatekFile(
                 {nmeaBlock("$GNRMC,180617.000,A,5000.0,N,03000.0,E,10.0,45.0,070625,,,A"),
                  xorBlock(xorPlain("20240501120304", "N50301234", "E030405678", "00000052"))})},
            {"novatek-ts", tsFiller(2) + tsPackets(0x300, novatekPes(f)) + tsFiller(1) +
                               tsPackets(0x300, novatekPes(v), 6)},
            {"blackvue-embedded",
             ftypBox() + blackVueFree("[1000]$GPRMC,060329.000,A,5200.0,N,0.0,W,48.0,145.2,180726,"
                                      ",,A*7A\n",
                                      0)},
            {"70mai-pro",
             ftypBox() +
                 cameraBox("GPS ", seventyMaiProRecord(1, 0, 1000, 'N', 5000000, 'E', 3000000))},
            {"ligogps-trailer",
             ftypBox() + ligoTrailer({ligoSlot(1, "2026/08/03 11:34:53 N:48.1 W:2.1 19.0 km/h")})},
            {"ligogps-ts",
             tsPackets(0x102, privatePes("normal:2026/05/12 15:08:21 N:50.1 W:2.2 36.0 km/h"))},
            {"gps0-camera",
             ftypBox() +
                 cameraBox("gps0", QByteArray(32, '\0') + gps0CameraRecord(5000, 3000, 140, 13, 20,
                                                                           11, 4, 13, 30, 15, 92))},
        };
        // Creates missing parent directories as well, without which the writes below would fail.
        QDir().mkpath(dir);
        for (const auto &s : seeds)
            QVERIFY(writeFile(dir + "/" + s.first + ".bin", s.second));
    }
};

DASHCAM_TEST_MAIN(TestBoxForms)
#include "tst_boxforms.moc"
