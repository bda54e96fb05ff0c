// The gate every track passes: fixes a receiver invents become no-fix slots, real drives stay.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "fixtures/TrackFormFixtures.h"
#include "gps/CameraTrack.h"
#include "gps/PhantomFixes.h"

#include <cmath>

using namespace mp4fixtures;

namespace {

// A row per character: 'A' a fix on a drive north at 36 km/h (10 m per second), 'V' a no-fix
// row, 'X' a fix 5 km east of the drive, 'Z' a fix at 0/0, 'P' a parked fix at 0 km/h that
// wanders 400 m per row. One row per second.
Track rows(const QByteArray &pattern, bool timed = true)
{
    Track t;
    for (int i = 0; i < pattern.size(); ++i) {
        TrackSample s;
        s.valid = pattern[i] != 'V';
        s.latitude = 50 + i * 10 / 111195.0;
        s.longitude = 30;
        s.speedKmh = 36;
        if (pattern[i] == 'X')
            s.longitude += 5 / 71.5;
        if (pattern[i] == 'Z')
            s.latitude = s.longitude = 0;
        if (pattern[i] == 'P') {
            s.latitude = 50 + i * 0.4 / 111.195;
            s.speedKmh = 0;
        }
        if (timed)
            s.time = i;
        t.samples << s;
    }
    return t;
}

QByteArray validity(const Track &t)
{
    QByteArray out;
    for (const TrackSample &s : t.samples)
        out += s.valid ? '+' : '.';
    return out;
}

} // namespace

class TestPhantomFixes : public QObject
{
    Q_OBJECT
private slots:
    void gate_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("a drive stays") << QByteArray("AAAAAA") << true << QByteArray("++++++");
        QTest::newRow("0/0 is never a fix") << QByteArray("AAZAA") << true << QByteArray("++.++");
        QTest::newRow("isolated among no-fix rows")
            << QByteArray("VVVAVVVVAAVVVAAAA") << true
            << QByteArray(".................").replace(13, 4, "++++");
        QTest::newRow("two no-fix rows do not isolate")
            << QByteArray("AAVVAVVAA") << true << QByteArray("++..+..++");
        QTest::newRow("at the track's end it stays")
            << QByteArray("AVVVVV") << true << QByteArray("+.....");
        QTest::newRow("a spike comes back") << QByteArray("AAXAA") << true << QByteArray("++.++");
        QTest::newRow("two spikes come back")
            << QByteArray("AAXXAA") << true << QByteArray("++..++");
        QTest::newRow("the first fix is the spike")
            << QByteArray("XAAA") << true << QByteArray(".+++");
        QTest::newRow("two fixes alone tell nothing")
            << QByteArray("AX") << true << QByteArray("++");
        QTest::newRow("no way back: a new stretch")
            << QByteArray("AAXXXX") << true << QByteArray("++++++");
        QTest::newRow("without times no jump is judged")
            << QByteArray("AAXAA") << false << QByteArray("+++++");
        QTest::newRow("parked, wandering a kilometre")
            << QByteArray("VPPPPV") << true << QByteArray("......");
    }

    void gate()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(bool, timed);
        QFETCH(QByteArray, kept);
        Track t = rows(pattern, timed);
        const int before = t.validCount();
        const int marked = markPhantomFixes(t);
        QCOMPARE(validity(t), kept);
        QCOMPARE(marked, before - t.validCount());
    }

    // Jumps are judged on the clock where the samples have no times in the recording; a
    // parked receiver that stays put, or a form without speed, is not wandering; 10 Hz
    // scatter of a few metres is no jump.
    void gate_clocksAndLimits()
    {
        Track clocked = rows("AAXAA", false);
        for (int i = 0; i < clocked.samples.size(); ++i) {
            clocked.samples[i].clockMs = 1700000000000LL + 1000 * i;
            clocked.samples[i].clock = TrackClock::Utc;
        }
        markPhantomFixes(clocked);
        QCOMPARE(validity(clocked), QByteArray("++.++"));

        Track still = rows("PPPP");
        for (TrackSample &s : still.samples)
            s.latitude = 50;
        QCOMPARE(markPhantomFixes(still), 0);
        Track noSpeed = rows("PPPP");
        for (TrackSample &s : noSpeed.samples)
            s.speedKmh = TrackSample::kUnknown;
        QCOMPARE(markPhantomFixes(noSpeed), 0);

        Track tenHertz;
        for (int i = 0; i < 50; ++i) {
            TrackSample s;
            s.valid = true;
            s.latitude = 50 + (i % 2 ? 8 : -8) / 111195.0; // ±8 m of scatter, 0.1 s apart
            s.longitude = 30;
            s.time = i / 10.0;
            s.speedKmh = 1;
            tenHertz.samples << s;
        }
        QCOMPARE(markPhantomFixes(tenHertz), 0);
        Track empty;
        QCOMPARE(markPhantomFixes(empty), 0);
    }

    // A parked SigmaStar receiver at night: now and then a fix among no-fix rows, each
    // somewhere else. readTrack shows no route for it, and a drive beside it keeps its fixes.
    void parkedNightClip_showsNoRoute()
    {
        QVector<QByteArray> night, drive;
        for (int i = 0; i < 60; ++i) {
            const int m = i / 60, sec = i % 60;
            const bool fix = i % 12 == 6;
            night << trackforms::ssmdRow(fix, 45 + (i % 24 == 6 ? 0.05 : 0), 39, 0, 0, 20, 11, m,
                                         sec);
            drive << trackforms::ssmdRow(true, 45 + i * 0.0001, 39, 40, 10, 20, 11, m, sec);
        }
        const auto read = [](const char *name, const QVector<QByteArray> &samples) {
            TrackLayout t;
            t.handler = "meta";
            t.format = "ssmd";
            t.samples = samples;
            t.timescale = 90000;
            t.durations = QVector<quint32>(samples.size(), 90000);
            const QString path = fixtures::tempPath(name);
            fixtures::writeFile(path, mp4File({t}, seconds1904(2026, 5, 20, 14, 0, 0)));
            Track track;
            readTrack(path, track);
            return track;
        };
        const Track parked = read("INF20260520-140000-1-F.mp4", night);
        QCOMPARE(parked.form, QString("sigmastar-ssmd"));
        QCOMPARE(parked.samples.size(), 60);
        QCOMPARE(parked.validCount(), 0);
        QCOMPARE(read("INF20260520-140100-2-F.mp4", drive).validCount(), 60);
    }
};

DASHCAM_TEST_MAIN(TestPhantomFixes)
#include "tst_phantomfixes.moc"
