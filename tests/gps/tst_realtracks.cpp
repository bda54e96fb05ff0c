// Real NMEA logs and recordings made by others: a log's RMC sentences carried one per second
// in a subtitle stream come back as exactly the fixes a direct reading of the log gives, and
// no log or recording crashes the readers. Skipped without the real-data folder.
// test-labels: slow
// test-timeout: 900
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/TrackLoader.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The track rule applied to the sentences themselves.
QVector<VcLocation> directReading(const QStringList &sentences)
{
    QVector<VcLocation> track;
    for (const QString &s : sentences) {
        VcLocation l;
        if (l.parse(s.toLatin1().constData()) != 0)
            continue;
        if (!track.isEmpty() && sameTimestamp(track.last(), l))
            continue;
        track.append(l);
    }
    return track;
}

bool identical(const VcLocation &a, const VcLocation &b)
{
    return a.valid == b.valid && a.latitude == b.latitude && a.longitude == b.longitude &&
           a.speed == b.speed && a.gsensorX == b.gsensorX && a.gsensorY == b.gsensorY &&
           a.gsensorZ == b.gsensorZ && sameTimestamp(a, b);
}

void silence(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

class TestRealTracks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (fixtures::realdataDir().isEmpty())
            QSKIP("no real-data folder");
    }

    void logs_neverCrashTheParser_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &log : fixtures::realLogs())
            QTest::newRow(qPrintable(QFileInfo(log).fileName())) << log;
    }

    // Every line, raw and decoded, through both parsers; then the whole file at once.
    void logs_neverCrashTheParser()
    {
        QFETCH(QString, path);
        const QByteArray raw = readAll(path);
        const QByteArray text = fixtures::logText(raw);
        int samples = 0;
        for (const QByteArray &bytes : {raw, text}) {
            for (const QByteArray &line : fixtures::logLines(bytes)) {
                VcLocation l;
                const int r = l.parse(line.constData());
                QVERIFY(r == 0 || r == -1);
                samples += r == 0;
                // The sentence parser sees NUL bytes and all as characters.
                VcLocation s;
                const int rs = s.parseSentence(QString::fromLatin1(line));
                QVERIFY(rs == 0 || rs == -1);
            }
            VcLocation whole;
            const int r = whole.parse(bytes.constData());
            QVERIFY(r == 0 || r == -1);
        }
        // Old receivers' RMC sentences of 12 fields are not read; all others are.
        if (!directReading(fixtures::rmcSentences(raw)).isEmpty())
            QVERIFY(samples > 0);
    }

    void logs_throughSubtitleStream_data() { logs_neverCrashTheParser_data(); }

    void logs_throughSubtitleStream()
    {
        QFETCH(QString, path);
        const QStringList sentences = fixtures::rmcSentences(readAll(path));
        if (sentences.isEmpty())
            QSKIP("no RMC sentence in this log");
        const QVector<VcLocation> expected = directReading(sentences);
        const QString recording =
            fixtures::sentenceRecording(QFileInfo(path).fileName() + ".mp4", sentences);
        QVERIFY(!recording.isEmpty());

        QVector<VcLocation> track;
        qInstallMessageHandler(silence);
        const bool read = readSubtitleTrack(recording, track);
        qInstallMessageHandler(nullptr);
        qInfo("%d sentences, %d samples", int(sentences.size()), int(expected.size()));
        QCOMPARE(read, !expected.isEmpty());
        QCOMPARE(track.size(), expected.size());
        for (int i = 0; i < track.size(); ++i)
            QVERIFY2(identical(track[i], expected[i]),
                     qPrintable(QString("sample %1 of %2").arg(i).arg(sentences.size())));
        // Nothing in a log is a gps0 box.
        QVERIFY(!readBoxTrack(path, track));
    }

    void recordings_yieldNothing_data()
    {
        QTest::addColumn<QString>("path");
        static const QStringList media = {"mp4", "mov", "avi", "mts"};
        QDirIterator it(fixtures::realdataDir(), QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) {
            const QString p = it.next();
            // The camera samples carry tracks in the camera forms; their own table checks them.
            if (p.contains(QLatin1String("/cameras/")))
                continue;
            if (media.contains(QFileInfo(p).suffix().toLower()))
                paths << p;
        }
        paths.sort();
        for (const QString &p : paths)
            QTest::newRow(qPrintable(QFileInfo(p).fileName())) << p;
    }

    // None of the recordings outside the camera samples stores a track in a classic form (the
    // anonymised camera file's cues are NMEA without "$"); all must simply yield nothing.
    void recordings_yieldNothing()
    {
        QFETCH(QString, path);
        qInstallMessageHandler(silence);
        QVector<VcLocation> track;
        const bool subtitle = readSubtitleTrack(path, track);
        const bool box = readBoxTrack(path, track);
        qInstallMessageHandler(nullptr);
        QVERIFY(!subtitle);
        QVERIFY(!box);
    }
};

DASHCAM_TEST_MAIN(TestRealTracks)
#include "tst_realtracks.moc"
