// The subtitle-text parsers: both text forms, the RMC talkers, the "$GSENSOR" record and
// text a recording may carry that is neither.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/VcLocation.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace {

// Within a few units in the last place: values computed once, independently, in the same
// order of operations.
bool near(double a, double b)
{
    // Equal infinities need this line, as their difference is not a number and would fail the test
    // below.
    if (a == b)
        return true;
    // The tolerance scales with the larger value, so an expected 0 is met only by exactly 0. A NaN
    // on either side fails.
    return std::fabs(a - b) <=
           4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
}

// Twelve fields, which become the 13 the parser asks for once the talker is put in front.
const char *const kRmcBody = "123519.000,A,2232.1234,N,11403.5678,E,10.0,90.0,120517,,,A";

// The checksum covers the text between the dollar sign and the star, and its digits end up
// attached to the last field.
QString rmc(const QString &talker = "GPRMC", const QString &body = kRmcBody)
{
    const QString s = talker + "," + body;
    return "$" + s + "*" + fixtures::nmeaChecksum(s);
}

// Fields are counted from 1 after the talker, so 2 is the status and 9 the date. The value goes in
// before rmc() runs, which keeps the checksum right.
QString withField(int field, const QString &value)
{
    QStringList f = QString(kRmcBody).split(',');
    f[field - 1] = value;
    return rmc("GPRMC", f.join(','));
}

// What one parse must leave behind: the return value (0 accepted, -1 rejected), then the position,
// speed, acceleration, the three pairs of date digits in text order, and the time.
struct Expected
{
    int result;
    bool valid;
    double lat, lon, speed, gx, gy, gz;
    int d1, d2, d3, h, m, s;
};

// The values of kRmcBody worked out: 22 + 32.1234 / 60 = 22.53539, 114 + 3.5678 / 60 =
// 114.0594633, and 10 knots * 1.852 = 18.52 km/h. The date 120517 splits into 12, 5 and 17.
const Expected kFix = {0,  true, 22.53539, 114.05946333333334, 18.52, 0, 0, 0, 12, 5, 17,
                       12, 35,   19};

} // namespace

// QTest can hold Expected in a data column only when it is a known metatype, and the macro has to
// stand at global scope.
Q_DECLARE_METATYPE(Expected)

class TestVcLocation : public QObject
{
    Q_OBJECT
private slots:
    void defaultIsEmpty()
    {
        VcLocation l;
        QVERIFY(!l.valid);
        QCOMPARE(l.latitude, 0.0);
        QCOMPARE(l.longitude, 0.0);
        QCOMPARE(l.speed, 0.0);
        QCOMPARE(l.gsensorX + l.gsensorY + l.gsensorZ, 0.0);
        QCOMPARE(l.date1 + l.date2 + l.date3 + l.hour + l.minute + l.second, 0);
    }

    // The rows start from kFix and change just the members that the altered text should affect, so
    // a side effect on another field shows up too.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Expected>("e");

        // The text goes in as UTF-8 bytes, which matters for the row with the degree sign.
        auto row = [](const char *name, const QString &text, Expected e) {
            QTest::newRow(name) << text.toUtf8() << e;
        };
        Expected e = kFix;
        row("rmc 13 fields", rmc(), e);
        for (const char *talker : {"GNRMC", "GLRMC", "GARMC", "GBRMC", "BDRMC"})
            row(talker, rmc(talker), e);
        // The sentence is searched for inside the text and need not stand at its start.
        row("rmc after other text", "CAR,12;" + rmc(), e);
        row("lower-case status a", withField(2, "a"), e);

        Expected sw = kFix;
        sw.lat = -sw.lat;
        sw.lon = -sw.lon;
        // Swapping E for W happens after the checksum was made, so the checksum no longer matches.
        // The row still expects success: the parser does not reject on it.
        row("south west", withField(4, "S").replace(",E,", ",W,"), sw);
        row("lower-case s w", withField(4, "s").replace(",E,", ",w,"), sw);

        Expected v = kFix;
        v.valid = false;
        // Status V gives result 0 with valid false, and the position, speed and time are filled in
        // all the same.
        row("status V still a sample", withField(2, "V"), v);

        Expected g = kFix;
        g.gx = 0.10;
        g.gy = -0.20;
        g.gz = 0.98;
        row("gsensor after line break", rmc() + "\r\n" + fixtures::gsensorRecord(0.1, -0.2, 0.98),
            g);
        row("gsensor after double space", rmc() + "  $GSENSOR,X,0.10,Y,-0.20,Z,0.98;", g);
        row("gsensor lower case ignored", rmc() + "\r\n$gsensor,X,0.10,Y,-0.20,Z,0.98;", e);
        // The value after Z is missing, and then X and Y are dropped as well instead of being
        // taken over alone.
        row("gsensor with too few fields", rmc() + "\r\n$GSENSOR,X,0.10,Y,-0.20,Z", e);
        Expected gEmpty = kFix;
        row("gsensor empty values", rmc() + "\r\n$GSENSOR,X,,Y,,Z,;", gEmpty);

        // The 13th field may be the empty one a trailing line break leaves.
        const QString twelve = "$GPRMC,123519.000,A,2232.1234,N,11403.5678,E,10.0,90.0,120517,,A";
        row("12 fields rejected", twelve, {-1, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // The CRLF acts as a separator and leaves an empty 13th field, enough to pass the count. A
        // lone LF in the next row does not separate, so that text stays at 12.
        row("12 fields and CRLF", twelve + "\r\n", e);
        row("12 fields and LF rejected", twelve + "\n",
            {-1, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

        // Empty fields are accepted as long as there are 13 of them, and they read as 0.
        row("void fix of empty fields", "$GPRMC,,V,,,,,,,,,,N*53",
            {0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // The GNRMC sentence stands first and wins with 12:35:19. The later GPRMC one with
        // 01:02:03 is ignored.
        row("first rmc of any talker",
            rmc("GNRMC") + "\r\n" + rmc("GPRMC", QString(kRmcBody).replace("123519", "010203")), e);

        // The compact form has 11 fields with the date before the time. Its speed is taken as it
        // stands, 45.5, without the factor for knots, and the fraction of the second is dropped.
        const QString compact =
            "A,120517,123456.789,2232.1234,N,11403.5678,E,45.5,0.01,-0.02,0.98;";
        row("compact valid", compact,
            {0, true, 22.53539, 114.05946333333334, 45.5, 0.01, -0.02, 0.98, 12, 5, 17, 12, 34,
             56});
        row("compact without semicolon", QString(compact).remove(';'),
            {0, true, 22.53539, 114.05946333333334, 45.5, 0.01, -0.02, 0.98, 12, 5, 17, 12, 34,
             56});
        row("compact lower a south west",
            "a,120517,123456.789,2232.1234,s,11403.5678,w,45.5,0.01,-0.02,0.98;",
            {0, true, -22.53539, -114.05946333333334, 45.5, 0.01, -0.02, 0.98, 12, 5, 17, 12, 34,
             56});
        // The time is split by tens of thousands and hundreds without a range check: 1234567 gives
        // 123, 45 and 67.
        row("compact hours not reduced",
            "A,120517,1234567,2232.1234,N,11403.5678,E,45.5,0.01,-0.02,0.98;",
            {0, true, 22.53539, 114.05946333333334, 45.5, 0.01, -0.02, 0.98, 12, 5, 17, 123, 45,
             67});
        // Unlike status V in an RMC sentence this one is rejected, yet the date and time have been
        // stored by then, while the position stays 0.
        row("compact V", QString(compact).replace(0, 1, "V"),
            {-1, false, 0, 0, 0, 0, 0, 0, 12, 5, 17, 12, 34, 56});
        // With 10 fields in place of 11 nothing is stored at all.
        row("compact missing field",
            "A,120517,123456.789,2232.1234,N,11403.5678,E,45.5,0.01,-0.02;",
            {-1, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        row("neither form", "Hello, world", {-1, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        row("empty text", "", {-1, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

        // Numbers a recording should not hold: they count as 0 rather than overflow.
        Expected big = kFix;
        // A number that cannot be read clears only what comes from it. Here that is the time,
        // while the position and date keep their values and the result stays 0.
        big.h = big.m = big.s = 0;
        row("time too big for int", withField(1, "99999999999999999999.0"), big);
        Expected bigDate = kFix;
        bigDate.d1 = bigDate.d2 = bigDate.d3 = 0;
        row("date too big for int", withField(9, "99999999999"), bigDate);
        // The date must be a whole number, whereas the time may carry a fraction.
        row("date not an integer", withField(9, "1205.17"), bigDate);
        Expected noLat = kFix;
        noLat.lat = 0;
        row("latitude overflows", withField(3, "1e400"), noLat);
        row("latitude nan", withField(3, "nan"), noLat);
        row("latitude not ascii", withField(3, QString::fromUtf8("22°32.1234")), noLat);
        Expected noSpeed = kFix;
        noSpeed.speed = 0;
        row("speed inf", withField(7, "inf"), noSpeed);
        // 1e30 is a fine double but does not fit an int, so the check has to come before the
        // conversion.
        row("compact time too big", "A,120517,1e30,2232.1234,N,11403.5678,E,45.5,0.01,-0.02,0.98;",
            {0, true, 22.53539, 114.05946333333334, 45.5, 0.01, -0.02, 0.98, 12, 5, 17, 0, 0, 0});
    }

    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(Expected, e);
        // A fresh object for each row, so that fields the parser leaves alone are still 0, as the
        // rejected rows expect.
        VcLocation l;
        QCOMPARE(l.parse(text.constData()), e.result);
        QCOMPARE(l.valid, e.valid);
        // Seventeen digits are enough to tell any two doubles apart in the failure message.
        QVERIFY2(near(l.latitude, e.lat), qPrintable(QString::number(l.latitude, 'g', 17)));
        QVERIFY2(near(l.longitude, e.lon), qPrintable(QString::number(l.longitude, 'g', 17)));
        QVERIFY2(near(l.speed, e.speed), qPrintable(QString::number(l.speed, 'g', 17)));
        QVERIFY(near(l.gsensorX, e.gx));
        QVERIFY(near(l.gsensorY, e.gy));
        QVERIFY(near(l.gsensorZ, e.gz));
        QCOMPARE(l.date1, e.d1);
        QCOMPARE(l.date2, e.d2);
        QCOMPARE(l.date3, e.d3);
        QCOMPARE(l.hour, e.h);
        QCOMPARE(l.minute, e.m);
        QCOMPARE(l.second, e.s);
    }

    void parse_nullIsRejected()
    {
        VcLocation l;
        QCOMPARE(l.parse(nullptr), -1);
    }

    // A comma, two spaces and a CRLF all separate fields. These rows pin down what longer runs of
    // spaces do.
    void parseSentence_separators_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("gsensorZ");
        const QString fields = QString("$GPRMC,") + kRmcBody;
        // The copy is needed because replace() changes the string it is called on, and the next
        // row uses the fields again.
        QTest::newRow("double spaces") << QString(fields).replace(',', "  ") << 0 << true << 0.0;
        // Three spaces leave ", " so the status field is " A", not "A".
        QTest::newRow("three spaces") << QString(fields).replace(',', "   ") << 0 << false << 0.0;
        // Four spaces are two separators: one empty field more each time.
        QTest::newRow("four spaces shift fields")
            << QString("$GPRMC    123519.000,A") << -1 << false << 0.0;
        // The last character of the record is cut off unseen, since a semicolon normally stands
        // there: 3.5x reads as 3.5.
        QTest::newRow("gsensor z loses last char")
            << fields + "\r\n$GSENSOR,X,1,Y,2,Z,3.5x" << 0 << true << 3.5;
    }

    void parseSentence_separators()
    {
        QFETCH(QString, sentence);
        QFETCH(int, result);
        QFETCH(bool, valid);
        QFETCH(double, gsensorZ);
        VcLocation l;
        QCOMPARE(l.parseSentence(sentence), result);
        QCOMPARE(l.valid, valid);
        QCOMPARE(l.gsensorZ, gsensorZ);
    }

    // The field count is checked before anything is stored. The second sentence has other values
    // for the hour, status and latitude and no date, so a partial write would change one of the
    // compared members.
    void parseSentence_tooFewFieldsLeavesSampleUntouched()
    {
        VcLocation l;
        QCOMPARE(l.parse(rmc().toLatin1().constData()), 0);
        const VcLocation before = l;
        QCOMPARE(l.parseSentence("$GPRMC,010203.000,V,1,N,2,E"), -1);
        QVERIFY(l.valid == before.valid && l.latitude == before.latitude && l.hour == before.hour &&
                l.date1 == before.date1);
    }

    // The input is degrees * 100 + minutes, so 2232.1234 is 22 degrees and 32.1234 minutes. The
    // sign applies to both parts, and 59.4 is 59.4 / 60 = 0.99 degrees.
    void minutesToDegrees_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("degrees");
        QTest::newRow("north") << 2232.1234 << 22.53539;
        QTest::newRow("south") << -2232.1234 << -22.53539;
        QTest::newRow("longitude") << 11403.5678 << 114.05946333333334;
        QTest::newRow("under a degree") << 59.4 << 0.99;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("95 degrees") << 9500.0 << 95.0;
    }

    void minutesToDegrees()
    {
        QFETCH(double, value);
        QFETCH(double, degrees);
        QVERIFY2(near(VcLocation::minutesToDegrees(value), degrees),
                 qPrintable(QString::number(VcLocation::minutesToDegrees(value), 'g', 17)));
    }

    void minutesToDegrees_outOfIntegerRange()
    {
        // Values a hostile box may store: no undefined conversion, nothing finite from nothing.
        QVERIFY(std::isnan(VcLocation::minutesToDegrees(std::nan(""))));
        QVERIFY(std::isinf(VcLocation::minutesToDegrees(HUGE_VAL)));
        // Converting a double beyond the integer range is undefined in C++. 1e300 is far outside
        // 64 bits and -9.3e18 just below their lowest value, about -9.22e18. Only a finite result
        // is asked for, not a certain one.
        QVERIFY(std::isfinite(VcLocation::minutesToDegrees(1e300)));
        QVERIFY(std::isfinite(VcLocation::minutesToDegrees(-9.3e18)));
    }

    // The field is an index into the pointer list in the test, and -1 changes nothing.
    void sameTimestamp_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("same");
        QTest::newRow("identical") << -1 << true;
        for (int i = 0; i < 6; ++i)
            QTest::newRow(qPrintable(QString("differs in field %1").arg(i))) << i << false;
    }

    void sameTimestamp()
    {
        QFETCH(int, field);
        QFETCH(bool, same);
        VcLocation a;
        QCOMPARE(a.parse(rmc().toLatin1().constData()), 0);
        // Starting from a copy makes the six time fields equal, so that the one increment below is
        // the only difference in them.
        VcLocation b = a;
        // Position, speed and validity do not take part.
        b.latitude = 1;
        b.longitude = 2;
        b.speed = 3;
        b.valid = false;
        // The order here gives the numbers in the row names: 0 to 2 are the date, 3 to 5 the time.
        qint32 *fields[] = {&b.date1, &b.date2, &b.date3, &b.hour, &b.minute, &b.second};
        if (field >= 0)
            *fields[field] += 1;
        QCOMPARE(::sameTimestamp(a, b), same);
    }

    // Texts that strain the parser by length, by cut-off tags or by odd bytes. The long rows carry
    // 1 << 20 characters, about a million.
    void hostileText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("long line of commas") << QByteArray(1 << 20, ',');
        QTest::newRow("long number") << "$GPRMC," + QByteArray(1 << 20, '9');
        QTest::newRow("long compact number")
            << "A,120517," + QByteArray(1 << 20, '7') + ",1,N,2,E,3,4,5,6;";
        QTest::newRow("only the tag") << QByteArray("$GPRMC");
        QTest::newRow("tag at the end") << QByteArray("xx$GNRMC");
        // Kept as an array so that sizeof counts past the inner nul, less one for the closing nul.
        // The parser gets a plain char pointer and so sees the text only up to the latitude.
        static const char nulText[] =
            "$GPRMC,123519.000,A,2232.1234\0,N,11403.5678,E,10.0,90.0,120517,,,A";
        QTest::newRow("nul cuts the sentence") << QByteArray(nulText, sizeof nulText - 1);
        QTest::newRow("non ascii")
            << QByteArray("$GPRMC,\xff\xfe\x80,A,\xc3\x28,N,\xe2\x82,E,,,,,,,");
        // The nul before a digit is written with three octal digits. A shorter escape would
        // swallow the 1 or 2 that follows.
        static const char utf16Text[] = "$\0G\0P\0R\0M\0C\0,\0001\0002\0";
        QTest::newRow("utf-16 text") << QByteArray(utf16Text, sizeof utf16Text - 1);
        QTest::newRow("many gsensor tags")
            << (rmc().toLatin1() + QByteArray("\r\n$GSENSOR").repeated(10000));
        QTest::newRow("percent signs") << QByteArray("%s,%n%n%n,%c,%lf,%d");
    }

    // Whether such a text is accepted is left open. It must only return, and with one of the two
    // agreed results.
    void hostileText()
    {
        QFETCH(QByteArray, text);
        VcLocation l;
        const int r = l.parse(text.constData());
        QVERIFY(r == 0 || r == -1);
    }

    void randomBytesNeverCrash()
    {
        // The fixed seed gives the same 5000 texts on each run, so a failure can be repeated.
        QRandomGenerator rng(4);
        const QByteArray alphabet("$GPRMCSENSOR,.;-0123456789AVNSEW \r\n\xff");
        for (int i = 0; i < 5000; ++i) {
            // Random bytes would hardly ever form a tag, so each second text starts with one and
            // gets into the field handling.
            QByteArray text = i % 2 ? QByteArray("$GPRMC,") : QByteArray();
            const int n = int(rng.bounded(200));
            for (int j = 0; j < n; ++j)
                text += alphabet.at(int(rng.bounded(alphabet.size())));
            VcLocation l;
            const int r = l.parse(text.constData());
            QVERIFY(r == 0 || r == -1);
        }
    }
};

DASHCAM_TEST_MAIN(TestVcLocation)
#include "tst_vclocation.moc"
