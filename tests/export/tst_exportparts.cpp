// The small parts of a clip export: times on a drive, parameter sets read from hostile sample
// descriptions, fixes written as RMC sentences and GPMF records and read back.
#include "export/ExportDrive.h"
#include "export/GpmfWriter.h"
#include "export/NalUnits.h"
#include "export/NmeaSentence.h"
#include "fixtures/TestMain.h"
#include "gps/NmeaText.h"

#include <QtTest>

#include <cmath>

// Runs the export helpers on values built in memory and compares what they return. Qt Test calls a
// slot whose name has a _data partner once per row of the partner's table, and QFETCH picks up
// that row's columns by name. The slots share no members, so each one can run alone or in any
// order.
class TestExportParts : public QObject
{
    Q_OBJECT
private slots:
    void driveTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("seconds"); // -1: refused
        QTest::newRow("seconds") << "12.5" << 12.5;
        QTest::newRow("minutes") << "01:02.250" << 62.25;
        QTest::newRow("hours") << "1:00:03" << 3603.0;
        QTest::newRow("camera clock") << "2024-03-15T14:26:00" << 30.0;
        QTest::newRow("camera clock, ms") << "2024-03-15T14:25:30.500" << 0.5;
        // Thirty seconds before the start set in driveTime(): a refusal, not a clamp to 0.
        QTest::newRow("before the drive") << "2024-03-15T14:25:00" << -1.0;
        QTest::newRow("61 minutes") << "61:00" << -1.0;
        QTest::newRow("negative") << "-3" << -1.0;
        // Qt's own text-to-double conversion accepts "nan", so a successful conversion is not
        // enough to accept a time.
        QTest::newRow("not a number") << "nan" << -1.0;
        QTest::newRow("junk") << "soon" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
    }
    void driveTime()
    {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        ExportDrive drive;
        // The drive starts at 14:25:30 UTC, so the row reading 14:26:00 lies 30 s in. The row
        // texts name no zone and have to be read as UTC to match on any machine.
        drive.start = QDateTime(QDate(2024, 3, 15), QTime(14, 25, 30), Qt::UTC).toMSecsSinceEpoch();
        double got = -1;
        const bool ok = parseDriveTime(text, drive, got);
        QCOMPARE(ok, seconds >= 0);
        if (ok)
            QCOMPARE(got, seconds);
    }

    // A drive's clips overlapping by a moment show it once; a range is cut into each clip's part.
    void spans_crossJoinsOnce()
    {
        ExportDrive drive;
        auto clip = [](const char *path, double offset, double duration) {
            DriveClip c;
            c.path = path;
            c.offset = offset;
            c.duration = duration;
            return c;
        };
        // Clip a runs 0.5 s into b, and b ends at 120, leaving a one-second gap before c.
        drive.clips = {clip("a", 0, 60.5), clip("b", 60, 60), clip("c", 121, 60)};
        // Spans count from their own clip's start. Clip a gives 50 to 60, stopping where b begins
        // and not at its own end of 60.5; b is used whole; c gives 125 - 121 = 4 s.
        const QVector<ClipSpan> spans = spansOf(drive, 50, 125);
        QCOMPARE(spans.size(), 3);
        QCOMPARE(spans[0].from, 50.0);
        QCOMPARE(spans[0].to, 60.0);
        QCOMPARE(spans[1].from, 0.0);
        QCOMPARE(spans[1].to, 60.0);
        QCOMPARE(spans[2].to, 4.0);
        // The length is the end of the last clip, 121 + 60, gap included; adding up the durations
        // would give 180.5.
        QCOMPARE(drive.length(), 181.0);
        QVERIFY(spansOf(drive, 200, 210).isEmpty());
    }

    // Sample descriptions from files: cut short, counts past the end, not a record at all.
    void parameterSets_hostile_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QByteArray>("extradata");
        QTest::addColumn<int>("sets"); // -1: refused
        // Sizes are passed explicitly because the data holds zero bytes, at which a plain C string
        // would end.
        const QByteArray sps("\x67\x64\x00\x1f", 4), pps("\x68\xee\x3c\x80", 4);
        const QByteArray avcc = QByteArray("\x01\x64\x00\x1f\xff\xe1\x00\x04", 8) + sps +
                                QByteArray("\x01\x00\x04", 3) + pps;
        QTest::newRow("avcC") << int(AV_CODEC_ID_H264) << avcc << 2;
        QTest::newRow("avcC cut in the PPS")
            << int(AV_CODEC_ID_H264) << avcc.left(avcc.size() - 2) << -1;
        // The first 12 bytes are the 8 leading ones and the 4-byte SPS, so the record stops before
        // its PPS count.
        QTest::newRow("avcC cut after the SPS") << int(AV_CODEC_ID_H264) << avcc.left(12) << -1;
        QByteArray many = avcc;
        many[5] = char(0xFF); // 31 sets claimed, one there
        QTest::newRow("avcC claims 31 SPS") << int(AV_CODEC_ID_H264) << many << -1;
        QByteArray zero = avcc;
        // Bytes 6 and 7 hold the SPS length, here changed from 4 to 0.
        zero[6] = 0;
        zero[7] = 0;
        QTest::newRow("avcC empty SPS") << int(AV_CODEC_ID_H264) << zero << -1;
        // Start codes of four and of three bytes both have to separate units.
        QTest::newRow("start codes")
            << int(AV_CODEC_ID_H264)
            << QByteArray("\0\0\0\1", 4) + sps + QByteArray("\0\0\1", 3) + pps << 2;
        QTest::newRow("hvcC arrays past the end")
            << int(AV_CODEC_ID_HEVC) << QByteArray(22, '\x01') + QByteArray("\x05\x20\xff\xff", 4)
            << -1;
        QTest::newRow("empty") << int(AV_CODEC_ID_H264) << QByteArray() << -1;
        // The same bytes pass as H.264 above, so here the codec alone causes the refusal.
        QTest::newRow("other codec") << int(AV_CODEC_ID_MJPEG) << avcc << -1;
    }
    void parameterSets_hostile()
    {
        QFETCH(int, codec);
        QFETCH(QByteArray, extradata);
        QFETCH(int, sets);
        NalFraming framing;
        QVector<QByteArray> found;
        const bool ok = parameterSets(AVCodecID(codec), extradata, framing, found);
        QCOMPARE(ok, sets >= 0);
        if (ok) {
            QCOMPARE(found.size(), sets);
            // Framed again and split again: the same units.
            NalFraming raw;
            // Start codes are used here whatever framing was detected, so sets from an avcC record
            // go through the same round trip.
            raw.annexB = true;
            QCOMPARE(annexBUnits(frameUnits(found, raw)), found);
        }
    }

    // A fix written as a sentence reads back as the same fix, either hemisphere; a fix
    // without a position or clock keeps its fields empty.
    void rmcSentence_readsBack_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("north east") << 39.90012 << 116.40034;
        QTest::newRow("south west") << -33.86785 << -151.20732;
        // The minutes are 59.999994, which to four decimals would print as 60.0000; the carry has
        // to go into the degrees, giving 46.
        QTest::newRow("rounds to a whole degree") << 45.9999999 << 7.0;
    }
    void rmcSentence_readsBack()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        TrackSample s;
        s.valid = true;
        s.latitude = latitude;
        s.longitude = longitude;
        s.speedKmh = 50;
        s.course = 90;
        // The 250 ms matter: the clock is compared exactly below, so the sentence must keep the
        // fraction of a second.
        s.clockMs =
            QDateTime(QDate(2024, 3, 15), QTime(14, 25, 30, 250), Qt::UTC).toMSecsSinceEpoch();
        s.clock = TrackClock::Utc;
        TrackSample back;
        QVERIFY(parseRmc(rmcSentence(s), back));
        QVERIFY(back.valid);
        QVERIFY(std::fabs(back.latitude - latitude) < 2e-6);
        QVERIFY(std::fabs(back.longitude - longitude) < 2e-6);
        // RMC carries speed in knots, so 50 km/h goes through about 27.00 knots and comes back
        // with a small rounding error.
        QVERIFY(std::fabs(back.speedKmh - 50) < 0.01);
        QCOMPARE(back.clockMs, s.clockMs);

        TrackSample none;
        // The match stops at the asterisk, leaving the checksum digits unchecked.
        QVERIFY(rmcSentence(none).startsWith("$GPRMC,,V,,,,,,,,,,A*"));
    }

    // Payloads follow the fixes: a leading one without rows, then runs of evenly spaced fixes,
    // each record padded to four bytes.
    void gpmf_samplesFollowTheFixes()
    {
        Track t;
        // Fixes run from 0.5 s to 2.9 s, with an invalid one at 0.8 s interrupting the even
        // spacing.
        for (int i = 0; i < 25; ++i) {
            TrackSample s;
            s.valid = i != 3;
            s.latitude = 40;
            s.longitude = 10;
            s.time = 0.5 + i * 0.1;
            t.samples << s;
        }
        const QVector<GpmfSample> samples = gpmfSamples(t, 3.0);
        QVERIFY(samples.size() >= 3);
        QCOMPARE(samples[0].start, 0.0);
        QCOMPARE(samples[0].duration, 0.5);
        // Starts at 1 because the leading payload has no rows. Each payload must begin where the
        // one before ended, so time has neither holes nor overlaps.
        for (int i = 1; i < samples.size(); ++i) {
            QVERIFY(samples[i].payload.startsWith("DEVC"));
            QCOMPARE(samples[i].payload.size() % 4, 0);
            QVERIFY(std::fabs(samples[i].start - (samples[i - 1].start + samples[i - 1].duration)) <
                    1e-9);
        }
        // An 8-byte header plus 5 bytes of data padded to 8 makes 16.
        QCOMPARE(gpmfRecord("ABCD", 'c', 1, 5, "hello").size(), 16);
        // A track without fixes gives no payloads at all, not one empty payload lasting 3 s.
        QVERIFY(gpmfSamples(Track(), 3).isEmpty());
    }
};

DASHCAM_TEST_MAIN(TestExportParts)
#include "tst_exportparts.moc"
