// The table of forms as a whole: every row has a fixture; each fixture, clean and with the bad
// first records cameras write, is recognised as its form alone and read to the same fixes
// through the one dispatch; --identify and --export-track name the same form for every file.
#include "fixtures/Fixtures.h"
#include "fixtures/FormTableFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraTrack.h"
#include "gps/SidecarTracks.h"
#include "gps/TrackForms.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <cmath>

using formtable::FormFixture;

namespace {

// Names as cameras give them, so that sidecars are placed by their clock.
QString writeFixture(const FormFixture &f, const char *variant)
{
    const QString path =
        fixtures::tempPath(QString("%1-%2/20260602_051645_NF.%3").arg(f.form, variant, f.suffix));
    QDir().mkpath(QFileInfo(path).path());
    fixtures::writeFile(path, variant == QByteArray("clean") ? f.clean : f.badStart);
    return path;
}

const TrackSample *firstFix(const Track &t)
{
    for (const TrackSample &s : t.samples)
        if (s.valid)
            return &s;
    return nullptr;
}

int runProgram(const QStringList &arguments, QByteArray &out)
{
    QProcess p;
    p.start(QStringLiteral(DASHCAM_BINARY_DIR "/dashcam-player"), arguments);
    if (!p.waitForFinished(120000))
        return -1;
    out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The pairs (form, later row) the order alone keeps apart: NMEA text under .gps is BlackVue's,
// plain or stamped; Thinkware's older cues are "$GPRMC" text, read as the subtitle form first.
const QVector<QPair<QString, QString>> kOverlaps = {
    {"blackvue-gps-sidecar", "nmea-sidecar"},
    {"nmea-subtitle", "thinkware"},
};

} // namespace

class TestTrackFormTable : public QObject
{
    Q_OBJECT
private slots:
    // A row without a fixture would go untested by everything below; ids name one form each.
    void everyRowHasAFixture()
    {
        QStringList fixtureForms;
        for (const FormFixture &f : formtable::formFixtures())
            fixtureForms << f.form;
        QStringList seen;
        for (const TrackForm &form : trackForms()) {
            QVERIFY2(fixtureForms.contains(form.id), form.id);
            QVERIFY2(form.recognise && form.read && form.recognisedBy[0], form.id);
            QVERIFY2(form.carrier == TrackCarrier::Embedded || form.suffixes[0], form.id);
            const QString key = QString("%1/%2").arg(int(form.carrier)).arg(form.id);
            QVERIFY2(!seen.contains(key), form.id);
            seen << key;
        }
        QCOMPARE(sidecarSuffixes(), (QStringList{"gps", "nmea", "txt", "gpx", "map", "3gf"}));
    }

    void eachFixture_isItsFormAlone_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fixes");
        QTest::addColumn<double>("firstLatitude");
        for (const FormFixture &f : formtable::formFixtures()) {
            for (const char *variant : {"clean", "bad start"})
                QTest::newRow(qPrintable(QString("%1 %2%3").arg(f.form, f.variant, variant)))
                    << f.form << writeFixture(f, variant) << f.fixes << f.firstLatitude;
        }
    }
    void eachFixture_isItsFormAlone()
    {
        QFETCH(QString, form);
        QFETCH(QString, path);
        QFETCH(int, fixes);
        QFETCH(double, firstLatitude);
        const TrackForm *identified = identifyFile(path);
        QVERIFY2(identified, "not recognised");
        QCOMPARE(QString(identified->id), form);
        // No later row claims it either: the order is not what keeps the forms apart.
        FileByteSource source(path);
        for (const TrackForm &other : trackForms())
            if (&other != identified && other.carrier == identified->carrier &&
                (other.carrier == TrackCarrier::Embedded ||
                 other.takesSuffix(QFileInfo(path).suffix())))
                QVERIFY2(!other.recognise(source) || QString(other.id) == form ||
                             kOverlaps.contains(qMakePair(form, QString(other.id))),
                         other.id);

        Track track;
        QVERIFY(readTrack(path, track));
        QCOMPARE(track.form, form);
        QCOMPARE(track.validCount(), fixes);
        if (fixes == 0)
            return;
        const TrackSample *first = firstFix(track);
        QVERIFY2(std::fabs(first->latitude - firstLatitude) < 1e-4,
                 qPrintable(QString::number(first->latitude)));
        QVERIFY(first->hasClock() || first->hasTime());
    }

    // Every row's recogniser and reader over each fixture cut short and overwritten: no crash,
    // no more samples than bytes, no fix outside the world.
    void hostileBytes_everyRow()
    {
        QRandomGenerator random(20270103);
        for (const FormFixture &f : formtable::formFixtures()) {
            QVector<QByteArray> variants;
            for (int cut = 0; cut < f.badStart.size(); cut += 7)
                variants << f.badStart.left(cut);
            for (int i = 0; i < 100; ++i) {
                QByteArray b = f.clean;
                const int at = random.bounded(b.size());
                for (int k = at; k < qMin(b.size(), at + 1 + random.bounded(8)); ++k)
                    b[k] = i % 2 ? char(random.bounded(256)) : '\xff';
                variants << b;
            }
            for (const QByteArray &v : variants) {
                for (const TrackForm &form : trackForms()) {
                    MemoryByteSource source(v);
                    form.recognise(source);
                    Track t;
                    const bool found = form.read(source, TrackContext(), t);
                    QVERIFY2(found == !t.isEmpty(), qPrintable(f.form + " read by " + form.id));
                    QVERIFY(t.samples.size() <= v.size());
                    for (const TrackSample &s : t.samples)
                        QVERIFY2(!s.valid ||
                                     (std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180),
                                 form.id);
                }
            }
        }
    }

    // A track placed by its clock is anchored on its first fix: rows before it may carry the
    // receiver's unset clock (or none), which would shift every fix.
    void placing_anchorsOnTheFirstFix()
    {
        const qint64 t =
            QDateTime(QDate(2026, 6, 2), QTime(4, 16, 46), Qt::UTC).toMSecsSinceEpoch();
        Track track;
        track.samples.resize(4);
        // A cold start's clock on a row without a fix, then a row without any.
        track.samples[0].clockMs =
            QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        track.samples[2].clockMs = t;
        track.samples[3].clockMs = t + 1000;
        for (TrackSample &s : track.samples)
            s.clock = s.hasClock() ? TrackClock::Utc : TrackClock::None;
        track.samples[2].valid = track.samples[3].valid = true;
        placeByClock(track, TrackSample::kNoClock);
        QVERIFY(!track.samples[0].hasTime() && !track.samples[1].hasTime());
        QCOMPARE(track.samples[2].time, 0.0);
        QCOMPARE(track.samples[3].time, 1.0);
        // Against the recording's start on a wall clock an hour ahead: the fix 2 s after it.
        for (TrackSample &s : track.samples)
            s.time = TrackSample::kUnknown;
        placeByClock(track, t + 3600 * 1000 - 2000);
        QCOMPARE(track.samples[2].time, 2.0);
    }

    // Bytes that are no form are none, whatever the name.
    void noForm_isNone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty recording") << "a.mp4" << QByteArray();
        QTest::newRow("text recording") << "b.mp4" << QByteArray("no track here");
        QTest::newRow("empty sidecar") << "c.nmea" << QByteArray();
        QTest::newRow("binary sidecar") << "d.gpx" << QByteArray(4096, '\x01');
        QTest::newRow("zero log") << "e.txt" << QByteArray(100, '\0');
    }
    void noForm_isNone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = fixtures::tempPath("none/" + name);
        QDir().mkpath(QFileInfo(path).path());
        fixtures::writeFile(path, bytes);
        QCOMPARE(identifyFile(path), nullptr);
        Track track;
        QVERIFY(!readTrack(path, track));
    }

    // A recording with no form is not read many times over: every freeGPS row asks for the
    // same first blocks, looked for once in at most 20 MB.
    void noForm_readsTheFileOnce()
    {
        QByteArray bytes = fixtures::box("ftyp", QByteArray("isom\0\0\0\0", 8));
        bytes += fixtures::box("moov", fixtures::box("mvhd", QByteArray(100, '\0')));
        bytes += fixtures::boxHeader(quint32(30 << 20) + 8, "mdat");
        bytes += QByteArray(30 << 20, '\x11');
        MemoryByteSource source(bytes);
        Track track;
        QVERIFY(!readForms(source, TrackCarrier::Embedded, "mp4", TrackContext(), track));
        QVERIFY2(source.bytesRead() < (22 << 20), qPrintable(QString::number(source.bytesRead())));
    }

    // What a user sees: both modes name the same form for every file, none for no form.
    void identifyAndExport_agree()
    {
        QStringList paths;
        QStringList forms;
        for (const FormFixture &f : formtable::formFixtures()) {
            if (f.fixes == 0)
                continue; // an export of no fix has nothing to compare
            for (const char *variant : {"clean", "bad start"}) {
                paths << writeFixture(f, variant);
                forms << f.form;
            }
        }
        const QString none = fixtures::tempPath("plain.mp4");
        fixtures::writeFile(none, "no track here");

        QByteArray out;
        QCOMPARE(runProgram(QStringList{"--identify"} + paths + QStringList{none}, out), 0);
        QList<QByteArray> lines = out.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), paths.size() + 1);
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(QString::fromUtf8(lines[i]), forms[i] + "\t" + paths[i]);
        QCOMPARE(QString::fromUtf8(lines.last()), "none\t" + none);
        QCOMPARE(runProgram({"--identify", none}, out), 1);

        for (int i = 0; i < paths.size(); ++i) {
            QCOMPARE(runProgram({"--export-track", "json", paths[i]}, out), 0);
            const QByteArray last = out.trimmed().split('\n').last();
            QCOMPARE(QJsonDocument::fromJson(last).object()["form"].toString(), forms[i]);
        }
    }
};

DASHCAM_TEST_MAIN(TestTrackFormTable)
#include "tst_trackformtable.moc"
