// The camera track entry point: every shipped camera sample through readTrack, the sidecar
// readers on good and hostile bytes, sidecar discovery beside a recording, and --export-track.
// test-timeout: 600
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"
#include "gps/NmeaText.h"
#include "gps/SidecarTracks.h"
#include "gps/TrackExport.h"
#include "media/ClipName.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

namespace {

// One row's expectation for a single fix. The sample table fills it by brace initialisation, so
// the member order matters: clock, latitude, longitude, speed. A NaN latitude marks a Fix that
// stands for "nothing to compare".
struct Fix
{
    QString clock; // ISO 8601 as the export writes it ("Z" for UTC), empty for no clock
    double lat, lon;
    double kmh; // NaN: the form has no speed in a known unit
};

// The sample's clock as the export writes it.
QString clockText(const TrackSample &s)
{
    if (!s.hasClock())
        return QString();
    // Both kinds of clock are formatted as UTC. A wall clock's digits therefore come out as they
    // were recorded, unshifted by the zone of the machine running the test, and the trailing "Z"
    // alone tells the two kinds apart.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC);
    return t.toString("yyyy-MM-ddTHH:mm:ss.zzz") + (s.clock == TrackClock::Utc ? "Z" : "");
}

// The way back from clockText. Without its "Z" the text parses as local time, and setTimeSpec then
// keeps the same digits and relabels them as UTC, so the result does not depend on the machine's
// zone.
qint64 isoMs(const QString &text)
{
    QString t = text;
    if (t.endsWith('Z'))
        t.chop(1);
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    d.setTimeSpec(Qt::UTC);
    return d.toMSecsSinceEpoch();
}

// Within the rounding of the sheet's figures: 5 decimals of a degree (half a unit, since some
// values sit on an exact half), 2 of a km/h, `clockTolerance` ms of time.
QString compareFix(const TrackSample &s, const Fix &f, qint64 clockTolerance)
{
    // The answer is an empty string on a match and the sample's own figures on a mismatch, so a
    // caller tests isEmpty() and can print the rest as the failure message.
    const QString got = QString("%1 %2,%3 %4 km/h")
                            .arg(clockText(s))
                            .arg(s.latitude, 0, 'f', 6)
                            .arg(s.longitude, 0, 'f', 6)
                            .arg(s.speedKmh, 0, 'f', 3);
    // The limit sits just above half of the fifth decimal: a table value of 50.00033 still accepts
    // 50.000335, with a little room for floating point error. A NaN on either side makes the
    // comparison false, so it can never pass as a match.
    bool ok = std::fabs(s.latitude - f.lat) <= 0.6e-5 && std::fabs(s.longitude - f.lon) <= 0.6e-5;
    if (std::isfinite(f.kmh))
        ok = ok && std::fabs(s.speedKmh - f.kmh) <= 0.01;
    // An empty clock is a demand, not a wildcard: the sample must have no clock at all. Otherwise
    // the kind must agree too, so a UTC clock fails against a text without "Z" even when the
    // digits are equal.
    if (f.clock.isEmpty())
        ok = ok && !s.hasClock();
    else
        ok = ok && s.hasClock() && (s.clock == TrackClock::Utc) == f.clock.endsWith('Z') &&
             std::llabs(s.clockMs - isoMs(f.clock)) <= clockTolerance;
    return ok ? QString() : got;
}

// Points into the track's own samples, so the result is good only while the track lives unchanged.
// It is null when no sample is valid; callers check the count before they dereference it.
const TrackSample *firstValid(const Track &t)
{
    for (const TrackSample &s : t.samples)
        if (s.valid)
            return &s;
    return nullptr;
}

const TrackSample *lastValid(const Track &t)
{
    // Walks backwards from the end. For an empty track the index starts at -1 and the loop body
    // never runs.
    for (int i = t.samples.size() - 1; i >= 0; --i)
        if (t.samples.at(i).valid)
            return &t.samples.at(i);
    return nullptr;
}

// Empty when the real samples are not on this machine. Tests that need them check for that and
// skip instead of failing.
QString cameras()
{
    const QString dir = fixtures::realdataDir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath("cameras");
}

// Runs one sidecar reader over bytes held in memory. A return value that contradicts the track is
// reported as a warning and the track is handed back regardless, so callers still have to compare
// the counts themselves.
Track readBytes(bool (*reader)(ByteSource &, Track &), const QByteArray &bytes)
{
    MemoryByteSource source(bytes);
    Track track;
    const bool found = reader(source, track);
    if (found != !track.isEmpty())
        qWarning("reader's answer disagrees with its track");
    return track;
}

QString binary()
{
    // DASHCAM_BINARY_DIR has to be defined by the build as a quoted string, since it is joined to
    // the name as adjacent literals.
    return QStringLiteral(DASHCAM_BINARY_DIR "/dashcam-player");
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A marker instead of an empty array: a file that is missing or cannot be opened then differs
    // from any expected content and shows up by name in the failure output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Runs the player with --export-track and waits for it. The program's own exit code comes back, or
// -1 if it did not start, crashed or took over two minutes, which keeps those cases apart from the
// codes 0, 1 and 2 the tests expect. Either output pointer may be null.
int runExport(const QStringList &arguments, QByteArray *out, QByteArray *err)
{
    QProcess p;
    p.start(binary(), QStringList{"--export-track"} + arguments);
    // On this return the QProcess destructor kills a child that is still running. The caller's
    // buffers are left as they were, so they may hold the output of an earlier run.
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Gives three samples, at 12:00:00, 12:00:01 and 12:00:03 UTC. The accelerometer line belongs to
// the second one, and the last has status V and no position. Tests below count on this: three
// samples and a summary make four JSON lines, a header and three samples four CSV lines.
const char kSyntheticNmea[] =
    "$GPRMC,120000.00,A,5000.00000,N,03000.00000,E,5.0,90.0,141123,,,A*6F\n"
    "$GPRMC,120001.00,A,5000.00500,N,03000.01000,E,5.5,91.0,141123,,,A*6E\n"
    "$GSENSOR,-50,-384,998\n"
    "$GPRMC,120003.00,V,,,,,,,141123,,,N*53\n";

} // namespace

// Lets a Fix travel through QTest::addColumn and QFETCH. The macro specialises a Qt template, so
// it has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Fix)

class TestCameraTracks : public QObject
{
    Q_OBJECT

private slots:
    // ---- every shipped camera sample -------------------------------------------------------

    void realSamples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("form");     // pattern the form id must match
        QTest::addColumn<int>("valid");        // valid fixes
        QTest::addColumn<int>("slotCount");    // samples incl. no-fix slotCount, -1: not checked
        QTest::addColumn<qint64>("tolerance"); // ms on the fix clock
        QTest::addColumn<Fix>("first");
        QTest::addColumn<Fix>("last");
        QTest::addColumn<Fix>("lastOther"); // the other reading of a disputed scale, if any

        const double nan = std::nan("");
        // Stands for "no expectation". Its NaN latitude is what realSamples looks at to decide
        // whether a second reading of the last fix exists.
        const Fix none{QString(), nan, nan, nan};
        // The default for `other` is spelled out because a default argument cannot use the local
        // `none` or `nan`. A tolerance of 0 asks for the exact millisecond.
        auto row = [&](const char *file, const char *form, int valid, int slotCount, Fix first,
                       Fix last,
                       Fix other = Fix{QString(), std::nan(""), std::nan(""), std::nan("")},
                       qint64 tol = 0) {
            QTest::newRow(file) << QString(file) << QString(form) << valid << slotCount << tol
                                << first << last << other;
        };
        // The pattern is searched for in the form id, not matched against the whole of it. The
        // lookahead keeps the transport stream form "novatek-ts" from passing as the MP4 one.
        row("novatek/2e-drive-730.mp4", "^novatek(?!-ts)", 3, -1,
            {"2021-10-13T15:37:57Z", 50, 30, 89.99},
            {"2021-10-13T15:37:59Z", 50.0002, 30.0002, 91.11});
        row("novatek/silverstone-a80.mp4", "^novatek(?!-ts)", 3, -1,
            {"2019-02-16T12:07:49Z", 50, 30, 4.48},
            {"2019-02-16T12:07:52Z", 50.0002, 30.0002, 5.09});
        row("novatek/synthetic-viofo.mp4", "^novatek(?!-ts)", 2, -1,
            {"2026-01-15T12:00:00Z", 50.12345, 30.65432, 55.56},
            {"2026-01-15T12:00:02Z", 50.125, 30.656, 60.75});
        // The coordinate scale is disputed: either reading of the last fix is accepted.
        row("70mai/NO20240702-094820-000029F.MP4", "novatek|70mai", 3, -1, {"", 50, 30, nan},
            {"", 50.001, 30.001, nan}, {"", 50.00167, 30.00167, nan});
        // Without a "Z" the row requires a clock that is not marked as UTC; the same digits
        // reported as UTC would fail.
        row("novatek-ts/20210318153933_000188.TS", "novatek-ts", 10, -1,
            {"2021-03-18T15:39:34", 50, 30, 0.02}, {"2021-03-18T15:39:43", 50.0009, 30.0009, 6.15});
        row("novatek-ts/synthetic-happy.TS", "novatek-ts", 6, -1,
            {"2021-03-18T15:39:34", 50, 30, 18.52},
            {"2021-03-18T15:39:39", 50.0005, 30.0005, 27.78});
        // Positive or negative zero makes no difference here, since the longitude is compared by
        // the size of the difference.
        row("blackvue/20260718_070333_NF.gps", "blackvue", 8, -1,
            {"2026-07-18T06:03:29Z", 52, -0.0, 88.90}, {"2026-07-18T06:03:36Z", 52, -0.0, 88.53});
        // From 04:16:46 to 04:16:56 there are eleven whole seconds but ten valid fixes, so the
        // track has a gap that must not be filled in.
        row("thinkware/REC_2026_06_01_21_16_47_F.MP4", "thinkware", 10, -1,
            {"2026-06-02T04:16:46Z", 50, 30, 26.12},
            {"2026-06-02T04:16:56Z", 50.0009, 30.0009, 36.54});
        row("70mai/x800-GPSData.txt", "70mai|v02", 47, -1, {"2026-04-26T21:44:07Z", 43, 77, 22.97},
            {"2026-04-26T21:45:21Z", 43, 77, 4.00});
        row("70mai/synthetic-happy-GPSData.txt", "70mai|v02", 5, -1,
            {"2023-11-15T06:13:20Z", 50, 30, 18.00},
            {"2023-11-15T06:13:24Z", 50.00004, 30.00008, 19.44});
        // GoPro's later samples are spread over the payload: their times to a few ms.
        row("gopro/hero5-trimmed.mp4", "gopro|gpmf", 36, -1,
            {"2017-04-17T17:31:03.000Z", 33.1265, -117.32735, 0.60},
            {"2017-04-17T17:31:04.930Z", 33.12651, -117.32737, 3.65}, none, 30);
        row("gopro/hero6-trimmed.mp4", "gopro|gpmf", 36, -1,
            {"2018-01-24T19:27:58.674Z", 33.126515, -117.32717, 4.40},
            {"2018-01-24T19:28:00.560Z", 33.12654, -117.32714, 5.66}, none, 30);
        row("garmin/synthetic-pndm.mp4", "garmin|pndm", 5, -1,
            {"2026-01-15T12:00:00Z", 50, 30, 40.23},
            {"2026-01-15T12:00:04Z", 50.0004, 30.0004, 72.42});
        // One fix for each second: 11:34:53 to 11:37:52 is 179 seconds apart, which is 180 counted
        // with both ends.
        row("ligogps/2026-08-03_11_34_53_f.mp4", "ligo", 180, -1,
            {"2026-08-03T11:34:53", 48.1, -2.1, 19.0},
            {"2026-08-03T11:37:52", 48.10018, -2.10018, 29.0});
        row("ligogps/synthetic-trailer-happy.mp4", "ligo", 6, -1,
            {"2026-08-03T11:34:53", 50.1, 30.1, 19.0},
            {"2026-08-03T11:34:58", 50.100005, 30.100005, 24.0});
        row("vueroid/20260315_100000_INF_F_N.mp4", "vueroid", 5, -1,
            {"2026-03-15T10:00:00", 50, 30, 27}, {"2026-03-15T10:00:02", 50.0004, 30.0004, 31});
        // From 11:34:11 to 11:37:11 is 181 seconds counted with both ends, the same as the number
        // of slots. Two of the slots hold no valid fix and must still be in the track.
        row("sstar-ssmd/INF20260520-143412-26-F.mp4", "sigmastar|sstar", 179, 181,
            {"2026-05-20T11:34:11Z", 45, 39, 0}, {"2026-05-20T11:37:11Z", 45, 39, 35});
        row("sstar-ssmd/INF20260315-203950-7-F.mp4", "sigmastar|sstar", 5, 6,
            {"2026-03-15T17:39:51Z", 50, 30, 20}, {"2026-03-15T17:39:55Z", 50.0004, 30.0004, 24});
        row("wolfbox/2026_03_15_173951_00_F.MP4", "wolfbox", 3, -1,
            {"2026-03-15T17:39:51Z", 50, 30, 37.04},
            {"2026-03-15T17:39:53Z", 50.00033, 30.00033, 40.74});
        row("navitel/sample.MOV", "gps0", 5, -1, {"2020-11-04T13:30:15Z", 50, 30, 13},
            {"2020-11-04T13:30:19Z", 50.0004, 30.0004, 13});
        row("mivue/FILE260625-144859.NMEA", "nmea", 7, -1, {"2026-06-25T04:48:58Z", -23, 150, 0},
            {"2026-06-25T04:49:04Z", -23, 150, 0.17});
        // Four fixes in five slots: the second without a fix stays as an invalid sample. The first
        // speed is 5 knots, 5 x 1.852 = 9.26 km/h.
        row("nmea/synthetic.NMEA", "nmea", 4, 5, {"2023-11-14T12:00:00Z", 50, 30, 9.26},
            {"2023-11-14T12:00:04Z", 50.00033, 30.00067, 12.96});
        // Degrees and minutes turned into degrees: 1 degree and 0.05 minutes is 1 + 0.05 / 60 =
        // 1.00083.
        row("escort/synthetic-happy.map", "escort", 5, -1, {"2025-01-01T12:00:00", 1.00083, 2, 100},
            {"2025-01-01T12:00:04", 1.00017, 2.00067, 102});
        // No GPS in these: nothing valid, and no form but their own may claim them.
        row("thinkware/REC_2026_06_01_21_16_47_R.MP4", "^$", 0, 0, none, none);
        // Fifty accelerometer samples without a position: the track has samples, yet its count of
        // valid fixes is 0.
        row("blackvue/20260718_070333_NF.3gf", "^$|3gf", 0, 50, none, none);
        // The empty alternative in the pattern allows no form at all, and -1 leaves the number of
        // samples open. What counts is that no valid fix comes out.
        row("ligogps/20260429_182640F.ts", "^$|ligo", 0, -1, none, none);
    }

    void realSamples()
    {
        QFETCH(QString, file);
        QFETCH(QString, form);
        QFETCH(int, valid);
        QFETCH(int, slotCount);
        QFETCH(qint64, tolerance);
        QFETCH(Fix, first);
        QFETCH(Fix, last);
        QFETCH(Fix, lastOther);
        if (cameras().isEmpty())
            QSKIP("the real camera samples are not here");
        const QString path = QDir(cameras()).filePath(file);
        // Once the samples folder exists, a missing file is a failure and not a skip, so a renamed
        // sample cannot drop out of the test unnoticed.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

        Track track;
        // The return value is left unchecked because some rows have no GPS. The form and the
        // counts below say what each row expects.
        readTrack(path, track);
        QVERIFY2(QRegularExpression(form).match(track.form).hasMatch(),
                 qPrintable("form " + track.form));
        QCOMPARE(track.validCount(), valid);
        if (slotCount >= 0)
            QCOMPARE(track.samples.size(), slotCount);
        // Has to come before firstValid and lastValid are dereferenced, as both return null for a
        // track without a valid fix.
        if (valid == 0)
            return;
        const QString a = compareFix(*firstValid(track), first, tolerance);
        QVERIFY2(a.isEmpty(), qPrintable("first fix " + a));
        const QString b = compareFix(*lastValid(track), last, tolerance);
        // The second reading is tried only where the row gives one. For 70mai that means the last
        // fix may be 50.001 or 50.00167 degrees north; anything else fails with the figures from
        // the first comparison.
        const bool otherReading = std::isfinite(lastOther.lat) &&
                                  compareFix(*lastValid(track), lastOther, tolerance).isEmpty();
        QVERIFY2(b.isEmpty() || otherReading, qPrintable("last fix " + b));
    }

    // ---- the two classic forms through the entry point --------------------------------------

    void classicForms_keepTheirSamples_withClocks()
    {
        Track subtitle, box;
        QVERIFY(readTrack(fixtures::standard(fixtures::Standard::Mp4Gps), subtitle));
        QCOMPARE(subtitle.form, QString("nmea-subtitle"));
        // The fixture file and this expectation come from the same generated drive, so the first
        // sample can be checked field by field. Its year has two digits, hence the 2000 added
        // below.
        const fixtures::GpsFix f = fixtures::drive(5).first();
        QCOMPARE(subtitle.samples.size(), 5);
        QCOMPARE(subtitle.samples.first().clock, TrackClock::Utc);
        QCOMPARE(subtitle.samples.first().clockMs,
                 clockFromFields(2000 + f.year, f.month, f.day, f.hour, f.minute, f.second));

        // The box as cameras write it: year, month, day, then the UTC time of day.
        const QString path = fixtures::tempPath("navitel-like.mov");
        // The explicit length of 8 is needed because the brand is followed by NUL bytes; without
        // it the array would end after "qt  ". The record's last arguments are the year 20, month
        // 11, day 4 and the time 13:30:15.
        fixtures::writeFile(path,
                            fixtures::box("ftyp", QByteArray("qt  \0\0\0\0", 8)) +
                                fixtures::box("gps0", fixtures::gps0Record(5000.0, 3000.0, 13, 20,
                                                                           11, 4, 13, 30, 15)));
        QVERIFY(readTrack(path, box));
        QVERIFY2(box.form.startsWith("gps0"), qPrintable(box.form));
        QCOMPARE(box.samples.size(), 1);
        QCOMPARE(box.samples.first().clockMs, clockFromFields(2020, 11, 4, 13, 30, 15));

        // And back to the classic record, date in NMEA order.
        const QVector<VcLocation> back = locationsFromTrack(box);
        // The classic record holds the day first and a two-digit year last: 4 November 2020 has
        // date1 = 4 and date3 = 20.
        QCOMPARE(back.first().date1, 4);
        QCOMPARE(back.first().date3, 20);
        QCOMPARE(back.first().hour, 13);
    }

    void readTrack_refusesFifo_andHonoursStop()
    {
        // Nothing ever opens the other end of this pipe, so a plain blocking open for reading
        // would wait forever and the test would hang rather than fail.
        const QString fifo = fixtures::tempPath("pipe.mp4");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        Track track;
        QVERIFY(!readTrack(fifo, track)); // returns at once instead of blocking in open()
        // The same again under a sidecar's extension, so the check covers a path that is itself a
        // sidecar and not just one that looks like a video.
        const QString sidecarFifo = fixtures::tempPath("pipe.nmea");
        QVERIFY(::mkfifo(QFile::encodeName(sidecarFifo).constData(), 0600) == 0);
        QVERIFY(!readTrack(sidecarFifo, track));

        // The flag is set before the call. The file is one that
        // classicForms_keepTheirSamples_withClocks reads successfully, so an empty result here
        // comes from the stop and not from the content.
        std::atomic<bool> stop{true};
        QVERIFY(!readTrack(fixtures::standard(fixtures::Standard::Mp4Gps), track, &stop));
        QVERIFY(track.isEmpty());
    }

    // ---- sidecars beside a recording ---------------------------------------------------------

    void sidecarsBeside_areFound_andPlaced()
    {
        QDir dir(fixtures::tempPath("card"));
        QVERIFY(dir.mkpath("Normal/Front"));
        // The "recordings" hold plain text, so a track read through them can come only from the
        // sidecar beside them.
        const QByteArray notMedia = "not a recording";
        // MiVue: same base name, any case of the extension; UTC fixes placed against the
        // name's wall clock (UTC+10): the first fix is a second before the named second.
        fixtures::writeFile(dir.filePath("FILE231114-220001.MP4"), notMedia);
        // The lower-case name is deliberate: the recording is FILE231114-220001.MP4, and on a
        // case-sensitive file system an exact lookup would miss it.
        fixtures::writeFile(dir.filePath("file231114-220001.nmea"), kSyntheticNmea);
        // BlackVue: one .gps for both channels; stamps are the recording's own clock.
        fixtures::writeFile(dir.filePath("20231114_120001_NF.mp4"), notMedia);
        // The stamp in brackets is in milliseconds, and 1699963201500 is 12:00:01.500 in the clock
        // of the file name. The sentences say 11:00:00, an hour off, so the half second expected
        // below comes from the stamp. The sidecar's name lacks the channel letter F.
        fixtures::writeFile(
            dir.filePath("20231114_120001_N.gps"),
            "[1699963201500]$GPRMC,110000.00,A,5000.0,N,03000.0,E,5,90,141123,,,A\n"
            "[1699963202500]$GPRMC,110001.00,A,5000.1,N,03000.1,E,5,90,141123,,,A\n");
        // 70mai: one log at the card root for every video; only this video's lines.
        fixtures::writeFile(dir.filePath("Normal/Front/NO20231115-061319-000001F.MP4"), notMedia);
        // The first two rows name the recording under test, the third names another one and the
        // fourth has 0 where the name would be. Only the first two may end up in the track.
        fixtures::writeFile(
            dir.filePath("GPSData000001.txt"),
            "$V02\n"
            "1700000000,A,50.000000,30.000000,9000,500,0,100,0,NO20231115-061319-000001F.MP4,0,0,"
            "0\n"
            "1700000001,A,50.000010,30.000020,9100,510,1,99,0,NO20231115-061319-000001F.MP4,0,0,0\n"
            "1700000002,A,51.000000,31.000000,9100,510,1,99,0,NO20231115-061419-000002F.MP4,0,0,0\n"
            "1700000003,A,51.000010,31.000010,9100,510,1,99,0,0,0,0,0\n");

        Track mivue, blackvue, seventy;
        QVERIFY(readTrack(dir.filePath("FILE231114-220001.MP4"), mivue));
        QCOMPARE(mivue.form, QString("nmea-sidecar"));
        QCOMPARE(mivue.samples.size(), 3);
        // A fix from before the recording starts is kept with a negative time. 12:00:00 UTC is
        // 22:00:00 at UTC+10, one second before the 22:00:01 in the name.
        QCOMPARE(mivue.samples.at(0).time, -1.0);
        // The sample with status V has no position but is still placed by its clock: 12:00:03 UTC
        // is two seconds after the start.
        QCOMPARE(mivue.samples.at(2).time, 2.0);
        QVERIFY(mivue.samples.at(1).hasAccel); // the GSENSOR line after its RMC

        QVERIFY(readTrack(dir.filePath("20231114_120001_NF.mp4"), blackvue));
        QCOMPARE(blackvue.validCount(), 2);
        QCOMPARE(blackvue.samples.at(0).time, 0.5);
        QCOMPARE(blackvue.samples.at(1).time, 1.5);

        QVERIFY(readTrack(dir.filePath("Normal/Front/NO20231115-061319-000001F.MP4"), seventy));
        // Two of the four rows: neither the other video's row nor the one without a video name is
        // taken over.
        QCOMPARE(seventy.samples.size(), 2);
        QCOMPARE(seventy.samples.at(0).time, 1.0); // 06:13:20 UTC, name 06:13:19 on UTC+0
        QCOMPARE(seventy.samples.at(1).latitude, 50.00001);
        // The log at the card root is found for this recording as well, but none of its rows names
        // it, so there is no track. A log that belongs to other videos must not be shown here.
        fixtures::writeFile(dir.filePath("Normal/Front/NO20231115-061519-000003F.MP4"), notMedia);
        QVERIFY(!readTrack(dir.filePath("Normal/Front/NO20231115-061519-000003F.MP4"), seventy));
    }

    // ---- sidecar readers on their own --------------------------------------------------------

    void sidecarReaders_data()
    {
        using Reader = bool (*)(ByteSource &, Track &);
        // The function pointer travels through the data table as an integer, because its type is
        // not registered as a metatype. sidecarReaders casts it back, and both places must use the
        // same signature or the call is undefined.
        QTest::addColumn<quintptr>("reader");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("valid");
        auto row = [](const char *name, Reader r, const QByteArray &b, int samples, int valid) {
            QTest::newRow(name) << quintptr(r) << b << samples << valid;
        };
        // Has no checksum at its end, so the rows built from it also require the readers to accept
        // a sentence without one.
        const QByteArray rmc = "$GPRMC,120000.00,A,5000.0,N,03000.0,E,5,90,141123,,,A\n";
        // Three sentences, one sample: the second repeats 12:00:00 and the third goes back to
        // 11:59:59. Times in a track must rise.
        row("nmea: repeat and step back dropped", readNmeaSidecar,
            rmc + rmc + "$GPRMC,115959.00,A,5000.0,N,03000.0,E,5,90,141123,,,A\n", 1, 1);
        // The NUL is added as a character, since a literal with a NUL inside would be cut off
        // there when converted to a QByteArray.
        row("nmea: NUL-separated, no line ends", readNmeaSidecar,
            QByteArray("$GPRMC,120000,A,5000.0,N,03000.0,E,5,90,141123") + '\0' +
                "$GPRMC,120001,A,5000.1,N,03000.1,E,5,90,141123",
            2, 2);
        row("nmea: time out of range", readNmeaSidecar,
            "$GPRMC,999999999999999999999,A,5000.0,N,03000.0,E,5,90,141123\n", 0, 0);
        // Number parsers may well accept "nan" and "inf" as text. The sentence still has a good
        // time, so it stays as a sample, but the position must not count as a fix.
        row("nmea: NaN and inf", readNmeaSidecar, "$GPRMC,120000,A,nan,N,inf,E,nan,90,141123\n", 1,
            0);
        row("nmea: binary", readNmeaSidecar, QByteArray(3000, '\xff'), 0, 0);
        // Each record is ten bytes long. The third one is the end marker, so neither it nor the
        // record after it is counted. These logs hold no positions, hence 0 valid in every such
        // row.
        row("3gf: end marker", readBlackVue3gfSidecar,
            QByteArray::fromHex("00000000007500ef0003"
                                "0000006e007600ee0004"
                                "ffffffff000000000000"
                                "00000100000000000000"),
            2, 0);
        // Sixteen bytes are one whole record and six bytes of the next. The incomplete one is left
        // out and the first is kept.
        row("3gf: truncated record", readBlackVue3gfSidecar,
            QByteArray::fromHex("00000000007500ef0003"
                                "0000006e0076"),
            1, 0);
        row("3gf: times go back", readBlackVue3gfSidecar,
            QByteArray::fromHex("00000064007500ef0003"
                                "00000010007600ee0004"),
            1, 0);
        // Camera files may be allocated in full before they are written. The 100000 zero bytes
        // would be 10000 records by length alone and must give no sample.
        row("3gf: zero-filled, as preallocated", readBlackVue3gfSidecar, QByteArray(100000, '\0'),
            0, 0);
        // The record at the front also begins with four zero bytes and still counts, so a zero at
        // the start of a record is not enough to call it unused.
        row("3gf: zeros after the records", readBlackVue3gfSidecar,
            QByteArray::fromHex("00000000007500ef0003") + QByteArray(100000, '\0'), 1, 0);
        row("3gf: starts far into a recording", readBlackVue3gfSidecar,
            QByteArray::fromHex("7fffffff007500ef0003"), 0, 0);
        // Logs have been seen without their "$V02" line: a row of the layout tells the form,
        // a line of other comma-separated text does not.
        row("v02: a row's layout without the header", read70maiCsv,
            "1700000000,A,50.0,30.0,9000,500,0,100,0,0,0,0,0\n", 1, 1);
        // The data row has ten fields where the one in the row above has thirteen, so the text is
        // not recognised although its first values look right.
        row("v02: neither header nor layout", read70maiCsv,
            "time,status,lat,lon,a,b,c,d,e,f\n1700000000,A,50.0,30.0,9000,500,0,100,0,0\n", 0, 0);
        // Three samples remain of six rows: the good fix, the V row and the one at 95 degrees. The
        // last two are kept as invalid. The second row repeats the first one's time, and the short
        // and the garbage line are dropped.
        row("v02: twins, no fix, short and garbage lines", read70maiCsv,
            "$V02\n1700000000,A,50.0,30.0,9000,500,0,100,0,0,0,0,0\n"
            "1700000000,A,50.0,30.0,9000,500,9,100,0,0,0,0,0\n"
            "1700000001,V,0,0,0,0,0,0,0,0,0,0,0\n1700000002,A,50\nx,y,z,1,2,3,4,5,6,7\n"
            "1700000003,A,95.0,30.0,9000,500,0,100,0,0,0,0,0\n",
            3, 1);
        // The point at 0, 0 is kept as a sample but not as a valid fix.
        row("gpx: happy", readGpxSidecar,
            "<?xml version=\"1.0\"?><gpx><trk><trkseg>"
            "<trkpt lat=\"50.1\" lon=\"30.2\"><ele>12</ele><time>2024-05-01T12:03:04Z</time>"
            "<extensions><speed>2</speed><course>90</course></extensions></trkpt>"
            "<trkpt lat=\"0\" lon=\"0\"><time>2024-05-01T12:03:05Z</time></trkpt>"
            "</trkseg></trk></gpx>",
            2, 1);
        row("gpx: NMEA under a .gpx name", readGpxSidecar, rmc, 0, 0);
        // The point itself is well formed, so 0 samples shows that the document as a whole is
        // refused once the entity is involved, not just the name inside the point.
        row("gpx: entity expansion refused", readGpxSidecar,
            "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">"
            "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
            "<gpx><trk><trkseg><trkpt lat=\"1\" "
            "lon=\"1\"><name>&b;</name></trkpt></trkseg></trk></gpx>",
            0, 0);
        // A trkpt element is not enough: outside a gpx document it must be ignored.
        row("gpx: other XML", readGpxSidecar, "<kml><trkpt lat=\"1\" lon=\"1\"/></kml>", 0, 0);
        // The first point was closed before the text breaks off and is kept; the second, cut in
        // the middle of an attribute, is lost.
        row("gpx: cut short keeps what came before", readGpxSidecar,
            "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"></trkpt><trkpt lat=\"2\" lo", 1, 1);
        // The point sits below 100000 open elements. The reader has to give up before it gets
        // there, without exhausting the stack or memory.
        row("gpx: nested too deep", readGpxSidecar,
            "<gpx>" + QByteArray("<a>").repeated(100000) + "<trkpt lat=\"1\" lon=\"1\"/>", 0, 0);
        // The first two records share a line and are divided by the semicolon alone, so splitting
        // at line ends would miss one. The third uses longer number forms and a west longitude.
        // The V record is the one that is not valid.
        row("map: compact lines and the altitude relative", readEscortMap,
            "A,010125,120000,0100.0500,N,00200.0000,E,100.00,0.10,-0.10,1.50;"
            "V,010125,120001,0000.0000,N,00000.0000,E,0.00,0,0,1;\n"
            "A,020125,201555.000,3356.8925,N,08420.2071,W,000.0,331.0M,+01.84,-09.80,-00.61;\n",
            3, 2);
        // 0160.0000 would be 1 degree and 60 minutes, which no proper coordinate has. The record
        // stays as a sample without a valid fix.
        row("map: minutes of 60 and more", readEscortMap,
            "A,010125,120000,0160.0000,N,00200.0000,E,100.00,0.10,-0.10,1.50;\n", 1, 0);
        row("map: text that is not the form", readEscortMap, "hello\nworld\n1,2,3\nfour\n", 0, 0);
    }

    void sidecarReaders()
    {
        QFETCH(quintptr, reader);
        QFETCH(QByteArray, bytes);
        QFETCH(int, samples);
        QFETCH(int, valid);
        // The cast must name exactly the signature that was stored by sidecarReaders_data.
        const Track t = readBytes(reinterpret_cast<bool (*)(ByteSource &, Track &)>(reader), bytes);
        QCOMPARE(t.samples.size(), samples);
        QCOMPARE(t.validCount(), valid);
        // A track with samples has to say which form it came from, since the export prints it.
        // Nothing is asked of the form when there are no samples.
        if (samples)
            QVERIFY(!t.form.isEmpty());
    }

    // One line of commas between good lines: passed over, at a cost near the file's own size.
    void sidecarReaders_oneHugeLine_costsLittleMemory()
    {
        using Reader = bool (*)(ByteSource &, Track &);
        // A line of 16 MB. Split at its commas it would become over 16 million fields, each
        // costing many bytes of bookkeeping.
        const QByteArray commas(16 << 20, ',');
        const QByteArray rmc1 = "$GPRMC,120000.00,A,5000.0,N,03000.0,E,5,90,141123,,,A\n";
        const QByteArray rmc2 = "$GPRMC,120001.00,A,5000.1,N,03000.1,E,5,90,141123,,,A\n";
        const QByteArray map1 =
            "A,010125,120000,0100.0500,N,00200.0000,E,100.00,0.10,-0.10,1.50;\n";
        const QByteArray map2 =
            "A,010125,120001,0100.0600,N,00200.0000,E,100.00,0.10,-0.10,1.50;\n";
        // Each reader gets a good record, the line of commas and a second good record. The 70mai
        // case needs its "$V02" header in front; the others have none.
        const struct
        {
            Reader read;
            QByteArray head, first, second;
        } cases[] = {
            {readNmeaSidecar, "", rmc1, rmc2},
            {readBlackVueGpsSidecar, "", "[1000]" + rmc1, "[2000]" + rmc2},
            {read70maiCsv, "$V02\n", "1700000000,A,50.0,30.0,9000,500,0,100,0,0,0,0,0\n",
             "1700000001,A,50.1,30.0,9000,500,0,100,0,0,0,0,0\n"},
            {readEscortMap, "", map1, map2},
        };
        // All inputs are built before the first measurement, so that their own size is already
        // part of the baseline and not charged to the readers.
        QVector<QByteArray> inputs;
        for (const auto &c : cases)
            inputs << c.head + c.first + commas + "\n" + c.second;
        struct rusage before = {};
        getrusage(RUSAGE_SELF, &before);
        // Two valid fixes mean that the reader passed over the huge line and carried on behind it,
        // instead of stopping there.
        for (int i = 0; i < inputs.size(); ++i)
            QCOMPARE(readBytes(cases[i].read, inputs[i]).validCount(), 2);
        // ru_maxrss is the highest value the process has reached and never goes down. The
        // difference therefore shows the worst of the four readers, even if it has freed its
        // memory by now.
        struct rusage after = {};
        getrusage(RUSAGE_SELF, &after);
        // The readers share the input's bytes; a split of the line took many times its size.
        QVERIFY2(
            after.ru_maxrss - before.ru_maxrss < 32 * 1024,
            qPrintable(
                QString("peak grew by %1 MB").arg((after.ru_maxrss - before.ru_maxrss) / 1024)));
    }

    void sidecarReaders_readNoMoreThanTheirBound()
    {
        // A huge text without a single line end is read only up to the sidecar bound.
        class Endless : public ByteSource
        {
        public:
            // One tebibyte. A reader that trusted this size for its allocation or read to the end
            // would not get through.
            qint64 size() const override { return qint64(1) << 40; }

        protected:
            // Produces as many bytes as it is asked for, so nothing but the reader's own limit
            // ends the reading.
            QByteArray readAt(qint64, qint64 length) override { return QByteArray(length, 'A'); }
        } endless;
        Track t;
        QVERIFY(!readNmeaSidecar(endless, t));
        // Equality, not "at most": the reader uses its whole allowance before it gives up, and
        // bytes beyond it are never requested.
        QCOMPARE(endless.bytesRead(), kMaxSidecarBytes);
    }

    void clipStart_fromCameraNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::newRow("blackvue") << "20260718_070333_NF"
                                  << "2026-07-18T07:03:33";
        QTest::newRow("70mai") << "NO20260427-024354-000037F"
                               << "2026-04-27T02:43:54";
        QTest::newRow("mivue") << "FILE260625-144859"
                               << "2026-06-25T14:48:59";
        QTest::newRow("thinkware") << "REC_2026_06_01_21_16_47_F"
                                   << "2026-06-01T21:16:47";
        QTest::newRow("ligogps") << "2026-08-03_11_34_53_f"
                                 << "2026-08-03T11:34:53";
        QTest::newRow("novatek-ts") << "20210318153933_000188"
                                    << "2021-03-18T15:39:33";
        QTest::newRow("no date") << "synthetic-happy"
                                 << "";
        // The digits have the right layout, but month 13, day 99 and hour 25 do not exist. The
        // name must then count as one without a date instead of rolling over to a later day.
        QTest::newRow("impossible date") << "20261399_250000"
                                         << "";
    }

    void clipStart_fromCameraNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        const qint64 ms = parseClipName(name).start;
        // The start is the name's wall clock held as if it were UTC, so formatting it as UTC gives
        // back the digits of the name on any machine. No clock becomes an empty text, as the table
        // has it.
        QCOMPARE(ms == TrackSample::kNoClock
                     ? QString()
                     : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-ddTHH:mm:ss"),
                 start);
    }

    // ---- writers and the command line --------------------------------------------------------

    void jsonAndCsv_writeEveryField()
    {
        Track t;
        t.form = "test-form";
        TrackSample a;
        a.valid = true;
        a.latitude = 50.1234567;
        a.longitude = -0.5;
        a.speedKmh = 12.5;
        a.course = 90;
        a.altitude = 100.25;
        a.time = 1.5;
        // The quarter second checks that fractions survive: 4.25 s has to be written as 04.250.
        a.clockMs = clockFromFields(2024, 5, 1, 12, 3, 4.25);
        a.clock = TrackClock::Local;
        a.hasAccel = true;
        a.accelX = 0.25;
        TrackSample b; // nothing known
        t.samples << a << b;
        QBuffer json, csv;
        json.open(QIODevice::WriteOnly);
        csv.open(QIODevice::WriteOnly);
        // The comma and the quotes in the file name are there for the escaping: JSON and CSV each
        // need a different one.
        QVERIFY(writeJsonLines({{"a,\"b\".mp4", t}}, json));
        QVERIFY(writeCsv({{"a,\"b\".mp4", t}}, csv));

        const QList<QByteArray> lines = json.data().split('\n');
        QCOMPARE(lines.size(), 4); // two samples, the summary, the final line end
        const QJsonObject s0 = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(s0["t"].toDouble(), 1.5);
        QCOMPARE(s0["utc"].toString(), QString("2024-05-01T12:03:04.250")); // wall clock: no zone
        QCOMPARE(s0["clock"].toString(), QString("local"));
        QCOMPARE(s0["lat"].toDouble(), 50.1234567);
        QCOMPARE(s0["valid"].toBool(), true);
        QCOMPARE(s0["accel"].toArray().at(0).toDouble(), 0.25);
        const QJsonObject s1 = QJsonDocument::fromJson(lines[1]).object();
        // isNull() is false for a key that is absent, so this asks for each key to be present with
        // the value null. Unknown values must not show up as 0 or be left out.
        for (const char *k : {"t", "utc", "lat", "lon", "speed_kmh", "course", "alt", "accel"})
            QVERIFY2(s1[k].isNull(), k);
        QCOMPARE(s1["clock"].toString(), QString("none"));
        const QJsonObject sum = QJsonDocument::fromJson(lines[2]).object();
        QCOMPARE(sum["file"].toString(), QString("a,\"b\".mp4"));
        QCOMPARE(sum["form"].toString(), QString("test-form"));
        QCOMPARE(sum["samples"].toInt(), 2);
        QCOMPARE(sum["valid_fixes"].toInt(), 1);

        const QList<QByteArray> rows = csv.data().split('\n');
        QVERIFY(rows[0].startsWith("file,form,t,utc,clock,lat,lon,valid,speed_kmh"));
        // The name is put in quotes and its own quotes are doubled. accelY and accelZ were not
        // set, but hasAccel covers all three axes, so they are written as 0.
        QCOMPARE(rows[1], QByteArray("\"a,\"\"b\"\".mp4\",test-form,1.5,2024-05-01T12:03:04.250,"
                                     "local,50.1234567,-0.5,1,12.5,90,100.25,0.25,0,0"));
        // Still fourteen fields like the row above, with the unknown ones empty, so the columns
        // stay aligned. The validity is written as 0, not left empty.
        QCOMPARE(rows[2], QByteArray("\"a,\"\"b\"\".mp4\",test-form,,,none,,,0,,,,,,"));
    }

    void exportTrack_commandLine()
    {
        const QString nmea = fixtures::tempPath("drive.nmea");
        const QString empty = fixtures::tempPath("nothing.mp4");
        fixtures::writeFile(nmea, kSyntheticNmea);
        fixtures::writeFile(empty, "no track here");
        QByteArray out, err;

        // One of the two files has a track, and that is enough for exit code 0. The other is
        // reported on standard error and adds no line to the output, so the four lines all belong
        // to drive.nmea.
        QCOMPARE(runExport({"json", nmea, empty}, &out, &err), 0);
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object()["form"].toString(),
                 QString("nmea-sidecar"));
        QVERIFY2(err.contains("no GPS track found in " + empty.toUtf8()), err.constData());
        QVERIFY(!err.contains("Input #")); // no FFmpeg stream listing

        // With no track in any input the code is 1, and standard output stays empty rather than
        // holding a summary of nothing.
        QCOMPARE(runExport({"json", empty}, &out, &err), 1);
        QVERIFY(out.isEmpty());

        const QString csv = fixtures::tempPath("out.csv");
        // With -o the export goes to the file, and standard output must stay empty.
        QCOMPARE(runExport({"csv", "-o", csv, nmea}, &out, nullptr), 0);
        QVERIFY(out.isEmpty());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count('\n'), 4); // header and three samples

        // Three usage errors, each with code 2: an unknown format, no input file, and -o without a
        // name after it.
        QCOMPARE(runExport({"yaml", nmea}, nullptr, &err), 2);
        QCOMPARE(runExport({"json"}, nullptr, &err), 2);
        QCOMPARE(runExport({"json", "-o"}, nullptr, &err), 2);
    }

    void exportTrack_outputThatIsAnInput_isRefused_data()
    {
        QTest::addColumn<QString>("output");
        QTest::newRow("the same path") << "in.nmea";
        // Resolves only because the test creates the folder "sub"; comparing the paths as text
        // would not see that both are one file.
        QTest::newRow("another spelling") << "./sub/../in.nmea";
        QTest::newRow("a symbolic link to it") << "link.nmea";
        // A hard link has a path of its own that leads to no other, so this case needs the
        // identity of the file itself and not a cleaned-up path.
        QTest::newRow("a hard link to it") << "hard.nmea";
    }
    void exportTrack_outputThatIsAnInput_isRefused()
    {
        QFETCH(QString, output);
        QTemporaryDir dir;
        const QString input = dir.filePath("in.nmea");
        fixtures::writeFile(input, kSyntheticNmea);
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        // QFile::link makes a symbolic link here, the ::link call below a hard one.
        QVERIFY(QFile::link(input, dir.filePath("link.nmea")));
        QCOMPARE(::link(QFile::encodeName(input).constData(),
                        QFile::encodeName(dir.filePath("hard.nmea")).constData()),
                 0);
        QByteArray err;
        QCOMPARE(runExport({"json", "-o", dir.filePath(output), input}, nullptr, &err), 2);
        QVERIFY2(err.contains("is the input"), err.constData());
        // The refusal has to come before the output is opened for writing, as opening could
        // already have emptied the recording.
        QCOMPARE(contentsOf(input), QByteArray(kSyntheticNmea));
        // Standard output appended to the recording is the recording too.
        QProcess p;
        // Append matters: the default mode would make QProcess truncate the recording before the
        // program even starts.
        p.setStandardOutputFile(input, QIODevice::Append);
        p.start(binary(), {"--export-track", "json", input});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(contentsOf(input), QByteArray(kSyntheticNmea));
    }

    void exportTrack_deviceOutput_isWrittenAsADevice()
    {
        const QString nmea = fixtures::tempPath("device.nmea");
        fixtures::writeFile(nmea, kSyntheticNmea);
        const QString null = fixtures::deviceNode("null");
        QByteArray out;
        QCOMPARE(runExport({"json", "-o", null, nmea}, &out, nullptr), 0);
        struct stat info = {};
        // The path must still be a character device afterwards. An export that writes a temporary
        // file and renames it over the target would leave an ordinary file in its place.
        QVERIFY(::stat(QFile::encodeName(null).constData(), &info) == 0 && S_ISCHR(info.st_mode));
        // In the child this name leads to its own standard output, which is the pipe read here, so
        // the lines must arrive just as they do without -o.
        QCOMPARE(runExport({"json", "-o", "/dev/stdout", nmea}, &out, nullptr), 0);
        QCOMPARE(out.trimmed().split('\n').size(), 4);
    }

    // A full disk, shown by a file size limit (as root no folder is read-only) and by /dev/full.
    void exportTrack_failedWrite_isAnErrorAndKeepsTheOldFile()
    {
        const QString nmea = fixtures::tempPath("full.nmea");
        fixtures::writeFile(nmea, kSyntheticNmea);
        const QString old = fixtures::tempPath("old.gpx");
        fixtures::writeFile(old, "the previous export");
        QProcess limited;
        // A limit of 0 makes any write that would grow a regular file fail. The signal sent in
        // that case would normally kill the process; ignored signals stay ignored across exec, so
        // the program sees a failed write instead. The argument after the script becomes $0, here
        // the player, and the rest become "$@".
        limited.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", binary(),
                                  "--export-track", "gpx", "-o", old, nmea});
        QVERIFY(limited.waitForFinished(60000));
        QCOMPARE(limited.exitStatus(), QProcess::NormalExit);
        QCOMPARE(limited.exitCode(), 2);
        // The old export must survive byte for byte, which rules out truncating the target before
        // the new content is complete.
        QCOMPARE(contentsOf(old), QByteArray("the previous export"));
        // No temporary file may remain after the failure. The names begin with a dot, so QDir
        // lists them only with the Hidden flag.
        QCOMPARE(QDir(fixtures::tempDir()).entryList({".old.gpx*"}, QDir::Hidden | QDir::Files),
                 QStringList());

        QByteArray err;
        const QString full = fixtures::deviceNode("full");
        QCOMPARE(runExport({"json", "-o", full, nmea}, nullptr, &err), 2);
        QProcess toFull;
        // The same failure through standard output. Small output can sit in a buffer until the
        // end, so the program has to notice an error that appears only when the buffer is flushed.
        toFull.setStandardOutputFile(full);
        toFull.start(binary(), {"--export-track", "json", nmea});
        QVERIFY(toFull.waitForFinished(60000));
        QCOMPARE(toFull.exitCode(), 2);
    }

    void exportTrack_noValidFix_isNoTrack()
    {
        const QString zeros = fixtures::tempPath("20260718_070333_NF.3gf");
        // One megabyte of zeros under a BlackVue accelerometer name, which must not turn into
        // about a hundred thousand samples.
        fixtures::writeFile(zeros, QByteArray(1 << 20, '\0'));
        // A gps0 box claiming nearly 4 GB, the file's rest zeros.
        const QString claim = fixtures::tempPath("claim.mp4");
        fixtures::writeFile(claim, QByteArray::fromHex("00000010667479706973")
                                       .append(QByteArray(6, '\0'))
                                       .append(QByteArray::fromHex("fffffff067707330"))
                                       .append(QByteArray(512 << 10, '\0')));
        for (const QString &file : {zeros, claim}) {
            QByteArray out, err;
            // Code 1 and the plain message: to the user both files simply have no track, however
            // large the size they claim.
            QCOMPARE(runExport({"json", file}, &out, &err), 1);
            QVERIFY(out.isEmpty());
            QVERIFY2(err.contains("no GPS track found in " + file.toUtf8()), err.constData());
        }
    }

    void exportTrack_namesWhatAPathIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("said");
        // The file is deliberately not created, unlike the folder and the pipe, which the test
        // sets up for every row.
        QTest::newRow("missing") << "missing.mp4" << QByteArray("no such file");
        QTest::newRow("folder") << "folder.mp4" << QByteArray("a folder");
        QTest::newRow("FIFO") << "pipe.mp4" << QByteArray("a named pipe");
    }
    void exportTrack_namesWhatAPathIs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, said);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder.mp4"));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.mp4")).constData(), 0600), 0);
        QByteArray err;
        QCOMPARE(runExport({"json", dir.filePath(name)}, nullptr, &err), 1);
        // "No GPS track" would be misleading for a path that was never read, so the message must
        // name the actual reason and not add the general one. For the pipe, getting an answer at
        // all also shows that the program did not block on opening it.
        QVERIFY2(err.contains(said) && !err.contains("no GPS track"), err.constData());
    }

    void exportTrack_thinkwareFront_printsTenFixes()
    {
        if (cameras().isEmpty())
            QSKIP("the real camera samples are not here");
        QByteArray out;
        QCOMPARE(
            runExport({"json", QDir(cameras()).filePath("thinkware/REC_2026_06_01_21_16_47_F.MP4")},
                      &out, nullptr),
            0);
        int fixes = 0;
        // Counts the sample lines marked valid. A line without such a key reads as false, so the
        // summary does not need to be taken off. Ten agrees with the row for this file in
        // realSamples_data.
        for (const QByteArray &line : out.trimmed().split('\n'))
            fixes += QJsonDocument::fromJson(line).object()["valid"].toBool() ? 1 : 0;
        QCOMPARE(fixes, 10);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp;
// without it the meta-object code would be missing at link time.
DASHCAM_TEST_MAIN(TestCameraTracks)
#include "tst_cameratracks.moc"
