// The forms that write one record per track sample (Rove, Vantrue N2S): each read from
// records written from its layout, through its reader and the whole dispatch, read back the
// same by exiftool where it reads the form, and never misread from broken or foreign samples.
#include "fixtures/Fixtures.h"
#include "fixtures/RecordFormFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

using fixtures::clockOf;
using fixtures::FormFix;
using fixtures::toolClock;

namespace {

using Reader = bool (*)(ByteSource &, Track &);

// One row of the test table: the records to put into a track, the reader meant for them, and what
// must come back. The tests share these rows and look them up by index.
struct Case
{
    QString form;
    Reader read;
    const char *entry;
    QVector<QByteArray> samples;
    QVector<FormFix> fixes; // the valid fixes, in order
    // Counts every slot of the track, with or without a fix, so it can exceed fixes.size().
    int slotCount;
    bool peerReads;
    // Largest differences allowed from the fixture, in degrees for each coordinate and in km/h.
    // Place must stay below its limit, while speed may equal it.
    double placeTolerance, speedTolerance;
    bool hasCourse;
};

QVector<Case> cases()
{
    using namespace fixtures;
    QVector<Case> out;
    const QVector<FormFix> d = formDrive(3);
    QVector<QByteArray> rove, r24k, fmas;
    for (const FormFix &f : d) {
        rove << roveTextSample(f);
        r24k << roveSsmdRecord(f);
        fmas << fmasRecord(f);
    }
    out << Case{"rove-gpmd", readRoveGpmd, "gpmd", rove, d, 3, true, 2e-6, 1e-9, false};
    out << Case{"rove-ssmd", readRoveSsmd, "ssmd", r24k, d, 3, false, 1e-9, 0.93, false};
    out << Case{"vantrue-fmas", readVantrueFmas, "gpmd", fmas, d, 3, true, 3e-6, 0.81, true};
    // The first samples empty or without a fix: the form is still recognised.
    FormFix noFix = d[0];
    // Four samples go in and three slots must come out, two of them fixes (d.mid(1)). One slot
    // therefore has no fix, and one of the first two samples leaves no slot at all.
    out << Case{"vantrue-fmas", readVantrueFmas,
                "gpmd",         {QByteArray(), fmasRecord(noFix, 'V'), fmas[1], fmas[2]},
                d.mid(1),       3,
                false,          3e-6,
                0.81,           true};
    return out;
}

} // namespace

class TestRecordForms : public QObject
{
    Q_OBJECT
private slots:
    // Rows carry an index into cases(), not the Case itself. The index in the name keeps rows
    // apart when a form occurs twice, as with "vantrue-fmas #2" and "vantrue-fmas #3".
    void readsItsFixture_data()
    {
        QTest::addColumn<int>("index");
        const QVector<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(QString("%1 #%2").arg(all[i].form).arg(i))) << i;
    }

    void readsItsFixture()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        MemoryByteSource source(fixtures::recordTrackFile(c.entry, c.samples));
        Track own, dispatched;
        // Both reads use the same source, so the dispatch must work after the form's own reader
        // has been through it.
        QVERIFY(c.read(source, own));
        QVERIFY(readEmbeddedTrack(source, dispatched));
        QCOMPARE(own.form, c.form);
        QCOMPARE(dispatched.form, c.form);
        QCOMPARE(dispatched.samples.size(), c.slotCount);
        // Must hold before the loop below: k advances once per valid sample, and equal counts keep
        // c.fixes[k++] in range.
        QCOMPARE(dispatched.validCount(), c.fixes.size());
        int k = 0;
        for (const TrackSample &s : dispatched.samples) {
            // Checked ahead of the skip, so slots without a fix need a time as well.
            QVERIFY(s.hasTime());
            if (!s.valid)
                continue;
            const FormFix &f = c.fixes[k++];
            QVERIFY2(std::fabs(s.latitude - f.lat) < c.placeTolerance &&
                         std::fabs(s.longitude - f.lon) < c.placeTolerance,
                     qPrintable(QString("%1: %2 %3")
                                    .arg(k)
                                    .arg(s.latitude, 0, 'f', 8)
                                    .arg(s.longitude, 0, 'f', 8)));
            QCOMPARE(s.clockMs, clockOf(f));
            QVERIFY2(std::fabs(s.speedKmh - f.kmh) <= c.speedTolerance,
                     qPrintable(QString::number(s.speedKmh)));
            if (c.hasCourse)
                QCOMPARE(s.course, f.course);
        }
    }

    void peerReadsTheSame_data() { readsItsFixture_data(); }
    void peerReadsTheSame()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        if (!c.peerReads)
            QSKIP("no peer check for this case (exiftool does not read the form, or the case is "
                  "ours alone)");
        const QString path = fixtures::tempPath(QString("peer-%1.mp4").arg(index));
        // exiftool and readTrack both work from a path, so the recording has to be on disk here.
        QVERIFY(fixtures::writeFile(path, fixtures::recordTrackFile(c.entry, c.samples)));
        bool ok = false;
        const QVector<fixtures::ToolFix> tool = fixtures::exiftoolFixes(path, &ok);
        if (!ok)
            QSKIP("exiftool is not installed");
        Track ours;
        QVERIFY(readTrack(path, ours));
        QVector<TrackSample> fixes;
        // The tool's list is compared by position with the valid samples alone; slots without a
        // fix would shift every later pair.
        for (const TrackSample &s : ours.samples)
            if (s.valid)
                fixes << s;
        QCOMPARE(tool.size(), fixes.size());
        for (int i = 0; i < tool.size(); ++i) {
            QVERIFY2(std::fabs(tool[i].lat - fixes[i].latitude) < 1e-6 &&
                         std::fabs(tool[i].lon - fixes[i].longitude) < 1e-6,
                     qPrintable(QString("%1: %2,%3").arg(i).arg(tool[i].lat).arg(tool[i].lon)));
            QCOMPARE(toolClock(tool[i].time), fixes[i].clockMs);
            if (tool[i].hasSpeed)
                QVERIFY2(std::fabs(tool[i].speed - fixes[i].speedKmh) < 0.01,
                         qPrintable(QString::number(tool[i].speed)));
            if (tool[i].hasCourse)
                QVERIFY(std::fabs(tool[i].course - fixes[i].course) < 0.01);
        }
    }

    // Every cut of a record, random bytes and foreign samples: no crash, no fix beyond the
    // fixture's, and a track of other records is not claimed.
    void hostileSamples_data() { readsItsFixture_data(); }
    void hostileSamples()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        // The last sample holds a full record in each case, whereas the first may be empty and
        // leave nothing to cut or alter.
        const QByteArray record = c.samples.last();
        // Cuts run 0, 3, 6 and so on, below the full size, so the intact record is never tried.
        // The reader may accept or refuse the track, but no fix may come out.
        for (int cut = 0; cut < record.size(); cut += 3) {
            MemoryByteSource source(fixtures::recordTrackFile(c.entry, {record.left(cut)}));
            Track t;
            c.read(source, t);
            QVERIFY(t.validCount() == 0);
        }
        // A fixed seed per row makes a failing round repeatable.
        QRandomGenerator random(index + 7);
        for (int round = 0; round < 300; ++round) {
            QByteArray r = record;
            // Six picks may hit the same byte twice, so at most six bytes change. The altered
            // record can still hold a readable fix, so results go unchecked and the round only has
            // to finish.
            for (int k = 0; k < 6; ++k)
                r[int(random.bounded(r.size()))] = char(random.bounded(256));
            MemoryByteSource source(fixtures::recordTrackFile(c.entry, {r}));
            Track t;
            c.read(source, t);
            readEmbeddedTrack(source, t);
        }
        MemoryByteSource foreign(fixtures::recordTrackFile(c.entry, {QByteArray(300, '\x5a')}));
        Track t;
        // A refusal must also leave the track empty, not half filled.
        QVERIFY(!c.read(foreign, t));
        QVERIFY(t.isEmpty());
    }
};

DASHCAM_TEST_MAIN(TestRecordForms)
#include "tst_recordforms.moc"
