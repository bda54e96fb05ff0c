// The map view's script calls, checked without a web engine: the texts sent for a track (gap
// filling, datum conversion, six decimals) and the marker indices during playback.
#include "dashboard/VcMapScript.h"
#include "fixtures/TestMain.h"
#include "gps/EstimatedPlace.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

// QTest::addColumn<Track>() and QFETCH carry the track in a QVariant, which needs this
// declaration. It must stand outside any namespace and before its first use.
Q_DECLARE_METATYPE(Track)

namespace {

TrackSample fix(double latitude, double longitude, double speed = 50, int second = 0)
{
    TrackSample s;
    s.valid = true;
    s.latitude = latitude;
    s.longitude = longitude;
    s.speedKmh = speed;
    s.clockMs = second * 1000;
    return s;
}

// Leaves `valid` at its default, which the tests rely on being false. The coordinates can still be
// given, so that a test shows they are not sent when the sample has no fix.
TrackSample noFix(double latitude = 0, double longitude = 0)
{
    TrackSample s;
    s.latitude = latitude;
    s.longitude = longitude;
    return s;
}

Track trackOf(const QVector<TrackSample> &samples)
{
    Track t;
    t.samples = samples;
    return t;
}

Track straightTrack(int count)
{
    Track track;
    for (int i = 0; i < count; ++i)
        track.samples << fix(39.9 + i * 0.0001, 116.4 + i * 0.0001, 40, i % 60);
    return track;
}

// The expected text of one point; %lf writes six decimals. sentPoints() builds the same form from
// the calls, so points are compared as strings.
QString address(double latitude, double longitude)
{
    return QString::asprintf("addAddress(%lf,%lf);", latitude, longitude);
}

// Millionths of a degree as address() writes degrees.
QString degrees(qint64 micro)
{
    // The sign is split off first because integer division would lose it below one degree: -1400 /
    // 1000000 is 0. This way -1400 becomes "-", 0 and the padded 001400, giving "-0.001400".
    const qint64 whole = std::abs(micro);
    return QString("%1%2.%3")
        .arg(micro < 0 ? "-" : "")
        .arg(whole / 1000000)
        .arg(whole % 1000000, 6, 10, QChar('0'));
}

// The points the calls send, in order, each as address() writes it.
QStringList sentPoints(const QStringList &calls)
{
    QStringList points;
    // Only addRoute calls with a flat number list match. Other calls are skipped, so a test that
    // cares about them has to compare them separately.
    static const QRegularExpression route("^addRoute\\(\\[([^\\]]*)\\]\\);$");
    for (const QString &call : calls) {
        const QRegularExpressionMatch m = route.match(call);
        if (!m.hasMatch())
            continue;
        const QStringList numbers = m.captured(1).split(',');
        qint64 lat = 0, lon = 0;
        // The first pair of each call is absolute and the later ones are differences from the
        // point before, in millionths of a degree. addRoute([39900000,116400000,100,-100]) thus
        // gives 39.900000,116.400000 and then 39.900100,116.399900. The sums start afresh with the
        // next call, and a number without a partner is ignored.
        for (int i = 0; i + 1 < numbers.size(); i += 2) {
            lat = (i ? lat : 0) + numbers[i].toLongLong();
            lon = (i ? lon : 0) + numbers[i + 1].toLongLong();
            points << QString("addAddress(%1,%2);").arg(degrees(lat), degrees(lon));
        }
    }
    return points;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Each test makes its own VcMapScript and reads the calls it returns as text, so no page is
// needed. What carries over within a test is the script's state: sampleCount and indexOffset, set
// when a track is shown and used by playAt().
class TestMapScript : public QObject
{
    Q_OBJECT
private slots:
    // The rows send one fix, 39.9, 116.4, under different settings. Any correction other than 0
    // turns the shift on and the map type picks which one; type 0 has none, so its point stays as
    // it was.
    void datumOfEachPage_data()
    {
        QTest::addColumn<int>("mapType");
        QTest::addColumn<int>("correction");
        QTest::addColumn<QString>("sent");
        QTest::newRow("no correction, Google") << 2 << 0 << "addAddress(39.900000,116.400000);";
        QTest::newRow("no correction, Baidu") << 1 << 0 << "addAddress(39.900000,116.400000);";
        QTest::newRow("Google: GCJ-02") << 2 << 1 << "addAddress(39.901404,116.406243);";
        QTest::newRow("Baidu: BD-09") << 1 << 1 << "addAddress(39.907734,116.412628);";
        QTest::newRow("any non-zero switches it on")
            << 2 << 7 << "addAddress(39.901404,116.406243);";
        QTest::newRow("unknown map type: unchanged")
            << 0 << 1 << "addAddress(39.900000,116.400000);";
    }
    void datumOfEachPage()
    {
        QFETCH(int, mapType);
        QFETCH(int, correction);
        QFETCH(QString, sent);
        VcMapScript script;
        script.mapType = mapType;
        script.correction = correction;
        const QStringList calls = script.showTrack(trackOf({fix(39.9, 116.4)}));
        // Four calls: the clear, one addRoute for the single point, the line and the marker at its
        // start. The order matters to the checks below, which take the last two by position.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.first(), QString("initGpsInfo();"));
        QCOMPARE(sentPoints(calls), QStringList{sent});
        QCOMPARE(calls.mid(2), QStringList({"showPolyline();", "play(0)"}));
    }

    void sixDecimalsAndSigns()
    {
        // -0.0014 has a whole part of zero, where a minus sign is easily lost. The last sample
        // shows that 0, 0 counts as a position when it is flagged valid.
        VcMapScript script;
        script.correction = 0;
        const QStringList calls =
            script.showTrack(trackOf({fix(-33.8688, 151.2093), fix(51.4778, -0.0014), fix(0, 0)}));
        QCOMPARE(sentPoints(calls), QStringList({"addAddress(-33.868800,151.209300);",
                                                 "addAddress(51.477800,-0.001400);",
                                                 "addAddress(0.000000,0.000000);"}));
    }

    void gapsAreFilled_data()
    {
        QTest::addColumn<Track>("samples");
        QTest::addColumn<QVector<int>>("sentFrom"); // which input each point repeats
        // Samples before the first fix take the place of that first fix, so inputs 0 and 1 are
        // sent as input 2.
        QTest::newRow("start") << trackOf({noFix(1, 1), noFix(2, 2), fix(22.5, 114.1),
                                           fix(22.6, 114.2)})
                               << QVector<int>{2, 2, 2, 3};
        // After the first fix a gap repeats the last good place: inputs 1 and 2 go out as input 0,
        // and the trailing input 4 as input 3.
        QTest::newRow("middle") << trackOf({fix(22.5, 114.1), noFix(5, 5), noFix(6, 6),
                                            fix(22.6, 114.2), noFix(7, 7)})
                                << QVector<int>{0, 0, 0, 3, 3};
        // The valid flag alone is not enough. NaN, infinity, latitude 91 and longitude -180.5 are
        // out of range and are filled like missing fixes, so only inputs 1 and 5 supply places.
        QTest::newRow("valid flag but not a position")
            << trackOf({fix(kNaN, 114.1), fix(22.5, 114.1), fix(22.5, kInf), fix(91, 114.2),
                        fix(22.5, -180.5), fix(22.6, 114.2)})
            << QVector<int>{1, 1, 1, 1, 1, 5};
    }
    void gapsAreFilled()
    {
        QFETCH(Track, samples);
        QFETCH(QVector<int>, sentFrom);
        for (int correction : {0, 1}) {
            VcMapScript script;
            script.mapType = 2;
            script.correction = correction;
            const QStringList calls = script.showTrack(samples);
            const QStringList points = sentPoints(calls);
            // One point per sample, with none dropped, keeps point numbers equal to sample
            // numbers, which the marker index depends on.
            QCOMPARE(points.size(), samples.samples.size());
            QCOMPARE(script.sampleCount, samples.samples.size());
            for (int i = 0; i < samples.samples.size(); ++i) {
                const TrackSample &source = samples.samples[sentFrom[i]];
                // A filled sample lands exactly where the sample it copies was converted to.
                const GPSPoint p = script.toMapDatum(GPSPoint(source.latitude, source.longitude));
                QCOMPARE(points[i], address(p.latitude, p.longitude));
            }
        }
    }

    // Two hours at 20 Hz: every point arrives, in order, in a few calls of small numbers.
    void longRoute_everyPointInFewCalls()
    {
        VcMapScript script;
        script.correction = 0;
        Track drive;
        // Two hours are 7200 s, at 20 Hz 144000 samples. The factor i % 7 makes the latitude climb
        // for six steps and then fall back, so the differences have both signs and grow along the
        // route.
        for (int i = 0; i < 144000; ++i)
            drive.samples << fix(-33.8 + i * 1e-6 * (i % 7), 151.2 - i * 3e-6, 40, i % 60);
        const QStringList calls = script.showTrack(drive);
        QVERIFY2(calls.size() < 20, qPrintable(QString::number(calls.size())));
        qint64 chars = 0;
        for (const QString &call : calls)
            chars += call.size();
        // Fewer than 12 characters a point on average. An absolute pair such as
        // "-33800000,151200000," already takes 20, so the limit can be met only by sending
        // differences.
        QVERIFY2(chars < 144000 * 12, qPrintable(QString::number(chars)));
        const QStringList points = sentPoints(calls);
        QCOMPARE(points.size(), drive.samples.size());
        // Differences add up, so one wrong or separately rounded step would shift the points after
        // it in the same call. Checking a few places far along, and the last one, therefore says
        // much about those before them.
        for (int i : {0, 1, 16383, 16384, 16385, 100000, 143999})
            QCOMPARE(points[i], address(drive.samples[i].latitude, drive.samples[i].longitude));
    }

    void trackWithoutFixSendsOnlyTheClear()
    {
        VcMapScript script;
        // A real track goes first so that there is an old count, 100, for the pointless track to
        // leave alone.
        script.showTrack(straightTrack(100));
        QCOMPARE(script.sampleCount, 100);
        // Three ways to have no place: coordinates without a fix, a fix without numbers, and
        // neither.
        const QStringList calls =
            script.showTrack(trackOf({noFix(22.5, 114.1), fix(kNaN, kNaN), noFix()}));
        QCOMPARE(calls, QStringList{"initGpsInfo();"});
        QCOMPARE(script.indexOffset, 0);
        // The count of the last track sent stays, so the marker keeps its old indices.
        QCOMPARE(script.sampleCount, 100);
        QCOMPARE(script.showTrack(trackOf({})), QStringList{"initGpsInfo();"});
    }

    // The index is samples * current / duration, cut to a whole number: 100 * 150 / 200 is 75, and
    // 199.9 s gives 99.95 and so 99. The end gives 100, one past the last sample. Negative, NaN
    // and zero-duration cases give 0, and a huge result is held at 1000000000.
    void markerIndex_data()
    {
        QTest::addColumn<int>("samples"); // -1: no track sent yet
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("sent");
        QTest::newRow("150 s of 200") << 100 << 150.0 << 200.0 << "play(75)";
        QTest::newRow("199.9 s of 200") << 100 << 199.9 << 200.0 << "play(99)";
        QTest::newRow("the end") << 100 << 200.0 << 200.0 << "play(100)";
        QTest::newRow("start") << 100 << 0.0 << 200.0 << "play(0)";
        QTest::newRow("truncated, not rounded") << 3 << 1.99 << 3.0 << "play(1)";
        QTest::newRow("before the first track: one more") << -1 << 150.0 << 200.0 << "play(1)";
        QTest::newRow("negative position") << 100 << -5.0 << 200.0 << "play(0)";
        QTest::newRow("zero duration") << 100 << 10.0 << 0.0 << "play(0)";
        QTest::newRow("zero by zero") << 100 << 0.0 << 0.0 << "play(0)";
        QTest::newRow("NaN position") << 100 << kNaN << 200.0 << "play(0)";
        QTest::newRow("far beyond the end") << 100 << 1e300 << 1.0 << "play(1000000000)";
    }
    void markerIndex()
    {
        QFETCH(int, samples);
        QFETCH(double, current);
        QFETCH(double, duration);
        QFETCH(QString, sent);
        VcMapScript script;
        // Showing a track sets indexOffset to 0. The other branch leaves it at -1 and only sets
        // the count, so the index works out as 0 and goes out as 1.
        if (samples >= 0)
            script.showTrack(straightTrack(samples));
        else
            script.sampleCount = 0;
        QCOMPARE(script.playAt(current, duration), sent);
    }

    void markerBeforeAnyTrackUsesOldCount()
    {
        // indexOffset is -1 until a track has been sent: the index sent is one more.
        VcMapScript script;
        QCOMPARE(script.indexOffset, -1);
        script.sampleCount = 100;
        QCOMPARE(script.playAt(150, 200), QString("play(76)"));
        // An empty track keeps the count of 100 but still moves the offset to 0. The same
        // position, 100 * 150 / 200, is therefore sent as 75 instead of 76.
        script.showTrack(trackOf({}));
        QCOMPARE(script.indexOffset, 0);
        QCOMPARE(script.playAt(150, 200), QString("play(75)"));
    }

    // A camera track: the line's gaps, speeds and courses go with the points, and the marker
    // follows the samples' own times.
    void cameraTrack_gapsSpeedsAndTimedMarker()
    {
        Track track;
        // Six samples half a second apart, from 0 to 2.5 s. Sample 2 has no fix and sample 4 has a
        // fix but no course, so the two kinds of missing value can be told apart in the lists.
        for (int i = 0; i < 6; ++i) {
            TrackSample s;
            s.valid = i != 2;
            s.latitude = 39.9 + i * 0.001;
            s.longitude = 116.4;
            s.speedKmh = 10 * i;
            s.course = i == 4 ? TrackSample::kUnknown : 90;
            s.time = 0.5 * i;
            track.samples << s;
        }
        VcMapScript script;
        script.correction = 0;
        const QStringList calls = script.showCameraTrack(track, true);
        QCOMPARE(calls.first(), QString("initGpsInfo();"));
        QCOMPARE(sentPoints(calls).size(), 6);
        // The gap is named by the sample after it: 2 has no fix, so the line breaks before 3.
        QVERIFY(calls.contains("setGaps([3]);"));
        // Sample 2 goes as null, not as its stored 20, so the list keeps one entry per point.
        // Speeds stay in km/h even with the mph legend; the legend's factor 0.621371 does the
        // conversion.
        QVERIFY(calls.contains("setSpeeds([0.0,10.0,null,30.0,40.0,50.0]);"));
        QVERIFY(calls.contains("setCourses([90,90,null,90,null,90]);"));
        QVERIFY(calls.contains("highlightPart(0,5);"));
        QCOMPARE(calls.mid(calls.size() - 3),
                 QStringList({"showPolyline();", "showSpeedLegend('mph',0.621371);", "play(0)"}));
        // A timed track uses the last sample at or before the position: 1.49 s is still sample 2
        // (1.0 s), though sample 3 at 1.5 s is nearer. The duration plays no part, so 0 does no
        // harm, and 99 s stays on the last sample, 5.
        QCOMPARE(script.playAt(0.2, 100), QString("play(0)"));
        QCOMPARE(script.playAt(1.0, 100), QString("play(2)"));
        QCOMPARE(script.playAt(1.49, 0), QString("play(2)"));
        QCOMPARE(script.playAt(99, 100), QString("play(5)"));
        // The language's unit name, quoted as a string whatever it holds.
        QVERIFY(script.showCameraTrack(track, false, "公里/小时")
                    .contains(QString("showSpeedLegend(\"公里/小时\",1);")));
        // The name ends up inside script text, so a double quote in it must be escaped or it would
        // end the string early. The single quote needs no escape within double quotes.
        QVERIFY(script.showCameraTrack(track, false, "a'b\"c")
                    .contains(QString("showSpeedLegend(\"a'b\\\"c\",1);")));
        // A classic track afterwards goes back to the proportional rule.
        script.showTrack(straightTrack(10));
        // 10 * 5 / 10 is 5. Were the camera track's sample times still in use, 5 s would not be
        // looked up by proportion.
        QCOMPARE(script.playAt(5, 10), QString("play(5)"));
    }

    // A route whose one place is the car's estimate goes as that place alone, in the page's
    // datum; the marker, the pointer and a click have no points to go to.
    void estimatedPlace_goesAloneInThePagesDatum()
    {
        Track guess = trackOf({noFix(), fix(39.9, 116.4)});
        // The form is what marks the track as an estimate; the samples alone look like an ordinary
        // track with one gap.
        guess.form = QString::fromLatin1(kEstimatedPlaceForm);
        VcMapScript script;
        // Leaves a count of 100 behind, so that the 0 checked below has to come from showing the
        // estimate.
        script.showTrack(straightTrack(100));
        script.mapType = 2;
        const GPSPoint shifted = script.toMapDatum(GPSPoint(39.9, 116.4));
        // Makes sure the script's default correction does move the point. Without a shift, the
        // comparison below would also pass if the place were sent unconverted.
        QVERIFY(std::fabs(shifted.latitude - 39.9) > 1e-4);
        QCOMPARE(script.showCameraTrack(guess),
                 (QStringList{"initGpsInfo();",
                              QString::asprintf("showEstimate(%.6f,%.6f);", shifted.latitude,
                                                shifted.longitude)}));
        // Unlike a track without any fix, an estimate clears the old count, and the marker then
        // stays at 0 whatever the position: halfway through, 0 * 30 / 60 is still 0.
        QCOMPARE(script.sampleCount, 0);
        QCOMPARE(script.playAt(30, 60), QString("play(0)"));
        // Without a usable place: only the clear.
        guess.samples = {noFix()};
        QCOMPARE(script.showCameraTrack(guess), QStringList{"initGpsInfo();"});
    }
};

DASHCAM_TEST_MAIN(TestMapScript)
#include "tst_mapwidget.moc"
