// The pieces every camera track reader stands on: bounded byte reads, the box walk and the
// NMEA text parser, on good, broken and hostile input.
#include "fixtures/TestMain.h"
#include "gps/ByteSource.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>

#include <cmath>

namespace {

// Builds a well-formed box: a big-endian size that counts its own eight header bytes, the type,
// then the payload. box("ftyp", "isom") is 12 bytes long. The type must have four characters, so
// shorter names are padded, as in "gps ".
QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), reinterpret_cast<uchar *>(b.data()));
    return b + QByteArray(type, 4) + payload;
}

// Writes only the eight header bytes with whatever size is asked for, so a test can claim a size
// that does not match what follows.
QByteArray header(quint32 size, const char *type)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(size, reinterpret_cast<uchar *>(b.data()));
    return b + QByteArray(type, 4);
}

// A size field of 1 means the real size follows the type as 64 bits. The header is then 16 bytes,
// and the size counts all of them.
QByteArray largeHeader(quint64 size, const char *type)
{
    QByteArray b = header(1, type);
    QByteArray s(8, '\0');
    qToBigEndian<quint64>(size, reinterpret_cast<uchar *>(s.data()));
    return b + s;
}

// Turns a walk into one line of text, such as "ftyp:12 gps0:48!", so a row can compare types,
// sizes and order at once. The "!" marks a box that was cut.
QString types(const QVector<Mp4Box> &boxes)
{
    QStringList out;
    for (const Mp4Box &b : boxes) {
        QByteArray t(4, '\0');
        qToBigEndian<quint32>(b.type, reinterpret_cast<uchar *>(t.data()));
        out << QString::fromLatin1(t) + ":" + QString::number(b.size) + (b.truncated ? "!" : "");
    }
    return out.join(' ');
}

} // namespace

class TestTrackBasics : public QObject
{
    Q_OBJECT
private slots:
    void byteSourceBounds()
    {
        MemoryByteSource m("0123456789");
        QCOMPARE(m.read(0, 4), QByteArray("0123"));
        // A read past the end gives what is there, so callers must check the length they got and
        // not rely on the one they asked for.
        QCOMPARE(m.read(8, 100), QByteArray("89"));
        // An offset right at the end, a negative offset and a length of zero or less all give an
        // empty result.
        QVERIFY(m.read(10, 1).isEmpty());
        QVERIFY(m.read(-1, 4).isEmpty());
        QVERIFY(m.read(2, 0).isEmpty());
        QVERIFY(m.read(2, -5).isEmpty());
        QCOMPARE(m.read(0, std::numeric_limits<qint64>::max()), QByteArray("0123456789"));
        // The counter adds up bytes delivered, not bytes requested: 4 + 2 + 10 = 16. The refused
        // reads add nothing.
        QCOMPARE(m.bytesRead(), qint64(16));
    }

    void fileSourceRefusesWhatIsNotAFile()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("clip.mp4");
        // Opening a FIFO for reading normally waits for a writer, and there is none here. A source
        // that opened it the plain way would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        FileByteSource s(fifo); // must return at once instead of blocking in open()
        QVERIFY(!s.isOpen());
        QCOMPARE(s.size(), qint64(0));
        FileByteSource folder(dir.path());
        QVERIFY(!folder.isOpen());
        FileByteSource missing(dir.filePath("none.mp4"));
        // A source that did not open still answers reads, with no bytes, so a reader needs no
        // special case for it.
        QVERIFY(missing.read(0, 10).isEmpty());
    }

    void boxWalk_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // mvhd is 12 bytes and udta 8, so moov is 8 + 20 = 28. Its children must not show up in
        // the list, as only the top level is walked.
        const QByteArray moov = box("moov", box("mvhd", QByteArray(4, 'x')) + box("udta", {}));
        QTest::newRow("plain") << box("ftyp", "isom") + moov << "ftyp:12 moov:28";
        // Size 0 means the box runs to the end of the file; the walk reports the real 8 + 20 = 28,
        // not 0.
        QTest::newRow("size 0 runs to the end")
            << box("ftyp", "isom") + header(0, "mdat") + QByteArray(20, 'v') << "ftyp:12 mdat:28";
        // The size 24 is the 16-byte header plus 8 bytes of payload. Finding free right after it
        // shows that the step used the 64-bit size.
        QTest::newRow("64-bit size")
            << largeHeader(24, "mdat") + QByteArray(8, 'v') + box("free", {}) << "mdat:24 free:8";
        // Only 8 + 40 = 48 bytes exist, so the size is cut down to that and the box is marked.
        // Nothing can follow, as the next offset would lie outside the file.
        QTest::newRow("claim past the end is clamped and ends the walk")
            << box("ftyp", "isom") + header(0xFFFFFFFF, "gps0") + QByteArray(40, 'g')
            << "ftyp:12 gps0:48!";
        // As a signed number this size would be -1, so it has to be compared before it is
        // converted. 16 + 4 = 20 bytes remain.
        QTest::newRow("64-bit claim past the end")
            << largeHeader(0xFFFFFFFFFFFFFFFFULL, "mdat") + QByteArray(4, 'v') << "mdat:20!";
        // A box of 4 bytes cannot hold its own 8-byte header. Stepping on by 4 would read the next
        // header from the middle of this one, so the moov after it is not reached.
        QTest::newRow("size below the header ends the walk")
            << box("ftyp", "isom") + header(4, "junk") + box("moov", {}) << "ftyp:12";
        // 12 would do for a short header but is less than the 16 bytes of a 64-bit one.
        QTest::newRow("64-bit size below its header") << largeHeader(12, "mdat") << "";
        // The length is given because the zeros would otherwise end the string at once.
        QTest::newRow("header cut short")
            << box("ftyp", "isom") + QByteArray("\0\0\0", 3) << "ftyp:12";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void boxWalk()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        MemoryByteSource s(bytes);
        QCOMPARE(types(mp4TopLevel(s)), expected);
    }

    void boxPathAndBounds()
    {
        const QByteArray udta = box("udta", box("gps ", "abc"));
        MemoryByteSource s(box("ftyp", "isom") + box("moov", box("mvhd", "m") + udta));
        Mp4Box found;
        // Each type is looked for among the children of the box found before it, and found ends up
        // as the last one.
        QVERIFY(mp4FindPath(s, {fourcc("moov"), fourcc("udta"), fourcc("gps ")}, found));
        QCOMPARE(mp4Payload(s, found, 100), QByteArray("abc"));
        // The third argument caps how much is read, so a huge box does not have to be loaded
        // whole.
        QCOMPARE(mp4Payload(s, found, 2), QByteArray("ab"));
        QVERIFY(!mp4FindPath(s, {fourcc("moov"), fourcc("trak")}, found));
        // An empty path names no box and counts as not found.
        QVERIFY(!mp4FindPath(s, {}, found));

        // A million empty boxes: the walk stops at its bound instead of listing them all.
        QByteArray many;
        for (int i = 0; i < 10000; ++i)
            many += header(8, "free");
        MemoryByteSource m(many);
        // 10000 boxes are more than either limit, so the limit ends the walk and not the end of
        // the data. Without an argument it is 4096.
        QCOMPARE(mp4TopLevel(m, 100).size(), 100);
        QCOMPARE(mp4TopLevel(m).size(), 4096);
    }

    void rmc_data()
    {
        // parsed is the return value and valid is the fix flag. In rows with parsed false the
        // remaining columns are fillers, as rmc() returns before it looks at them.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("utc");
        const double nan = std::nan("");
        // Positions are degrees and minutes run together, with the hemisphere as a letter:
        // 2300.0000,S is -23. The date is day, month, year.
        QTest::newRow("fix") << QByteArray("$GPRMC,044858.000,A,2300.0000,S,15000.0000,E,0.00,0."
                                           "00,250626,,,A*72")
                             << true << true << -23.0 << 150.0 << 0.0 << "2026-06-25T04:48:58.000Z";
        // The talker, the dollar sign and the checksum do not decide whether a line is read. Speed
        // comes in knots: 10 × 1.852 = 18.52 km/h.
        QTest::newRow("no dollar, other talker, bad checksum")
            << QByteArray("GNRMC,120000,A,5000.0000,N,03000.0000,W,10.0,90.0,150126,,,A*00") << true
            << true << 50.0 << -30.0 << 18.52 << "2026-01-15T12:00:00.000Z";
        // The position is still filled in without a fix, so callers must look at valid first.
        // 5000.0100 is 50 + 0.01 / 60 degrees.
        QTest::newRow("status V is no fix")
            << QByteArray("$GPRMC,120003,V,5000.0100,N,03000.0200,E,6.0,92.0,141123,,,N") << true
            << false << 50.000166666 << 30.00033333 << 11.112 << "2023-11-14T12:00:03.000Z";
        // The status is A, yet 0/0 is what a receiver without a position tends to send, so it does
        // not count as a fix.
        QTest::newRow("0/0 is no fix")
            << QByteArray("$GPRMC,120000,A,0000.0000,N,00000.0000,E,0,0,150126,,,A") << true
            << false << 0.0 << 0.0 << 0.0 << "2026-01-15T12:00:00.000Z";
        // Only the latitude is lost; the longitude is still read, but half a position is no fix.
        QTest::newRow("minutes of 60 are no fix")
            << QByteArray("$GPRMC,120000,A,5060.0000,N,03000.0000,E,0,0,150126,,,A") << true
            << false << nan << 30.0 << 0.0 << "2026-01-15T12:00:00.000Z";
        // Empty fields give NaN and not zero. The line still parses because its date and time are
        // good, which keeps the clock usable.
        QTest::newRow("empty position and speed")
            << QByteArray("$GPRMC,120000,V,,,,,,,150126,,,N") << true << false << nan << nan << nan
            << "2026-01-15T12:00:00.000Z";
        // Without a real date the whole line is refused, even with status A and a good position.
        QTest::newRow("month 13") << QByteArray("$GPRMC,120000,A,5000,N,03000,E,0,0,151326,,,A")
                                  << false << false << nan << nan << nan << "";
        QTest::newRow("hour 24") << QByteArray("$GPRMC,240000,A,5000,N,03000,E,0,0,150126,,,A")
                                 << false << false << nan << nan << nan << "";
        // With minutes and seconds taken off, 622206000000 hours remain, more than 32 bits hold.
        // The range check has to come before any narrowing, or the value could wrap into a
        // believable hour.
        QTest::newRow("time past any integer")
            << QByteArray("$GPRMC,6222060000000000,A,5000,N,03000,E,0,0,150126,,,A") << false
            << false << nan << nan << nan << "";
        QTest::newRow("30 February") << QByteArray("$GPRMC,120000,A,5000,N,03000,E,0,0,300226,,,A")
                                     << false << false << nan << nan << nan << "";
        // Two-digit years split by century: 99 is 1999, while 26 above is 2026.
        QTest::newRow("year 99 is 1999")
            << QByteArray("$GPRMC,120000,A,5000,N,03000,E,1,0,311299,,,A") << true << true << 50.0
            << 30.0 << 1.852 << "1999-12-31T12:00:00.000Z";
        // Number parsers accept the text "inf", so infinity needs its own check. Only the speed is
        // lost and the fix stays.
        QTest::newRow("infinite speed is unknown")
            << QByteArray("$GPRMC,120000,A,5000,N,03000,E,inf,0,150126,,,A") << true << true << 50.0
            << 30.0 << nan << "2026-01-15T12:00:00.000Z";
        QTest::newRow("GGA") << QByteArray("$GPGGA,120000,5000,N,03000,E,1,08,0.9,545.4,M,46.9,M,,")
                             << false << false << nan << nan << nan << "";
        QTest::newRow("short") << QByteArray("$GPRMC,120000,A") << false << false << nan << nan
                               << nan << "";
        // This row has enough commas to pass a count of fields, so the sentence type must be what
        // refuses it.
        QTest::newRow("garbage") << QByteArray("\xff\xfe,,,,,,,,,,,,") << false << false << nan
                                 << nan << nan << "";
    }
    void rmc()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, parsed);
        QFETCH(bool, valid);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, speed);
        QFETCH(QString, utc);
        TrackSample s;
        QCOMPARE(parseRmc(text, s), parsed);
        if (!parsed)
            return;
        QCOMPARE(s.valid, valid);
        // NaN on both sides counts as equal, which == would deny. The limit is 1e-6 because the
        // expected values are written with rounded decimals.
        auto same = [](double a, double b) {
            return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-6;
        };
        QVERIFY2(same(s.latitude, lat), qPrintable(QString::number(s.latitude, 'f', 9)));
        QVERIFY2(same(s.longitude, lon), qPrintable(QString::number(s.longitude, 'f', 9)));
        QVERIFY2(same(s.speedKmh, speed), qPrintable(QString::number(s.speedKmh)));
        QCOMPARE(s.clock, TrackClock::Utc);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC).toString(Qt::ISODateWithMs),
                 utc);
        // The line gives a clock but no place in the recording, so the time must stay unset.
        QVERIFY(!s.hasTime());
    }

    void nmeaLines()
    {
        // The lines end in CR LF, in LF alone, in CR alone and, for the last one, not at all.
        // GSENSORD must not be taken for GSENSOR although it starts the same.
        const QByteArray text = "$GSENSORD,0.1,0.2,0.3\r\n"
                                "$GPGGA,120000,5000,N,03000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"
                                "$GPRMC,120000,A,5000,N,03000,E,5,90,141123,,,A\r\n"
                                "$GSENSOR,-50,-384,998\n"
                                "$GPRMC,120001,V,,,,,,,141123,,,N\r"
                                "$GPRMC,120002,A,5000.0200,N,03000.0400,E,7,94,141123,,,A";
        const QVector<TrackSample> s = parseNmeaLines(text);
        // Only RMC lines make samples. The one with status V counts too, so a gap in reception
        // stays visible in the track.
        QCOMPARE(s.size(), 3);
        QVERIFY(s[0].valid && !s[1].valid && s[2].valid);
        // An acceleration line goes to the RMC before it, not to the one after.
        QVERIFY(s[0].hasAccel && !s[1].hasAccel);
        // The raw counts are divided by 1024: -50 becomes about -0.049 and 998 about 0.975.
        QVERIFY(std::fabs(s[0].accelX + 50.0 / 1024) < 1e-9);
        QVERIFY(std::fabs(s[0].accelZ - 998.0 / 1024) < 1e-9);
        QCOMPARE(s[0].course, 90.0);
        // The second argument limits the number of samples returned.
        QCOMPARE(parseNmeaLines(text, 2).size(), 2);
        // Text without any line end is one line; nothing hangs on a long run of separators.
        QCOMPARE(parseNmeaLines(QByteArray(200000, '\r')).size(), 0);
        QCOMPARE(parseNmeaLines("$GPRMC,120000,A,5000,N,03000,E,5,90,141123,,,A").size(), 1);
    }

    // GGA joins its RMC by time of day on either side; VTG fills the course of the RMC before
    // it only where the RMC left it empty; extras before any fix, or of another epoch, join none.
    void nmeaEpoch_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QVector<double>>("altitudes"); // NaN: none
        QTest::addColumn<QVector<double>>("courses");
        const double n = TrackSample::kUnknown;
        // r0 and r1 are a tenth of a second apart and have no course; r0c is r0 with one. g0 and
        // g1 carry the same two times, and v has no time at all, so it can only be joined by its
        // place in the text.
        const QByteArray r0 = "$GNRMC,120000.00,A,5000,N,03000,E,5,,141123,,,A\n";
        const QByteArray r0c = "$GNRMC,120000.00,A,5000,N,03000,E,5,45.5,141123,,,A\n";
        const QByteArray r1 = "$GNRMC,120000.10,A,5000.01,N,03000,E,5,,141123,,,A\n";
        const QByteArray g0 = "$GNGGA,120000.00,5000,N,03000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
        const QByteArray g1 = "$GNGGA,120000.10,5000,N,03000,E,1,08,0.9,546.0,M,46.9,M,,\n";
        const QByteArray v = "$GNVTG,271.3,T,,M,5.0,N,9.3,K,A*2C\n";
        QTest::newRow("gga before and after")
            << (g0 + r0 + r1 + g1) << QVector<double>{545.4, 546} << QVector<double>{n, n};
        // A tenth of a second is enough to make it another epoch, so comparing whole seconds would
        // wrongly join these two.
        QTest::newRow("gga of another time")
            << (g1 + r0) << QVector<double>{n} << QVector<double>{n};
        // The course goes to the RMC just before the VTG; r1 stays unknown and does not inherit
        // it.
        QTest::newRow("vtg fills an empty course")
            << (r0 + v + r1) << QVector<double>{n, n} << QVector<double>{271.3, n};
        QTest::newRow("vtg leaves the rmc course")
            << (r0c + v) << QVector<double>{n} << QVector<double>{45.5};
        QTest::newRow("vtg before any fix") << (v + r0) << QVector<double>{n} << QVector<double>{n};
        // Each extra is broken in its own way: a time of only two digits, a course of "nan", and
        // an altitude of 99999999 at the right time. None may leave a value in the sample.
        QTest::newRow("broken gga and vtg")
            << (r0 + "$GPGGA,12,5000,N,03000,E,1,08,0.9,545.4\n$GPVTG,nan,T\n"
                     "$GPGGA,120000.00,5000,N,03000,E,1,08,0.9,99999999,M\n")
            << QVector<double>{n} << QVector<double>{n};
    }

    void nmeaEpoch()
    {
        QFETCH(QByteArray, text);
        QFETCH(QVector<double>, altitudes);
        QFETCH(QVector<double>, courses);
        const QVector<TrackSample> s = parseNmeaLines(text);
        // Checked before the loop, as the expected lists are indexed by the number of samples
        // read.
        QCOMPARE(s.size(), altitudes.size());
        for (int i = 0; i < s.size(); ++i) {
            const auto same = [](double a, double b) {
                return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-9;
            };
            QVERIFY2(same(s[i].altitude, altitudes[i]), qPrintable(QString::number(i)));
            QVERIFY2(same(s[i].course, courses[i]), qPrintable(QString::number(i)));
        }
        if (s.size() > 1) // the tenths of a second are kept
            QCOMPARE(s[1].clockMs - s[0].clockMs, qint64(100));
    }

    void degrees()
    {
        QCOMPARE(nmeaDegrees(5030.0), 50.5);
        // The sign belongs to the whole value: -(117 + 30 / 60) = -117.5. Taking the minutes as
        // positive would give -116.5.
        QCOMPARE(nmeaDegrees(-11730.0), -117.5);
        QVERIFY(std::isnan(nmeaDegrees(5060.0)));
        QVERIFY(std::isnan(nmeaDegrees(std::nan(""))));
        QVERIFY(std::isnan(nmeaDegrees(INFINITY)));
        // The start of the Unix epoch is a valid clock of 0, so zero cannot stand for "no clock";
        // kNoClock does.
        QCOMPARE(clockFromFields(1970, 1, 1, 0, 0, 0), qint64(0));
        QCOMPARE(clockFromFields(2024, 2, 30, 0, 0, 0), TrackSample::kNoClock);
        // A year from a 32-bit field of a broken record: no overflow, no clock.
        QCOMPARE(clockFromFields(2147483647, 1, 1, 0, 0, 0), TrackSample::kNoClock);
        QCOMPARE(clockFromFields(-5, 1, 1, 0, 0, 0), TrackSample::kNoClock);
        // Second 60 is refused, so a leap second gives no clock.
        QCOMPARE(clockFromFields(2024, 1, 1, 0, 0, 60), TrackSample::kNoClock);
        QCOMPARE(clockFromFields(2024, 1, 1, 0, 0, std::nan("")), TrackSample::kNoClock);
    }
};

DASHCAM_TEST_MAIN(TestTrackBasics)
#include "tst_trackbasics.moc"
