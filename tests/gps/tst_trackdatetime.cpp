// The date and time of the present moment: from a fix's clock in each display mode, advanced
// by the time since the sample; else from the clip's name; else from the file's time; and as
// the panel shows it.
#include "config/VcConfigure.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/TrackDateTime.h"
#include "settings/VcLanguage.h"

#include <QLabel>
#include <ctime>

namespace {

// 2017-05-12 12:00:05 on the given clock, at 10 s in the recording.
Track oneFix(TrackClock clock, bool timed = true)
{
    TrackSample s;
    s.valid = true;
    s.latitude = 39.9;
    s.longitude = 116.4;
    s.clock = clock;
    // The number is built as if in UTC for every kind of clock; s.clock alone says how to read it.
    // That way the rows differ in the reading and not in the digits.
    s.clockMs = QDateTime(QDate(2017, 5, 12), QTime(12, 0, 5), Qt::UTC).toMSecsSinceEpoch();
    s.time = timed ? 10.0 : TrackSample::kUnknown;
    Track t;
    t.samples << s;
    return t;
}

// Adds " UTC" when the value is marked as UTC, so a comparison catches a wrong time zone mark as
// well as wrong digits.
QString shown(const MomentTime &m)
{
    return m.when.toString("yyyy-MM-dd HH:mm:ss.zzz") +
           (m.when.timeSpec() == Qt::UTC ? " UTC" : "");
}

} // namespace

// Qt Test keeps table values in QVariant, so enums used as columns have to be declared as meta
// types.
Q_DECLARE_METATYPE(TrackClock)
Q_DECLARE_METATYPE(TimeDisplay)

class TestTrackDateTime : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other tests, so the zone is set before any local time is
    // worked out.
    void initTestCase()
    {
        // A zone eight hours east of UTC without daylight saving, so local differs from UTC.
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library take over the new TZ value.
        tzset();
    }

    void fromFix_data()
    {
        QTest::addColumn<TrackClock>("clock");
        QTest::addColumn<TimeDisplay>("display");
        QTest::addColumn<double>("current");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cameraClock");
        // 12:00:05 UTC is 20:00:05 eight hours to the east.
        QTest::newRow("UTC in the computer's zone") << TrackClock::Utc << TimeDisplay::LocalZone
                                                    << 10.0 << "2017-05-12 20:00:05.000" << false;
        QTest::newRow("UTC shown as UTC") << TrackClock::Utc << TimeDisplay::Utc << 10.0
                                          << "2017-05-12 12:00:05.000 UTC" << false;
        // The digits stay as recorded and lose their UTC mark. cameraClock is true because the
        // time is now taken as the camera's own.
        QTest::newRow("UTC the user says is local") << TrackClock::Utc << TimeDisplay::CameraLocal
                                                    << 10.0 << "2017-05-12 12:00:05.000" << true;
        // The display setting only matters for a UTC clock; a wall clock cannot be converted
        // without knowing its zone.
        QTest::newRow("camera wall clock, any display")
            << TrackClock::Local << TimeDisplay::Utc << 10.0 << "2017-05-12 12:00:05.000" << true;
        QTest::newRow("wall clock written as UTC")
            << TrackClock::LocalAsUtc << TimeDisplay::LocalZone << 10.0 << "2017-05-12 12:00:05.000"
            << true;
        // The sample is at 10.0 s and the moment at 10.6 s, so 0.6 s is added.
        QTest::newRow("advanced by the time since the sample")
            << TrackClock::Utc << TimeDisplay::Utc << 10.6 << "2017-05-12 12:00:05.600 UTC"
            << false;
        // The distance is 290 s, but only 5 s are added: 12:00:05 becomes 12:00:10.
        QTest::newRow("a stale sample advances at most 5 s")
            << TrackClock::Utc << TimeDisplay::Utc << 300.0 << "2017-05-12 12:00:10.000 UTC"
            << false;
    }
    void fromFix()
    {
        QFETCH(TrackClock, clock);
        QFETCH(TimeDisplay, display);
        QFETCH(double, current);
        QFETCH(QString, text);
        QFETCH(bool, cameraClock);
        // The path is empty, so neither the name nor the file's time can stand in if the fix is
        // not used.
        const MomentTime m = momentTime(oneFix(clock), 0, current, QString(), display);
        QCOMPARE(m.source, MomentTime::Fix);
        QCOMPARE(shown(m), text);
        QCOMPARE(m.cameraClock, cameraClock);
    }

    void clipNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("time"); // empty: none
        QTest::newRow("date_time_camera") << "20240518_143012_F.MP4"
                                          << "2024-05-18 14:30:12";
        QTest::newRow("year_monthday_time") << "2024_0518_143012_001.MOV"
                                            << "2024-05-18 14:30:12";
        // A two-digit year is accepted here: 24 is 2024. The letters around the digits do not
        // matter.
        QTest::newRow("prefix and short year") << "FILE240518-143012F.MP4"
                                               << "2024-05-18 14:30:12";
        // The six digits of the counter look like a time too, but the ones right after the date
        // are used.
        QTest::newRow("prefix and counter") << "NO20240518-143012-000123F.MP4"
                                            << "2024-05-18 14:30:12";
        // The date stands in a folder's name, and only the last part of the path is searched.
        QTest::newRow("folder digits do not count") << "/card/20240518/MOVI0001.AVI"
                                                    << "";
        // The digits are in the right places, but month 13 and hour 25 do not exist, so there is
        // no time at all.
        QTest::newRow("impossible date") << "20241340_256199.MP4"
                                         << "";
        QTest::newRow("no digits") << "drive.mp4"
                                   << "";
    }
    void clipNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, time);
        const QDateTime t = clipNameTime(name);
        QCOMPARE(t.isValid() ? t.toString("yyyy-MM-dd HH:mm:ss") : QString(), time);
    }

    void withoutClock_nameThenFileTime()
    {
        Track noClock = oneFix(TrackClock::None);
        noClock.samples[0].clockMs = TrackSample::kNoClock;
        // The name gives the clip's start, so the position is added: 14:30:12 + 65 s = 14:31:17.
        // It is not marked as UTC, although that display was asked for.
        MomentTime m = momentTime(noClock, 0, 65, "/x/20240518_143012_F.MP4", TimeDisplay::Utc);
        QCOMPARE(m.source, MomentTime::FileName);
        QCOMPARE(shown(m), QString("2024-05-18 14:31:17.000"));

        const QString file = fixtures::tempPath("drive-without-date.mp4");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Opening and closing leaves an empty file whose time is about now.
        f.close();
        // Index -1 means that no sample fits the moment, and the name has no digits, so the file's
        // time is all that is left.
        m = momentTime(noClock, -1, 1, file, TimeDisplay::LocalZone);
        QCOMPARE(m.source, MomentTime::FileTime);
        // The + 1 makes up for the position of 1 s that was added to the file's time. A minute of
        // slack allows for a slow machine.
        QVERIFY(std::llabs(m.when.secsTo(QDateTime::currentDateTime()) + 1) < 60);

        QCOMPARE(momentTime(Track(), -1, 0, QString(), TimeDisplay::Utc).source, MomentTime::None);
        // Index out of range, hostile numbers: no fix, no crash.
        QCOMPARE(momentTime(oneFix(TrackClock::Utc), 7, std::nan(""), QString(), TimeDisplay::Utc)
                     .source,
                 MomentTime::None);
        Track far = oneFix(TrackClock::Utc);
        // The largest clock and a position of 1e300 would overflow if simply added. No result is
        // checked; the call only has to return.
        far.samples[0].clockMs = std::numeric_limits<qint64>::max();
        momentTime(far, 0, 1e300, "x.mp4", TimeDisplay::LocalZone);
    }

    void panel_showsDateAndItsSource()
    {
        // The root has to be set before load(), because the "(from file name)" texts below need
        // the English language file.
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        // 1 selects UTC and 0, set further down, the computer's zone.
        VcConfigure().setInt("TimeDisplay", 1);
        VideoInfoView panel;
        panel.resize(980, 200);
        panel.show();
        auto *label = panel.findChild<QLabel *>("dateTimeLabel");
        // With no clip and no track there is nothing to show, so the label is hidden, not left
        // empty.
        QVERIFY(label->isHidden());
        panel.setClipPath("/x/20240518_143012_F.MP4");
        panel.updateTime(2, 60);
        QVERIFY(!label->isHidden());
        QCOMPARE(label->property("fullText").toString(),
                 QString("2024-05-18 14:30:14 (from file name)"));
        // A trip's third minute: the panel's line is the trip's, the name the clip's own.
        panel.setClipPath("/x/20240518_143212_F.MP4", 120);
        // The clip starts 120 s into the trip, so 124 s is 4 s into the clip: 14:32:12 becomes
        // 14:32:16.
        panel.updateTime(124, 180);
        QCOMPARE(label->property("fullText").toString(),
                 QString("2024-05-18 14:32:16 (from file name)"));
        panel.setClipPath("/x/20240518_143012_F.MP4");
        // The clip's name still has a date, but a fix with a clock comes first.
        panel.setCameraTrack(oneFix(TrackClock::Utc));
        // 0.4 s after the sample gives 12:00:05.4; the panel drops the fraction.
        panel.updateTime(10.4, 60);
        QCOMPARE(label->property("fullText").toString(), QString("2017-05-12 12:00:05 UTC"));
        VcConfigure().setInt("TimeDisplay", 0);
        // The panel has to redraw the moment it already shows, as no updateTime() follows the
        // changed setting.
        panel.applyTimeDisplay();
        QCOMPARE(label->property("fullText").toString(), QString("2017-05-12 20:00:05"));
        panel.reset();
        QVERIFY(label->isHidden());
    }
};

DASHCAM_TEST_MAIN(TestTrackDateTime)
#include "tst_trackdatetime.moc"
