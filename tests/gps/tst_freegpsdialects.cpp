// The freeGPS block dialects: each read from a block written from its layout, through its own
// reader and through the whole dispatch, read back the same by exiftool where it reads the
// dialect, and never misread from broken, truncated or foreign blocks.
#include "fixtures/CameraFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/FreeGpsFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraTrack.h"
#include "gps/FreeGpsDialects.h"
#include "gps/TrackForms.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

using fixtures::clockOf;
using fixtures::FormFix;
using fixtures::toolClock;

namespace {

const FreeGpsDialect *dialect(const QString &form)
{
    for (const FreeGpsDialect &d : freeGpsDialects())
        if (form == d.form)
            return &d;
    return nullptr;
}

struct Case
{
    QString form;
    QByteArray file;
    QVector<FormFix> fixes;       // the valid fixes, in order
    int slotCount;                // samples including no-fix slots
    bool peerReads;               // exiftool 12.57 reads this dialect
    double speedTolerance;        // km/h: what the form's own rounding allows
    double placeTolerance = 1e-6; // degrees: floats hold DDmm to about a metre
    bool hasClock = true;
    bool hasCourse = true;
};

QVector<Case> cases()
{
    using namespace fixtures;
    QVector<Case> out;
    {
        // One record per block as the peer reads it; a 10 Hz block of several records.
        const QVector<FormFix> d = formDrive(4);
        QVector<QByteArray> blocks;
        for (const FormFix &f : d)
            blocks << nextbase512gBlock({f});
        out << Case{"nextbase-512g", novatekFile(blocks, false), d, 4, true, 0.02};
        const QVector<FormFix> tenHz = formDrive(10, 0.1);
        out << Case{
            "nextbase-512g", novatekFile({nextbase512gBlock(tenHz)}, true), tenHz, 10, false, 0.02};
    }
    // One block per fix, with and without the index; float layouts to a metre.
    const QVector<FormFix> d = formDrive(3);
    const auto blocks = [&](QByteArray (*write)(const FormFix &)) {
        QVector<QByteArray> b;
        for (const FormFix &f : d)
            b << write(f);
        return b;
    };
    out << Case{
        "vantrue-horsontech", novatekFile(blocks(horsontechBlock), true), d, 3, true, 1e-3, 2e-5};
    out << Case{"akaso", novatekFile(blocks(akasoBlock), true), d, 3, true, 1e-3, 2e-5};
    out << Case{"transcend-drivepro", novatekFile(blocks(transcendBlock), true), d, 3, true, 1e-3};
    out << Case{"freegps-doubles", novatekFile(blocks(doublesBlock), false), d, 3, true, 1e-9};
    Case iqs{"freegps-iqs", novatekFile(blocks(iqsBlock), false), d, 3, true, 0.02};
    iqs.hasCourse = false;
    out << iqs;
    // The peer reads INNOVV records with a pattern that stops at a line-feed byte, so its
    // check runs on one record per block; the block of several records is ours alone.
    Case innovv{"innovv", novatekFile({innovvBlock(d)}, false), d, 3, false, 1e-3, 2e-5};
    innovv.hasClock = false;
    out << innovv;
    innovv.peerReads = true;
    innovv.fixes.clear();
    QVector<QByteArray> innovvBlocks;
    for (const FormFix &f : formDrive(5)) {
        const QByteArray b = innovvBlock({f});
        if (b.mid(16, 32).contains('\n'))
            continue;
        innovv.fixes << f;
        innovvBlocks << b;
    }
    innovv.slotCount = innovv.fixes.size();
    innovv.file = novatekFile(innovvBlocks, false);
    out << innovv;
    out << Case{"akaso-encrypted", novatekFile(blocks(akasoEncryptedBlock), true), {}, 3, false, 0};
    // The peer (12.57) reads neither the body camera's degrees nor E-ACE's text.
    out << Case{
        "transcend-bodycam", novatekFile(blocks(bodyCamBlock), true), d, 3, false, 1e-3, 2e-5};
    for (int key : {-1, 0, 7, 19}) {
        QVector<QByteArray> b;
        for (const FormFix &f : d)
            b << eaceBlock(f, key);
        out << Case{"eace", novatekFile(b, true), d, 3, false, 1e-3};
    }
    {
        QVector<QByteArray> b;
        for (const FormFix &f : d)
            b << eaceBlock(f, 99);
        out << Case{"eace-encrypted", novatekFile(b, true), {}, 3, false, 0};
    }
    // ATC: each block the ring so far; the peer reads it only by its media-data scan.
    {
        QVector<QByteArray> b;
        for (int i = 0; i < d.size(); ++i)
            b << atcBlock(d.mid(0, i + 1));
        out << Case{"freegps-atc", novatekFile(b, false), d, 3, true, 0.02};
    }
    return out;
}

} // namespace

class TestFreeGpsDialects : public QObject
{
    Q_OBJECT
private slots:
    void readsItsFixture_data()
    {
        QTest::addColumn<int>("index");
        const QVector<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(QString("%1 #%2").arg(all[i].form).arg(i))) << i;
    }

    // The dialect's own reader and the whole dispatch give the same fixes, to the precision
    // the form stores.
    void readsItsFixture()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        const FreeGpsDialect *d = dialect(c.form);
        QVERIFY(d);
        MemoryByteSource source(c.file);
        Track own, dispatched;
        QVERIFY(readFreeGpsDialect(source, own, *d));
        QVERIFY(readEmbeddedTrack(source, dispatched));
        QCOMPARE(dispatched.form, c.form);
        QCOMPARE(own.form, c.form);
        QCOMPARE(dispatched.samples.size(), c.slotCount);
        QCOMPARE(dispatched.validCount(), c.fixes.size());
        int k = 0;
        for (const TrackSample &s : dispatched.samples) {
            if (!s.valid)
                continue;
            const FormFix &f = c.fixes[k++];
            QVERIFY2(std::fabs(s.latitude - f.lat) < c.placeTolerance &&
                         std::fabs(s.longitude - f.lon) < c.placeTolerance,
                     qPrintable(QString("%1: %2 %3")
                                    .arg(k)
                                    .arg(s.latitude, 0, 'f', 8)
                                    .arg(s.longitude, 0, 'f', 8)));
            if (c.hasClock)
                QCOMPARE(s.clockMs, clockOf(f));
            else
                QVERIFY(!s.hasClock());
            QVERIFY2(std::fabs(s.speedKmh - f.kmh) <= c.speedTolerance,
                     qPrintable(QString::number(s.speedKmh)));
            if (c.hasCourse)
                QVERIFY2(std::fabs(s.course - f.course) < 0.01,
                         qPrintable(QString::number(s.course)));
        }
    }

    // The peer reads the same fixes from the same file, where it reads the dialect at all.
    void peerReadsTheSame_data() { readsItsFixture_data(); }
    void peerReadsTheSame()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        if (!c.peerReads)
            QSKIP("exiftool does not read this fixture whole (the form, or all rows of a block)");
        const QString path = fixtures::tempPath(QString("peer-%1.mp4").arg(index));
        QVERIFY(fixtures::writeFile(path, c.file));
        bool ok = false;
        const QVector<fixtures::ToolFix> tool = fixtures::exiftoolFixes(path, &ok);
        if (!ok)
            QSKIP("exiftool is not installed");
        Track ours;
        QVERIFY(readTrack(path, ours));
        QVector<TrackSample> fixes;
        for (const TrackSample &s : ours.samples)
            if (s.valid)
                fixes << s;
        QCOMPARE(tool.size(), fixes.size());
        for (int i = 0; i < tool.size(); ++i) {
            QVERIFY2(std::fabs(tool[i].lat - fixes[i].latitude) < 1e-6 &&
                         std::fabs(tool[i].lon - fixes[i].longitude) < 1e-6,
                     qPrintable(QString("%1: %2,%3").arg(i).arg(tool[i].lat).arg(tool[i].lon)));
            if (!tool[i].time.startsWith('-'))
                QCOMPARE(toolClock(tool[i].time), fixes[i].clockMs);
            if (tool[i].hasSpeed)
                QVERIFY(std::fabs(tool[i].speed - fixes[i].speedKmh) < 0.01);
            if (tool[i].hasCourse)
                QVERIFY(std::fabs(tool[i].course - fixes[i].course) < 0.01);
        }
    }

    // Every cut of the first block, bytes flipped at random and all-zero blocks: no crash, no
    // fix that the fixture did not hold, nothing read past what was given.
    void hostileBlocks_data() { readsItsFixture_data(); }
    void hostileBlocks()
    {
        QFETCH(int, index);
        const Case c = cases().at(index);
        const FreeGpsDialect *d = dialect(c.form);
        const int mdat = c.file.indexOf("freeGPS ");
        QVERIFY(mdat > 0);
        for (int cut = mdat; cut < qMin(c.file.size(), mdat + kFreeGpsBlockRead); cut += 5) {
            MemoryByteSource source(c.file.left(cut));
            Track t;
            readEmbeddedTrack(source, t);
            QVERIFY(t.validCount() <= c.fixes.size());
            readFreeGpsDialect(source, t, *d);
        }
        QRandomGenerator random(index + 19);
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes = c.file;
            for (int k = 0; k < 8; ++k)
                bytes[mdat + int(random.bounded(kFreeGpsBlockRead))] = char(random.bounded(256));
            MemoryByteSource source(bytes);
            Track t;
            readEmbeddedTrack(source, t);
            readFreeGpsDialect(source, t, *d);
        }
        QByteArray zeros = c.file;
        zeros.replace(mdat + 8, kFreeGpsBlockRead - 8, QByteArray(kFreeGpsBlockRead - 8, '\0'));
        MemoryByteSource source(zeros);
        Track t;
        QVERIFY(!readFreeGpsDialect(source, t, *d) || t.validCount() < qMax(1, c.fixes.size()));
    }

    // An ATC ring that has wrapped: the newest record is the block's fix, wherever it sits.
    void atcTakesTheNewestOfTheRing()
    {
        const QVector<FormFix> d = fixtures::formDrive(4);
        MemoryByteSource source(fixtures::novatekFile(
            {fixtures::atcBlock({d[0]}), fixtures::atcBlock({d[3], d[1], d[2]}, 3)}, true));
        Track t;
        QVERIFY(readEmbeddedTrack(source, t));
        QCOMPARE(t.form, QString("freegps-atc"));
        QCOMPARE(t.validCount(), 2);
        QCOMPARE(t.samples.last().clockMs, clockOf(d[3]));
        // A ring whose first slot is still empty is told by its other records.
        QByteArray emptyFirst = fixtures::atcBlock({d[0], d[1]}, 3);
        emptyFirst.replace(emptyFirst.indexOf("freeGPS ") + 44, 52, QByteArray(52, '\0'));
        MemoryByteSource cold(fixtures::novatekFile({emptyFirst}, true));
        QVERIFY(readEmbeddedTrack(cold, t));
        QCOMPARE(t.form, QString("freegps-atc"));
        QCOMPARE(t.samples.last().clockMs, clockOf(d[1]));
    }

    // Without an index, the blocks between the pictures are found from the sample tables: each
    // read about 2 KB deep, the pictures never, so a drive reads a small part of its file. The
    // same blocks where no table tells the pictures apart are searched for.
    void unindexedBlocks_readOnlyBesideThePictures()
    {
        const QVector<FormFix> d = fixtures::formDrive(20);
        QVector<QByteArray> blocks;
        for (const FormFix &f : d)
            blocks << fixtures::akasoBlock(f);
        // Pictures of 200 KB, as an 8 Mbit/s recording's are on the average.
        const QByteArray big = fixtures::freeGpsBetweenPictures(blocks, 200 * 1024);
        MemoryByteSource source(big);
        Track t;
        QVERIFY(readEmbeddedTrack(source, t));
        QCOMPARE(t.form, QString("akaso"));
        QCOMPARE(t.validCount(), 20);
        QVERIFY2(source.bytesRead() < big.size() / 20,
                 qPrintable(QString::number(source.bytesRead())));
        MemoryByteSource identify(big);
        QCOMPARE(QString(identifyEmbedded(identify)->id), QString("akaso"));
        QVERIFY(identify.bytesRead() < big.size() / 20);
        MemoryByteSource untabled(fixtures::novatekFile(blocks, false));
        Track u;
        QVERIFY(readEmbeddedTrack(untabled, u));
        QCOMPARE(u.validCount(), 20);
    }

    // A Novatek block is claimed by no dialect.
    void novatekBlocksStayNovatek()
    {
        fixtures::NovatekFix fix;
        MemoryByteSource source(fixtures::novatekFile({fixtures::novatekBlock(fix, 44)}));
        for (const FreeGpsDialect &d : freeGpsDialects()) {
            Track t;
            QVERIFY2(!readFreeGpsDialect(source, t, d), d.form);
        }
        Track t;
        QVERIFY(readEmbeddedTrack(source, t));
        QCOMPARE(t.form, QString("novatek-freegps"));
    }
};

DASHCAM_TEST_MAIN(TestFreeGpsDialects)
#include "tst_freegpsdialects.moc"
