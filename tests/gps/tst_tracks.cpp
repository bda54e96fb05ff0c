// Reading a recording's track from its subtitle stream and from its "gps0" box.
// test-timeout: 600
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/TrackLoader.h"
#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

using fixtures::BoxFile;
using fixtures::GpsFix;

namespace {

// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// capture. collectDebug() fills it and cleanup() empties it, so a test sees its own lines only.
QStringList debugLines;

// While this handler is installed it takes the place of the printing one: debug messages are
// stored, and messages of other types are dropped without a trace. Tests therefore keep it
// installed just around the call they observe.
void collectDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugLines << message;
}

// The fix a cue was made from, as a track sample: positions within the rounding of the NMEA
// text (4 decimals of minutes), speed within the box's whole km/h.
bool matches(const VcLocation &l, const GpsFix &f, double speedTolerance = 1e-9)
{
    // Rounding to 4 decimals of a minute is off by at most 0.00005 / 60, about 8.3e-7 degrees,
    // which the 2e-6 limit leaves room for. Speed is compared in km/h: 20 knots is 37.04. Date and
    // time must match exactly, with date1 as the day, date2 as the month and date3 as the year.
    return l.valid == f.valid && std::fabs(l.latitude - f.latitude) < 2e-6 &&
           std::fabs(l.longitude - f.longitude) < 2e-6 &&
           std::fabs(l.speed - f.knots * 1.852) <= speedTolerance && l.date1 == f.day &&
           l.date2 == f.month && l.date3 == f.year && l.hour == f.hour && l.minute == f.minute &&
           l.second == f.second;
}

QString describe(const VcLocation &l)
{
    // Each arg() fills the lowest-numbered marker still left, so the calls must stay in the order
    // of the markers. %10 is read as marker ten, not as %1 followed by a zero.
    return QString("%1 %2,%3 %4 km/h %5-%6-%7 %8:%9:%10")
        .arg(l.valid ? "A" : "V")
        .arg(l.latitude, 0, 'f', 7)
        .arg(l.longitude, 0, 'f', 7)
        .arg(l.speed)
        .arg(l.date1)
        .arg(l.date2)
        .arg(l.date3)
        .arg(l.hour)
        .arg(l.minute)
        .arg(l.second);
}

QString boxPath(BoxFile which)
{
    // The enum value in the name gives each layout a file of its own; asking for the same layout
    // again rewrites the same file.
    const QString path = fixtures::tempPath(QString("box-%1.bin").arg(int(which)));
    fixtures::writeFile(path, fixtures::boxFile(which));
    return path;
}

// The ASS events the subtitle decoder gives for a recording, unchanged.
QList<QByteArray> decodedEvents(const QString &path)
{
    // A recording that cannot be opened and one without a subtitle decoder both give an empty
    // list, so callers check the count before they index it.
    QList<QByteArray> events;
    StreamReader reader;
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.subtitleCodecContext())
        return events;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    while (reader.readPacket(packet.get()) >= 0) {
        // The guard stands before the stream check so that packets of other streams, skipped by
        // the continue, are released as well before the packet is filled again.
        ffmpeg::PacketUnref release(packet.get());
        if (!reader.isSubtitlePacket(packet.get()))
            continue;
        // Zeroed because avsubtitle_free() below runs for each subtitle packet, also when the
        // decoder filled nothing in; with no rects and null pointers it then has nothing to free.
        AVSubtitle sub = {};
        int got = 0;
        // A result of 0 or more does not yet mean a subtitle: got stays 0 when the packet yielded
        // none. Rects without ASS text have a null ass pointer and are passed over.
        if (avcodec_decode_subtitle2(reader.subtitleCodecContext(), &sub, &got, packet.get()) >=
                0 &&
            got)
            for (unsigned i = 0; i < sub.num_rects; ++i)
                if (sub.rects[i]->ass)
                    events << QByteArray(sub.rects[i]->ass);
        // The texts were copied into their own QByteArrays above, so freeing the rects leaves the
        // collected events intact.
        avsubtitle_free(&sub);
    }
    reader.close();
    return events;
}

} // namespace

// Test columns hold their values as QVariant, which needs this list type declared as a meta type.
// The macro has to stand outside any namespace, before the first use in addColumn() and QFETCH.
Q_DECLARE_METATYPE(QVector<GpsFix>)

class TestTracks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also when a failed check has
    // returned early. A handler left installed by such a return is removed here, and its lines do
    // not reach the next test.
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        debugLines.clear();
    }

    // The decoder's form of a cue, and what the loader makes of it.
    void subtitleEvent_isMendedToCameraText()
    {
        // The first cue is a compact line, the second an RMC sentence with a G-sensor record on
        // its next line, so one recording shows both things that the decoder's form spoils.
        QVector<GpsFix> fixes = fixtures::drive(2);
        const QString path =
            fixtures::gpsRecording("ass-forms.mp4", {fixtures::compactLine(fixes[0]),
                                                     fixtures::rmcCues(fixes, "\n").at(1)});
        QVERIFY(!path.isEmpty());
        const QList<QByteArray> events = decodedEvents(path);
        QCOMPARE(events.size(), 2);
        // Eight leading fields, and the line break as the two characters "\N".
        QVERIFY2(events[0].startsWith("0,0,Default,,0,0,0,,A,"), events[0]);
        QVERIFY2(events[1].contains("*") && events[1].contains("\\N$GSENSOR,"), events[1]);

        // As delivered, neither the compact line nor the G-sensor record would be read.
        VcLocation raw;
        // parse() returns 0 when it has read a fix and -1 when not. The leading fields hide the
        // compact line altogether; the RMC sentence is still found, but the record behind the
        // literal "\N" is missed, so gsensorZ stays 0.0 where the mended text below gives 0.98.
        QCOMPARE(raw.parse(events[0].constData()), -1);
        QCOMPARE(raw.parse(events[1].constData()), 0);
        QCOMPARE(raw.gsensorZ, 0.0);

        VcLocation compact, sentence;
        // The leading :: is needed: inside this class the plain name means the test slot
        // subtitleEventText(), which hides the loader's function.
        QCOMPARE(compact.parse(::subtitleEventText(events[0]).constData()), 0);
        QVERIFY2(matches(compact, fixes[0], 0.05), qPrintable(describe(compact)));
        QCOMPARE(sentence.parse(::subtitleEventText(events[1]).constData()), 0);
        QCOMPARE(sentence.gsensorX, 0.01);
        QCOMPARE(sentence.gsensorY, -0.02);
        QCOMPARE(sentence.gsensorZ, 0.98);
    }

    void subtitleEventText_data()
    {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray("0,0,Default,,0,0,0,,A,1") << QByteArray("A,1");
        // A break at the very end is turned into CR LF too, not trimmed.
        QTest::newRow("breaks") << QByteArray("1,0,Default,,0,0,0,,a\\Nb\\N")
                                << QByteArray("a\r\nb\r\n");
        // Only the first eight commas end a field. After "0,0,Default,,0,0,0,," the rest is
        // ",,x,", and its commas belong to the text.
        QTest::newRow("commas in text")
            << QByteArray("0,0,Default,,0,0,0,,,,x,") << QByteArray(",,x,");
        // With two commas there are no eight fields to strip, so the input comes back whole
        // instead of being cut to nothing.
        QTest::newRow("fewer than eight fields")
            << QByteArray("$GPRMC,1,A") << QByteArray("$GPRMC,1,A");
        QTest::newRow("empty text") << QByteArray("0,0,Default,,0,0,0,,") << QByteArray();
    }

    void subtitleEventText()
    {
        QFETCH(QByteArray, event);
        QFETCH(QByteArray, text);
        QCOMPARE(::subtitleEventText(event.constData()), text);
        // A null event gives empty text, so a rect without ASS text needs no check of its own.
        // This does not depend on the row and simply runs again with each.
        QCOMPARE(::subtitleEventText(nullptr), QByteArray());
    }

    // An empty gsensorX column means the row does not check the sensor; otherwise it holds one
    // value for each expected sample, in the same order.
    void subtitleTrack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVector<GpsFix>>("expected");
        QTest::addColumn<QVector<double>>("gsensorX");

        const QVector<GpsFix> five = fixtures::drive(5);
        QTest::newRow("mp4 rmc") << fixtures::standard(fixtures::Standard::Mp4Gps) << five
                                 << QVector<double>();
        QTest::newRow("mov rmc") << fixtures::standard(fixtures::Standard::MovGps) << five
                                 << QVector<double>();
        QTest::newRow("gsensor after line break")
            << fixtures::standard(fixtures::Standard::Mp4GpsSensor) << five
            << QVector<double>{0, 0.01, 0.02, 0.03, 0.04};
        QTest::newRow("gsensor after CR LF")
            << fixtures::gpsRecording("sensor-crlf.mp4", fixtures::rmcCues(five, "\r\n")) << five
            << QVector<double>{0, 0.01, 0.02, 0.03, 0.04};

        // Repeats: adjacent twins count once, a twin further on counts again.
        const QVector<GpsFix> d = fixtures::drive(3);
        // Cue c[i] is made from fix d[i]. The seven cues 0 0 1 1 1 0 2 give the four samples 0 1 0
        // 2: a cue is compared with the one just before it, not with all those read so far.
        const QStringList c = fixtures::rmcCues(d);
        QTest::newRow("repeats") << fixtures::gpsRecording(
                                        "repeats.mp4", {c[0], c[0], c[1], c[1], c[1], c[0], c[2]})
                                 << QVector<GpsFix>{d[0], d[1], d[0], d[2]} << QVector<double>();

        // RMC sentences with status V enter the track, marked invalid.
        QVector<GpsFix> mixed = fixtures::drive(4);
        mixed[1].valid = false;
        mixed[3].valid = false;
        QTest::newRow("valid and void rmc")
            << fixtures::gpsRecording("mixed.mp4", fixtures::rmcCues(mixed)) << mixed
            << QVector<double>();

        // Compact lines with status V give no sample.
        QVector<GpsFix> compact = fixtures::drive(4);
        // Fix 2 is left out of the track, so samples 0, 1 and 2 stand for fixes 0, 1 and 3. This
        // differs from the RMC row above, where a void fix keeps its place.
        compact[2].valid = false;
        QTest::newRow("compact lines")
            << fixtures::gpsRecording("compact.mp4", fixtures::compactCues(compact))
            << QVector<GpsFix>{compact[0], compact[1], compact[3]}
            << QVector<double>{0.01, 0.01, 0.01};

        // Cues of other text in between are skipped.
        QTest::newRow("text between fixes")
            << fixtures::gpsRecording("chatter.mp4", {"REC", c[0], "", "speed 50", c[1], c[2]}) << d
            << QVector<double>();

        QVector<GpsFix> gn = fixtures::drive(2);
        QStringList gnCues = fixtures::rmcCues(gn);
        for (QString &cue : gnCues)
            cue.replace("$GPRMC", "$GNRMC"); // the checksum is not verified
        QTest::newRow("GN talker")
            << fixtures::gpsRecording("gn.mp4", gnCues) << gn << QVector<double>();
    }

    void subtitleTrack()
    {
        QFETCH(QString, path);
        QFETCH(QVector<GpsFix>, expected);
        QFETCH(QVector<double>, gsensorX);
        QVERIFY(!path.isEmpty());
        // Three stale entries go in. A loader that appended would return them in front of the new
        // samples, and the size check below would fail.
        QVector<VcLocation> track(3);
        QCOMPARE(readSubtitleTrack(path, track), !expected.isEmpty());
        QCOMPARE(track.size(), expected.size());
        // The tag must be spelled as in the data function. Should the two drift apart, the row
        // falls back to 1e-9 and fails, since 20 knots written as 37.0 km/h is already 0.04 off
        // the exact 37.04.
        const bool compact = QTest::currentDataTag() == QLatin1String("compact lines");
        for (int i = 0; i < track.size(); ++i) {
            // Compact lines carry km/h with one decimal.
            QVERIFY2(matches(track[i], expected[i], compact ? 0.05 : 1e-9),
                     qPrintable(QString("%1: %2").arg(i).arg(describe(track[i]))));
            if (!gsensorX.isEmpty())
                QCOMPARE(track[i].gsensorX, gsensorX[i]);
        }
    }

    void bothLoaders_takeNonAsciiPaths()
    {
        const QString path = fixtures::tempPath(QString::fromUtf8("Fahrt ü 日本.mp4"));
        // QFile::copy() refuses to overwrite, so a copy left by an earlier run has to go first.
        // The result is ignored because there may be none.
        QFile::remove(path);
        QVERIFY(QFile::copy(fixtures::standard(fixtures::Standard::Mp4Both), path));
        QVector<VcLocation> track;
        QVERIFY(readSubtitleTrack(path, track));
        QCOMPARE(track.size(), 5);
        // The track still holds the five subtitle samples here; a size of 5 afterwards shows that
        // the box reader replaces the contents as well.
        QVERIFY(readBoxTrack(path, track));
        QCOMPARE(track.size(), 5);
    }

    // "box only" belongs here because this reader looks at subtitles alone; falling back to the
    // box is the work of readTrack(). The last row has cues, one of them starting like an RMC
    // sentence but with too few fields to give a fix.
    void subtitleTrack_nothingToRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("no track") << fixtures::standard(fixtures::Standard::Mp4NoGps);
        QTest::newRow("box only") << fixtures::standard(fixtures::Standard::Mp4Box);
        QTest::newRow("avi") << fixtures::standard(fixtures::Standard::MjpegAvi);
        QTest::newRow("empty file") << fixtures::standard(fixtures::Standard::ZeroBytes);
        QTest::newRow("not media") << fixtures::standard(fixtures::Standard::NotMedia);
        QTest::newRow("missing") << fixtures::tempPath("does-not-exist.mp4");
        QTest::newRow("text never parses")
            << fixtures::gpsRecording("unparsable.mp4", {"hello", "world", "$GPRMC,1,2"});
    }

    void subtitleTrack_nothingToRead()
    {
        QFETCH(QString, path);
        // Two stale entries go in, to show that a failed read empties the track instead of leaving
        // the previous recording's fixes in it.
        QVector<VcLocation> track(2);
        QVERIFY(!readSubtitleTrack(path, track));
        QVERIFY(track.isEmpty());
    }

    void subtitleTrack_truncatedRecording()
    {
        // Half a file: whatever cues survive are read, nothing crashes.
        QVector<VcLocation> track;
        // The return value is ignored on purpose: how many cues survive the cut is left open.
        // Those that do must be the first ones, in order, as each is compared with the fix of the
        // same index.
        readSubtitleTrack(fixtures::standard(fixtures::Standard::Truncated), track);
        QVERIFY(track.size() <= 5);
        for (int i = 0; i < track.size(); ++i)
            QVERIFY(matches(track[i], fixtures::drive(5)[i]));
    }

    void boxTrack_data()
    {
        // The layout travels as an int and is cast back in the test, so BoxFile itself needs no
        // meta type.
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("samples");
        QTest::newRow("three boxes") << int(BoxFile::ThreeBoxes) << 3;
        // This row and the next fit records of 32 bytes: 100 bytes hold three (96) and a remainder
        // of 4 that is ignored, and 31 bytes hold none.
        QTest::newRow("payload of 100 bytes") << int(BoxFile::Payload100) << 3;
        QTest::newRow("payload of 31 bytes") << int(BoxFile::Payload31) << 0;
        QTest::newRow("payload of 1 byte") << int(BoxFile::EmptyGps0) << 0;
        QTest::newRow("two gps0 boxes") << int(BoxFile::TwoGps0) << 2;
        QTest::newRow("size 0") << int(BoxFile::SizeZero) << 0;
        QTest::newRow("size 1") << int(BoxFile::SizeOne) << 0;
        QTest::newRow("size 7") << int(BoxFile::SizeSeven) << 0;
        // 8 is the smallest size a box can have, a header with no payload. The walk steps over it
        // and finds the three records behind; sizes 0, 1 and 7 above yield no track.
        QTest::newRow("size 8, an empty box") << int(BoxFile::SizeEight) << 3;
        QTest::newRow("gps0 of size 8") << int(BoxFile::HeaderOnlyGps0) << 0;
        QTest::newRow("size 9") << int(BoxFile::SizeNine) << 3;
        QTest::newRow("size 0xFFFFFFFF") << int(BoxFile::SizeMax) << 0;
        QTest::newRow("size past the end") << int(BoxFile::PastEnd) << 0;
        // A gps0 box that claims more than the file holds still gives the records that are there,
        // whereas an ordinary box of such a size, as in the two rows above, ends with no track.
        QTest::newRow("gps0 claims 0xFFFFFFFF") << int(BoxFile::Gps0ClaimsMax) << 3;
        QTest::newRow("gps0 claims past the end") << int(BoxFile::Gps0PastEnd) << 2;
        QTest::newRow("truncated header") << int(BoxFile::TruncatedHeader) << 0;
        QTest::newRow("empty file") << int(BoxFile::Empty) << 0;
    }

    void boxTrack()
    {
        QFETCH(int, which);
        QFETCH(int, samples);
        QVector<VcLocation> track(1);
        QCOMPARE(readBoxTrack(boxPath(BoxFile(which)), track), samples > 0);
        QCOMPARE(track.size(), samples);
        if (samples == 0)
            return;
        // The first record: 2232.1234 / 11403.5678, speed bytes 0x2D 0x00.
        QCOMPARE(track[0].latitude, 22.53539);
        // The stored number is degrees times 100 plus minutes: 11403.5678 is 114 + 3.5678 / 60 =
        // 114.0594633, and the latitude 2232.1234 is 22 + 32.1234 / 60 = 22.53539.
        QCOMPARE(track[0].longitude, 114.05946333333334);
        // The two speed bytes are read low byte first: 0x2D is 45, while the other order would
        // give 11520.
        QCOMPARE(track[0].speed, 45.0);
        QVERIFY(track[0].valid);
        // The box records leave the G-sensor fields at zero.
        QCOMPARE(track[0].gsensorX + track[0].gsensorY + track[0].gsensorZ, 0.0);
        QVERIFY(track[0].date1 == 12 && track[0].date2 == 5 && track[0].date3 == 17);
        QVERIFY(track[0].hour == 12 && track[0].minute == 34 && track[0].second == 56);
        // The sign of the stored value is the hemisphere.
        QCOMPARE(track[1].latitude, -22.53539);
        QCOMPARE(track[1].longitude, -114.05946333333334);
        QVERIFY(track[1].valid);
        // Layouts that yield two samples have no third record, so this check also guards the
        // index.
        if (samples == 3) {
            // 95 degrees stays in the track, not valid.
            QCOMPARE(track[2].latitude, 95.0);
            QVERIFY(!track[2].valid);
        }
    }

    void boxTrack_walkSeeksPastEachBox()
    {
        // The walk's trace is a debug line per step, off unless asked for.
        QLoggingCategory::setFilterRules("dashcam.debug=true");
        qInstallMessageHandler(collectDebug);
        QVector<VcLocation> track;
        QVERIFY(readBoxTrack(boxPath(BoxFile::ThreeBoxes), track));
        // Taken out before the checks, so that the list holds the lines of this one walk and
        // nothing logged later.
        qInstallMessageHandler(nullptr);
        QLoggingCategory::setFilterRules(QString());
        // Each box passed over gives two lines, its name and the seek to the next one. The gps0
        // box gives its name and no seek, as the walk ends there: 2 + 2 + 1 lines.
        const QStringList expected = {"data = ftyp", "seek 24 = true", "data = free",
                                      "seek 1024 = true", "data = gps0"};
        // One line per box walked, none per record.
        QCOMPARE(debugLines, expected);
    }

    void boxTrack_outOfRangeAndNonFinite_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<bool>("valid");
        // The limits themselves count as valid: -9000.0 is -90 degrees and 18000.0 is 180.
        QTest::newRow("edges") << -9000.0 << 18000.0 << true;
        // 9000.6 is 90 + 0.6 / 60 = 90.01 degrees, just past the limit; the next row does the same
        // for longitude with -180.01.
        QTest::newRow("latitude above 90") << 9000.6 << 0.0 << false;
        QTest::newRow("longitude below -180") << 0.0 << -18000.6 << false;
        QTest::newRow("nan") << std::nan("") << 0.0 << false;
        QTest::newRow("infinite") << 0.0 << HUGE_VAL << false;
        QTest::newRow("huge") << 1e300 << 0.0 << false;
    }

    void boxTrack_outOfRangeAndNonFinite()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(bool, valid);
        const QString path = fixtures::tempPath("box-range.bin");
        fixtures::writeFile(
            path, fixtures::box("gps0", fixtures::gps0Record(lat, lon, 0, 1, 2, 3, 4, 5, 6)));
        QVector<VcLocation> track;
        // The result tells whether there are samples, not whether any is valid: a box whose only
        // record is out of range or not a number still counts as a track of one.
        QVERIFY(readBoxTrack(path, track));
        QCOMPARE(track.size(), 1);
        QCOMPARE(track[0].valid, valid);
    }

    // A huge size claim in a large file: the records stop at a day's worth, without the file
    // being held in memory. The file is sparse, so it costs no disk.
    void boxTrack_hugeClaimInLargeFile_stopsAtAMillionRecords()
    {
        const QString path = fixtures::tempPath("box-huge-claim.bin");
        // The size comes first in a box header, four bytes of 0xFF for 0xFFFFFFFF, and then the
        // four letters of the type: the 8 bytes checked below.
        QByteArray head(4, '\xff');
        head += "gps0";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(head), qint64(8));
        // The payload must hold more records than the limit, or the end of the file would stop the
        // reading instead. At 32 bytes each, 40,000,000 bytes make 1,250,000 records. The part
        // added by resize() reads as zeros.
        QVERIFY(file.resize(8 + 40 * 1000 * 1000LL));
        file.close();
        qInstallMessageHandler(collectDebug);
        QVector<VcLocation> track;
        QVERIFY(readBoxTrack(path, track));
        qInstallMessageHandler(nullptr);
        QCOMPARE(track.size(), 1000000);
        QVERIFY(debugLines.size() < 10);
        QFile::remove(path);
    }

    void boxTrack_unreadable()
    {
        QVector<VcLocation> track(1);
        QVERIFY(!readBoxTrack(fixtures::tempPath("no-such-file.mp4"), track));
        QVERIFY(track.isEmpty());
        // A folder, and a device that reports no size and never runs dry.
        QVERIFY(!readBoxTrack(fixtures::tempDir(), track));
        // Reading until the end of the data would not return for this device or the next, so the
        // loader must turn them down beforehand.
        QVERIFY(!readBoxTrack("/dev/zero", track));
        QVERIFY(!readBoxTrack("/dev/urandom", track));
    }

    void boxTrack_afterRealRecording()
    {
        QVector<VcLocation> track;
        QVERIFY(readBoxTrack(fixtures::standard(fixtures::Standard::Mp4Box), track));
        QCOMPARE(track.size(), 5);
        QVERIFY(!readBoxTrack(fixtures::standard(fixtures::Standard::Mp4NoGps), track));
    }

    // Part of opening a recording: the subtitle track wins, the box is the fallback.
    void readTrack_subtitleBeforeBox()
    {
        // Five fixes go into the subtitles and two into the box, so the size alone tells which
        // source was read.
        const QVector<GpsFix> five = fixtures::drive(5);
        QVector<GpsFix> two = fixtures::drive(2);
        const QString both = fixtures::gpsRecording("both-kinds.mp4", fixtures::rmcCues(five),
                                                    fixtures::gps0Box(two));
        QVector<VcLocation> track;
        QVERIFY(readTrack(both, track));
        QCOMPARE(track.size(), 5);
        // Shows that the box in this file is readable by itself, so the five samples above came
        // from precedence and not from a missing box.
        QVERIFY(readBoxTrack(both, track));
        QCOMPARE(track.size(), 2);

        // This recording does have a subtitle stream. The fallback depends on no cue giving a fix,
        // not on the stream being absent.
        const QString fallback = fixtures::gpsRecording("unparsable-with-box.mp4",
                                                        {"hello", "world"}, fixtures::gps0Box(two));
        QVERIFY(readTrack(fallback, track));
        QCOMPARE(track.size(), 2);

        QVERIFY(!readTrack(fixtures::standard(fixtures::Standard::Mp4NoGps), track));
        QVERIFY(track.isEmpty());
    }

    // A 10 Hz receiver in subtitle cues: every tenth is its own fix, restated cues are not,
    // and the course (RMC, else VTG) and the GGA altitude come along.
    void subtitleCues_keepEveryFixAndField()
    {
        QStringList cues;
        // The checksum covers the characters between "$" and "*", which is why both are added
        // around the body here.
        const auto sentence = [](const QString &body) {
            return "$" + body + "*" + fixtures::nmeaChecksum(body);
        };
        for (int i = 0; i < 20; ++i) {
            // For i = 13 this gives "120001.3", 1.3 s past 12:00. The seconds are padded to two
            // digits because the NMEA time field has fixed positions.
            const QString time = QString("1200%1.%2").arg(i / 10, 2, 10, QChar('0')).arg(i % 10);
            const QString lat = QString::number(5000 + 0.001 * i, 'f', 4);
            // Odd fixes leave the RMC course empty and give it in VTG.
            const QString rmc = QString("GNRMC,%1,A,%2,N,03000.0000,E,20.0,%3,141123,,,A")
                                    .arg(time, lat, i % 2 ? QString() : QString::number(i));
            QString cue = sentence(QString("GNGGA,%1,%2,N,03000.0000,E,1,08,0.9,%3,M,46.9,M,,")
                                       .arg(time, lat)
                                       .arg(100 + i)) +
                          "\n" + sentence(rmc);
            if (i % 2)
                cue += "\n" + sentence(QString("GNVTG,%1,T,,M,20.0,N,37.0,K,A").arg(i));
            cues << cue;
            // The extra copy after fix 5 makes 21 cues of 20 fixes, which is why 20 samples are
            // expected below.
            if (i == 5)
                cues << cue; // the camera restates a fix until the next one
        }
        fixtures::Recording r;
        // Room for all 21 cues at 0.1 s each; adding fixes to the loop means lengthening this too.
        r.seconds = 2.1;
        r.width = 64;
        r.height = 64;
        r.rate = "10";
        r.audio = false;
        r.subtitles = cues;
        r.subtitleInterval = 0.1;
        const QString path = fixtures::tempPath("ten-hertz.mp4");
        QString error;
        QVERIFY2(fixtures::make(r, path, &error), qPrintable(error));

        Track track;
        QVERIFY(readSubtitleCues(path, track));
        QCOMPARE(track.form, QString("nmea-subtitle"));
        QCOMPARE(track.samples.size(), 20);
        for (int i = 0; i < 20; ++i) {
            const TrackSample &s = track.samples[i];
            QVERIFY2(s.valid, qPrintable(QString::number(i)));
            // The tenths must survive in the clock: cut to whole seconds, fixes 0 to 9 would all
            // show a difference of 0.
            QCOMPARE(s.clockMs - track.samples[0].clockMs, qint64(100 * i));
            QCOMPARE(s.course, double(i));
            QCOMPARE(s.altitude, 100.0 + i);
            QVERIFY(s.hasTime());
        }
        // The bound is loose because the restated cue moves the later ones back: the last fix is
        // 1.9 s after the first by its clock and 2.0 s by its cue.
        QVERIFY(track.samples[19].time > track.samples[0].time + 1.5);

        // The classic record still reads the same cues, second by second.
        QVector<VcLocation> classic;
        QVERIFY(readSubtitleTrack(path, classic));
        // VcLocation keeps whole seconds, so the twenty fixes from 12:00:00.0 to 12:00:01.9 come
        // down to two.
        QCOMPARE(classic.size(), 2);
    }

    // The compact line and the labelled GSENSOR record read through the camera samples too.
    void subtitleCues_compactLineAndSensor()
    {
        const QVector<GpsFix> fixes = fixtures::drive(3);
        Track track;
        QVERIFY(readSubtitleCues(
            fixtures::gpsRecording("compact-cues.mp4", fixtures::compactCues(fixes)), track));
        QCOMPARE(track.samples.size(), 3);
        QVERIFY(track.samples[2].valid && track.samples[2].hasAccel);
        QVERIFY(std::fabs(track.samples[2].latitude - fixes[2].latitude) < 2e-6);
        QVERIFY(readSubtitleCues(fixtures::standard(fixtures::Standard::Mp4GpsSensor), track));
        QCOMPARE(track.samples.size(), 5);
        QVERIFY(track.samples[1].hasAccel);
        QCOMPARE(track.samples[1].accelX, 0.01);
        QCOMPARE(track.samples[1].course, 90.0);
        QVERIFY(!readSubtitleCues(fixtures::standard(fixtures::Standard::Mp4NoGps), track));
        QVERIFY(!readSubtitleCues(fixtures::standard(fixtures::Standard::NotMedia), track));
        // Only that the call returns is tested; whether any cue survives the cut is left open.
        readSubtitleCues(fixtures::standard(fixtures::Standard::Truncated), track);
    }

    void sixtyFixes_sameThroughSubtitleAndBox()
    {
        const QVector<GpsFix> fixes = fixtures::drive(60);
        const QString path = fixtures::gpsRecording("sixty.mp4", fixtures::rmcCues(fixes),
                                                    fixtures::gps0Box(fixes), true);
        QVERIFY(!path.isEmpty());
        QVector<VcLocation> subtitle, box;
        QVERIFY(readSubtitleTrack(path, subtitle));
        QVERIFY(readBoxTrack(path, box));
        QCOMPARE(subtitle.size(), 60);
        QCOMPARE(box.size(), 60);
        for (int i = 0; i < 60; ++i) {
            const VcLocation &s = subtitle[i], &b = box[i];
            QVERIFY2(matches(s, fixes[i]), qPrintable(describe(s)));
            // The box keeps whole km/h.
            QVERIFY2(matches(b, fixes[i], 0.5), qPrintable(describe(b)));
            QVERIFY(sameTimestamp(s, b));
            // Stricter than the two comparisons with the fix, which together would let the sources
            // lie 4e-6 apart.
            QVERIFY(std::fabs(s.latitude - b.latitude) < 2e-6);
            QVERIFY(std::fabs(s.longitude - b.longitude) < 2e-6);
        }
    }

    // The cues of an MP4 are read through its index, each cue's own bytes: a demuxer would read
    // its 32 KB buffer around every cue, most of a recording with one cue a second.
    void subtitleCues_readOnlyTheirOwnBytes()
    {
        const QVector<GpsFix> fixes = fixtures::drive(60);
        const QString path = fixtures::gpsRecording("sixty.mp4", fixtures::rmcCues(fixes),
                                                    fixtures::gps0Box(fixes), true);
        // Every read of the process counts (FFmpeg's too), as /proc/self/io gives them.
        const auto bytesReadSoFar = [] {
            // The rchar counter covers what read calls return even when it comes from the page
            // cache, so a file that was just written is still counted in full.
            QFile io("/proc/self/io");
            if (!io.open(QIODevice::ReadOnly))
                return qint64(-1);
            // All return statements of the lambda must have one type, hence the qint64(-1) beside
            // toLongLong(). The 6 skips the length of "rchar:".
            for (const QByteArray &line : io.readAll().split('\n'))
                if (line.startsWith("rchar:"))
                    return line.mid(6).trimmed().toLongLong();
            return qint64(-1);
        };
        const qint64 before = bytesReadSoFar();
        // A negative count means the counter could not be read, as on systems without this file;
        // the test is then skipped, not failed.
        if (before < 0)
            QSKIP("no /proc/self/io");
        Track track;
        QVERIFY(readSubtitleCues(path, track));
        // The difference also takes in the reading of /proc/self/io itself, so it slightly
        // overstates what the cues cost.
        const qint64 read = bytesReadSoFar() - before;
        // Checked before the byte count, since a reader that missed cues would also read little.
        QCOMPARE(track.validCount(), 60);
        for (int i = 0; i < 60; ++i)
            QVERIFY2(std::fabs(track.samples[i].time - i) < 0.01,
                     qPrintable(QString::number(track.samples[i].time)));
        const qint64 size = QFileInfo(path).size();
        // One 32 KB buffer for each of the 60 cues would come to about 1.9 MB, whereas the limit
        // is 5 percent of the file.
        QVERIFY2(read < size / 20, qPrintable(QString("%1 of %2").arg(read).arg(size)));
    }
};

DASHCAM_TEST_MAIN(TestTracks)
#include "tst_tracks.moc"
