// Tesla telemetry in the pictures' SEI: the wire-format reader, the message field by field,
// H.264 and H.265 clips made by the encoder with the units put in, clips without telemetry and
// damaged units.
#include "fixtures/Fixtures.h"
#include "fixtures/TeslaFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/ByteSource.h"
#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"
#include "gps/ProtoReader.h"
#include "gps/SeiMessages.h"
#include "gps/TeslaTelemetry.h"
#include "gps/TrackExport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFile>

#include <cmath>

using namespace teslafixtures;

namespace {

// Goes straight to readTeslaSei, without the dispatch in readTrack, so a failure points at this
// one reader. The track comes back even when the reader says no; pass claimed to see the
// difference between a refusal and an empty result.
Track readFile(const QString &path, bool *claimed = nullptr)
{
    FileByteSource source(path);
    Track track;
    const bool ok = readTeslaSei(source, track);
    if (claimed)
        *claimed = ok;
    return track;
}

// Gives the path of a test clip and runs the encoder only if no file has that name yet. Several
// tests share tesla-0-0.mp4 this way, so one name must stand for one clip description: a changed
// Clip under an old name would read the file made before. An empty string means the clip could not
// be made, and the callers fail on it.
QString makeOrSkip(const Clip &clip, const QString &name)
{
    const QString path = fixtures::tempPath(name);
    QString error;
    if (!QFile::exists(path) && !makeClip(clip, path, &error))
        return QString();
    return path;
}

// Compares a read sample with the telemetry written for it.
void compareSample(const TrackSample &s, const Telemetry &t)
{
    // On failure these macros return from this helper only, not from the test that called it. A
    // caller with a loop has to ask QTest::currentTestFailed() itself.
    QVERIFY(s.valid);
    QCOMPARE(s.latitude, t.lat);
    QCOMPARE(s.longitude, t.lon);
    // Metres per second become km/h: 20.1 m/s is 72.36 km/h. The stored value is widened to double
    // before the multiplication, otherwise the tight 1e-9 limit would catch rounding instead of
    // mistakes.
    QVERIFY(std::fabs(s.speedKmh - double(t.speedMps) * 3.6) < 1e-9);
    QCOMPARE(s.course, t.heading);
    // Altitude has to stay NaN, since zero would read as sea level.
    QVERIFY(std::isnan(s.altitude));
    QVERIFY(s.hasAccel);
    // The telemetry is in m/s² and the sample in g, hence the division by standard gravity.
    QVERIFY(std::fabs(s.accelX - t.accelX / 9.80665) < 1e-12);
    QVERIFY(std::fabs(s.accelZ - t.accelZ / 9.80665) < 1e-12);
    QCOMPARE(int(s.gear()), t.gear);
    QCOMPARE(int(s.autopilot()), t.autopilot);
    // carSwitch() returns an int because a switch has three states: 1 on, 0 off and -1 unknown.
    QCOMPARE(s.carSwitch(BlinkerLeft), int(t.blinkerLeft));
    QCOMPARE(s.carSwitch(BlinkerRight), int(t.blinkerRight));
    QCOMPARE(s.carSwitch(Brake), int(t.brake));
    QCOMPARE(s.steeringDeg, double(t.steering));
    QCOMPARE(s.pedal(), t.pedal);
    // A sample is placed by its picture time alone; it must not claim a wall clock.
    QCOMPARE(s.clock, TrackClock::None);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows that
// its namesake fetches with QFETCH. The tests build up from single bytes to whole clips, so the
// first one that fails is the best place to start looking.
class TestTeslaTelemetry : public QObject
{
    Q_OBJECT
private slots:
    // Malformed messages end the walk with ok() false; fields of any wire type are stepped over.
    void protoReader_data()
    {
        // The fields column counts what was read before the walk stopped, so a message broken late
        // still has a count above zero.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fields");
        QTest::addColumn<bool>("ok");
        // The message starts with 08 ac 02 (field 1, varint 300). protoReader() recognises this
        // row by those bytes, so keep that field first.
        const QByteArray all = varintField(1, 300) + fixed64Field(2, 1.5) + bytesField(3, "abc") +
                               fixed32Field(4, 2.5f);
        QTest::newRow("every wire type") << all << 4 << true;
        // No bytes at all is a valid message with no fields, not an error.
        QTest::newRow("empty") << QByteArray() << 0 << true;
        // left(6) cuts only the second field: its key and five of the eight value bytes remain.
        // The first field is whole and counts.
        QTest::newRow("cut fixed64")
            << (varintField(1, 1) + fixed64Field(2, 1).left(6)) << 1 << false;
        QTest::newRow("cut fixed32") << fixed32Field(4, 1).left(3) << 0 << false;
        // The length byte says six but only three bytes follow it.
        QTest::newRow("length past end") << bytesField(3, "abcdef").left(5) << 0 << false;
        // The length decodes to 0xFFFFFFFF with one byte left. Held in a signed 32-bit number it
        // would turn into -1 and slip under a plain upper limit.
        QTest::newRow("huge length") << QByteArray::fromHex("1affffffff0f00") << 0 << false;
        // 0x80 has its continuation bit set and nothing comes after it.
        QTest::newRow("cut varint") << QByteArray::fromHex("0880") << 0 << false;
        // Ten bytes of seven bits already cover 64 bits, so an eleventh cannot belong to a varint.
        QTest::newRow("eleven-byte varint")
            << QByteArray::fromHex("08ffffffffffffffffffff01") << 0 << false;
        // The key 00 means field number 0, which protobuf does not allow, even though the varint
        // after it is well formed.
        QTest::newRow("field zero") << QByteArray::fromHex("0001") << 0 << false;
        // 0x0b is field 1 with wire type 3, the old group start.
        QTest::newRow("group start") << QByteArray::fromHex("0b") << 0 << false;
        // 0x0f is field 1 with wire type 7, which has no meaning and so no known length to step
        // over.
        QTest::newRow("wire type 7")
            << (varintField(1, 1) + QByteArray::fromHex("0f")) << 1 << false;
    }
    void protoReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, fields);
        QFETCH(bool, ok);
        ProtoReader r(bytes);
        int n = 0;
        // next() returns false both at the end and at an error; ok() is what tells the two apart,
        // so it is checked after the loop.
        while (r.next())
            ++n;
        QCOMPARE(n, fields);
        QCOMPARE(r.ok(), ok);
        // Picks out the row with all wire types: the other rows that open with field 1 hold
        // another value or a broken one. A second reader is needed because the first already
        // stands at the end.
        if (bytes.startsWith(varintField(1, 300)) && ok) {
            ProtoReader again(bytes);
            QVERIFY(again.next());
            QCOMPARE(again.varint(), quint64(300));
            QVERIFY(again.next());
            QCOMPARE(again.fixed64AsDouble(), 1.5);
            QVERIFY(again.next());
            QCOMPARE(again.bytes(), QByteArray("abc"));
            QVERIFY(again.next());
            QCOMPARE(again.fixed32AsFloat(), 2.5f);
        }
    }

    void emulationPrevention_isRemoved_andSeiMessagesSplit()
    {
        // The second argument drops the one-byte unit header. A 03 after two zeros is removed and
        // the count of zeros starts again, so of the 00 00 03 03 near the end the first 03 goes
        // and the second stays.
        QCOMPARE(nalPayload(QByteArray::fromHex("0600000301000003038000"), 1),
                 QByteArray::fromHex("00000100000380") + QByteArray(1, '\0'));
        // Two messages (type 1 of 2 bytes, type 5 of 300 bytes with its 0xFF size run), the
        // trailing bits; then one whose size runs past the end.
        const QByteArray big(300, 'x');
        // A size is a run of 0xFF bytes plus a last smaller byte: ff 2d is 255 + 45 = 300.
        const QByteArray rbsp = QByteArray::fromHex("0102aaaa05ff2d") + big + char(0x80);
        QCOMPARE(seiPayloads(rbsp, 5), QVector<QByteArray>{big});
        QCOMPARE(seiPayloads(rbsp, 1), QVector<QByteArray>{QByteArray::fromHex("aaaa")});
        // The message claims 0x10 = 16 bytes where three are left, so it is dropped instead of
        // returned short.
        QVERIFY(seiPayloads(QByteArray::fromHex("0510aaaa80"), 5).isEmpty());
        // Here the 0xFF run reaches the end of the data and the size is never finished.
        QVERIFY(seiPayloads(QByteArray::fromHex("05ffffff"), 5).isEmpty());
    }

    // The message's own rules: defaults, fields unknown to the schema, wrong wire types, cuts
    // and the marker.
    void telemetryMessage_data()
    {
        // decoded is the return value and fix is the sample's valid flag. They differ, because a
        // message can be well formed and still hold no usable position.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<bool>("fix");
        QTest::addColumn<double>("kmh"); // NaN: unknown
        QTest::addColumn<int>("gear");
        // drive(0) moves at 20 m/s in gear 1, which gives the 72 km/h in the rows below.
        Telemetry t = drive(0);
        const QByteArray m = message(t);
        QTest::newRow("whole") << payload(m) << true << true << 72.0 << 1;
        QTest::newRow("one marker byte") << payload(m, 1) << true << true << 72.0 << 1;
        // Unknown field numbers stand on both sides of the real message, so skipping one must
        // leave the reader exactly at the next key.
        QTest::newRow("newer fields of every wire type")
            << payload(varintField(40, 7) + m + bytesField(41, "future") + fixed32Field(42, 1) +
                       fixed64Field(43, 2))
            << true << true << 72.0 << 1;
        // proto3 leaves out zeros: an empty message is a parked car at 0/0, no fix.
        QTest::newRow("empty message") << payload(QByteArray()) << true << false << 0.0 << 0;
        // Field 4 has the wrong wire type, so the speed is unknown (NaN) and not 5. Had the field
        // been absent it would be 0, the proto3 default. The gear in field 2 still reads.
        QTest::newRow("speed as a varint") << payload(varintField(4, 5) + varintField(2, 2) +
                                                      fixed64Field(11, 1) + fixed64Field(12, 2))
                                           << true << true << qQNaN() << 2;
        // A gear of the wrong type gives -1, unknown. The longitude is left out and counts as 0,
        // and 1/0 is still a fix: only both at zero means none.
        QTest::newRow("gear as fixed32")
            << payload(fixed32Field(2, 1) + fixed64Field(11, 1)) << true << true << 0.0 << -1;
        // A gear number outside the schema is passed on as it is. With no position fields the
        // place is 0/0, hence no fix.
        QTest::newRow("gear the schema lacks")
            << payload(varintField(2, 9)) << true << false << 0.0 << 9;
        // The fields before the cut are intact, yet the whole message is refused.
        QTest::newRow("cut message") << payload(m.left(m.size() - 3)) << false << false << 0.0 << 0;
        QTest::newRow("no marker") << m << false << false << 0.0 << 0;
        QTest::newRow("0x69 alone") << payload(m, 0) << false << false << 0.0 << 0;
        // Three 0x42 bytes are in place but 0x68 stands where 0x69 belongs, so the good message
        // behind them is not looked at.
        QTest::newRow("wrong marker")
            << (QByteArray(3, 0x42) + char(0x68) + m) << false << false << 0.0 << 0;
        QTest::newRow("marker only") << QByteArray(4, 0x42) << false << false << 0.0 << 0;
        // A latitude of 91 costs the fix but not the message; the car's other fields remain
        // usable.
        QTest::newRow("latitude out of range")
            << payload(fixed64Field(11, 91) + fixed64Field(12, 1)) << true << false << 0.0 << 0;
        // The reverse case: a NaN speed becomes unknown while the position stays valid.
        QTest::newRow("speed not a number")
            << payload(fixed32Field(4, std::nanf("")) + fixed64Field(11, 1) + fixed64Field(12, 1))
            << true << true << qQNaN() << 0;
    }
    void telemetryMessage()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, decoded);
        QFETCH(bool, fix);
        QFETCH(double, kmh);
        QFETCH(int, gear);
        TrackSample s;
        // The picture time belongs to the caller. It is set first so the check below can show that
        // decoding leaves it alone, whether it succeeds or not.
        s.time = 1.5;
        QCOMPARE(decodeTeslaTelemetry(payload, s), decoded);
        QCOMPARE(s.time, 1.5);
        if (!decoded) {
            QVERIFY(!s.hasCarState()); // untouched
            return;
        }
        QCOMPARE(s.valid, fix);
        // NaN never equals itself, so the unknown speed needs its own branch. The limit is 1e-4
        // because the speed travels as a 32-bit float.
        QVERIFY(std::isnan(kmh) ? std::isnan(s.speedKmh) : std::fabs(s.speedKmh - kmh) < 1e-4);
        QCOMPARE(int(s.gear()), gear);
        QVERIFY(s.hasCarState());
    }

    // Every picture's telemetry, field by field, at its picture time: H.264 and H.265, the
    // unit before the slice or (H.265) after it.
    void clip_readsEveryPicture_data()
    {
        QTest::addColumn<bool>("hevc");
        QTest::addColumn<bool>("suffix");
        // There are three rows and not four because H.264 has no SEI unit after the slice.
        QTest::newRow("h264") << false << false;
        QTest::newRow("h265 prefix") << true << false;
        QTest::newRow("h265 suffix") << true << true;
    }
    void clip_readsEveryPicture()
    {
        QFETCH(bool, hevc);
        QFETCH(bool, suffix);
        Clip clip;
        clip.hevc = hevc;
        clip.suffixSei = suffix;
        // Both flags go into the name as 0 or 1, so each row gets its own file and does not pick
        // up another row's clip.
        const QString path = makeOrSkip(clip, QString("tesla-%1-%2.mp4").arg(hevc).arg(suffix));
        QVERIFY(!path.isEmpty());
        bool claimed = false;
        const Track t = readFile(path, &claimed);
        QVERIFY(claimed);
        QCOMPARE(t.form, QString("tesla-sei"));
        QCOMPARE(t.samples.size(), clip.pictures);
        QVERIFY(t.hasSampleTimes());
        for (int n = 0; n < t.samples.size(); ++n) {
            // The clip runs at 36 pictures a second, so picture 9 has to be at 0.25 s.
            QVERIFY(std::fabs(t.samples[n].time - n / 36.0) < 1e-6);
            compareSample(t.samples[n], drive(n));
            // compareSample() cannot stop this loop, so the picture number is printed here to show
            // where the failure began.
            if (QTest::currentTestFailed())
                qWarning() << "picture" << n;
        }
        // The whole entry point finds it too, and the dispatch names it.
        Track whole;
        QVERIFY(readTrack(path, whole));
        QCOMPARE(whole.form, QString("tesla-sei"));
        QCOMPARE(whole.samples.size(), clip.pictures);
    }

    // The JSON export carries the car's fields beside the position; other forms' lines do not
    // change, and fields the car did not give are null.
    void jsonExport_carriesTheCarsFields()
    {
        const QString path = makeOrSkip(Clip(), "tesla-0-0.mp4");
        QVERIFY(!path.isEmpty());
        Track t = readFile(path);
        QVERIFY(t.samples.size() > 3);
        t.samples[2].setCarSwitch(Brake, -1);
        t.samples[2].setAutopilot(CarAutopilot(7));
        TrackSample other; // a form without the car's state
        other.valid = true;
        other.latitude = other.longitude = 1;
        // The plain sample goes last, so its line is found from the number of samples.
        t.samples << other;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(writeJsonLines({{path, t}}, out));
        // There is no header line: line n is sample n. The CSV test below is shifted by one.
        const QList<QByteArray> lines = out.data().split('\n');
        const QJsonObject first = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(first["lat"].toDouble(), drive(1).lat);
        // A 32-bit 20.1 m/s times 3.6 is about 72.3600014, so this equality holds only if the
        // export rounds.
        QCOMPARE(first["speed_kmh"].toDouble(), 72.36);
        QCOMPARE(first["gear"].toString(), QString("drive"));
        QCOMPARE(first["accelerator_pedal"].toDouble(), 0.25);
        QCOMPARE(first["brake"].toBool(), false);
        QCOMPARE(first["blinker_left"].toBool(), true);
        QCOMPARE(first["blinker_right"].toBool(), false);
        QCOMPARE(first["steering_deg"].toDouble(), -12.5);
        QCOMPARE(first["autopilot"].toString(), QString("autosteer"));
        const QJsonObject third = QJsonDocument::fromJson(lines[2]).object();
        // isNull() is false for a key that is missing, so this also proves that the key is
        // written, with null as its value.
        QVERIFY(third["brake"].isNull());
        // A number without a name is written as text, so the field keeps one JSON type.
        QCOMPARE(third["autopilot"].toString(), QString("7"));
        const QJsonObject plain = QJsonDocument::fromJson(lines[t.samples.size() - 1]).object();
        QVERIFY(!plain.contains("gear"));
        QVERIFY(!plain.contains("autopilot"));
    }

    // CSV gains the car's columns after the old ones, only in a document that has a track with
    // them; a recording without them keeps the header and rows scripts already read.
    void csvExport_appendsTheCarsColumnsWhereThereAreAny()
    {
        const QString path = makeOrSkip(Clip(), "tesla-0-0.mp4");
        QVERIFY(!path.isEmpty());
        Track tesla = readFile(path);
        QVERIFY(tesla.samples.size() > 3);
        tesla.samples[2].setCarSwitch(Brake, -1);
        tesla.samples[2].setGear(CarGear(9));
        Track plain;
        plain.form = "nmea-sidecar";
        TrackSample fix;
        fix.valid = true;
        fix.latitude = fix.longitude = 1;
        // The fix has a time but no clock, speed, course, altitude or acceleration, which gives
        // the empty fields in plainRow.
        fix.time = 2;
        plain.samples << fix;
        const QByteArray oldHeader =
            "file,form,t,utc,clock,lat,lon,valid,speed_kmh,course,alt,accel_x,accel_y,accel_z";
        const QByteArray plainRow = "plain.nmea,nmea-sidecar,2,,none,1,1,1,,,,,,";

        QBuffer alone;
        alone.open(QIODevice::WriteOnly);
        QVERIFY(writeCsv({{"plain.nmea", plain}}, alone));
        // The whole output is compared byte for byte, so even one extra comma at a line's end
        // would fail.
        QCOMPARE(alone.data(), oldHeader + '\n' + plainRow + '\n');

        QBuffer both;
        both.open(QIODevice::WriteOnly);
        // The columns are chosen for the document as a whole: one track with car fields widens the
        // rows of the other track too.
        QVERIFY(writeCsv({{"tesla.mp4", tesla}, {"plain.nmea", plain}}, both));
        QList<QByteArray> rows = both.data().split('\n');
        // The text ends in a newline, so split() leaves an empty last piece. It has to go before
        // the rows are counted and before rows.last() is used.
        QCOMPARE(rows.takeLast(), QByteArray()); // the last line's end
        QCOMPARE(rows.size(), 1 + tesla.samples.size() + 1);
        QCOMPARE(rows[0], oldHeader + ",gear,accelerator_pedal,brake,blinker_left,blinker_right,"
                                      "steering_deg,autopilot");
        // Fourteen old columns and seven new ones make 21 fields, so 20 commas, in the header and
        // in both tracks' rows.
        for (const QByteArray &row : rows)
            QCOMPARE(row.count(','), 20);
        // Row 0 is the header, so sample 1 is rows[2] and the changed sample 2 is rows[3].
        const QList<QByteArray> first = rows[2].split(',');
        QCOMPARE(first[5].toDouble(), drive(1).lat);
        QCOMPARE(first[8], QByteArray("72.36"));
        // These are the same values as in the JSON test, but switches are written as 1 and 0 here.
        QCOMPARE(first.mid(14),
                 (QList<QByteArray>{"drive", "0.25", "0", "1", "0", "-12.5", "autosteer"}));
        const QList<QByteArray> third = rows[3].split(',');
        QCOMPARE(third[14], QByteArray("9")); // a gear the schema lacks, as its number
        QCOMPARE(third[16], QByteArray());    // brake unknown
        // The plain row keeps its old text and gains seven empty fields at the end.
        QCOMPARE(rows.last(), plainRow + ",,,,,,,");
    }

    // Older firmware or a parked car: no telemetry, no track, no error; reading is cheap.
    void clipWithoutTelemetry_givesNoTrack()
    {
        Clip clip;
        clip.pictures = 300;
        // The empty payload for each picture leaves the clip without telemetry.
        clip.payloadOf = [](int) { return QByteArray(); };
        const QString path = makeOrSkip(clip, "tesla-none.mp4");
        QVERIFY(!path.isEmpty());
        FileByteSource source(path);
        Track t;
        QVERIFY(!readTeslaSei(source, t));
        QVERIFY(t.isEmpty());
        // The reader has to give up early. Without this limit it could scan a long recording to
        // its end only to find nothing.
        QVERIFY(source.bytesRead() < source.size() / 2);
        Track whole;
        QVERIFY(!readTrack(path, whole));
    }

    // Damaged units in a clip: a cut message, a wrong marker and a field of the wrong wire
    // type, each in its own pictures; the good pictures still read and nothing else is made up.
    void damagedUnits_areReadSafely()
    {
        Clip clip;
        clip.pictures = 40;
        // The damage repeats every four pictures: 0 is good, 1 is cut, 2 has a wrong marker and 3
        // has a speed of the wrong type. Of 40 pictures, kinds 0 and 3 still give samples, 20 in
        // all.
        clip.payloadOf = [](int n) {
            const QByteArray m = message(drive(n));
            switch (n % 4) {
            case 1:
                return payload(m.left(m.size() / 2));
            case 2:
                return QByteArray(3, 0x42) + char(0x68) + m;
            case 3:
                // 0x25 is the key of field 4 as fixed32 (4 × 8 + 5). The key and its four value
                // bytes are dropped, along with what stood before them, and a varint speed of 99
                // goes in front of the rest.
                return payload(varintField(4, 99) + m.mid(m.indexOf(char(0x25)) + 5));
            default:
                return payload(m);
            }
        };
        const QString path = makeOrSkip(clip, "tesla-damaged.mp4");
        QVERIFY(!path.isEmpty());
        const Track t = readFile(path);
        QCOMPARE(t.samples.size(), 20); // pictures 0, 3, 4, 7, ...
        for (const TrackSample &s : t.samples) {
            // The samples no longer count up with the pictures, so the picture number comes from
            // the time. It is rounded because n / 36 × 36 can fall just below n.
            const int n = int(std::lround(s.time * 36));
            QVERIFY(n % 4 == 0 || n % 4 == 3);
            QVERIFY(s.valid);
            // Matching the latitude to the picture number shows that a skipped unit does not shift
            // the later samples to wrong times.
            QCOMPARE(s.latitude, drive(n).lat);
            if (n % 4 == 3) {
                QVERIFY(std::isnan(s.speedKmh));
            } else {
                QVERIFY(std::fabs(s.speedKmh - drive(n).speedMps * 3.6) < 1e-4);
            }
        }
    }

    // Cut files and flipped bytes: never a crash, a hang or a sample outside the clip.
    void hostileFiles_areReadSafely()
    {
        const QString path = makeOrSkip(Clip(), "tesla-0-0.mp4");
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The damage is done to copies in memory, because the clip on disk is shared with other
        // tests.
        const QByteArray bytes = f.readAll();
        // The cuts run from an empty file and a lone eight-byte box header to a file missing its
        // last byte. No result is checked, as some cuts may still leave a readable track; the call
        // only has to return.
        for (int cut : {0, 8, 100, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            MemoryByteSource source(bytes.left(cut));
            Track t;
            readTeslaSei(source, t);
        }
        // A fixed seed makes the same damage on each run, so a failing round can be repeated.
        quint32 seed = 7;
        for (int round = 0; round < 200; ++round) {
            QByteArray b = bytes;
            for (int k = 0; k < 16; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // The value comes from the top byte, as the low bits of such a generator repeat
                // quickly. The unsigned modulo keeps the index inside the array.
                b[int(seed % quint32(b.size()))] = char(seed >> 24);
            }
            MemoryByteSource source(b);
            Track t;
            // Damage may or may not spoil the track, so both answers are fine. If the reader does
            // claim one, its size and times must still make sense.
            if (readTeslaSei(source, t)) {
                QVERIFY(t.samples.size() <= 36);
                for (const TrackSample &s : t.samples)
                    QVERIFY(s.hasTime());
            }
        }
    }
};

// The moc include after this line is needed because the Q_OBJECT class is declared in a .cpp file.
DASHCAM_TEST_MAIN(TestTeslaTelemetry)
#include "tst_teslatelemetry.moc"
