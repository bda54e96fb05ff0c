// The next recording opened ahead: taken over by the engine's open of its path with the same
// pictures and sound a plain open gives, dropped for any other path, cancelled cleanly while it
// opens (also on a source that blocks), and an unreadable one reported by the open as before.
// Runs on the PulseAudio null sink.
#include "fixtures/PlayerFixtures.h"
#include "fixtures/TestMain.h"
#include "media/AudioResampler.h"
#include "media/MediaQueue.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"
#include "media/Worker.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <memory>

using fixtures::Recording;

namespace {

// Takes every picture and sound chunk as soon as the decode thread queues it, and keeps their
// times: what the engine decoded, independent of clocks and devices.
class CapturePlayer : public VcFFPlayer
{
public:
    QMutex mutex;
    QVector<double> pictures, sound;
    std::atomic<bool> videoDone{false}, soundDone{false};

    void videoLoop(const Worker &self) override
    {
        while (!self.stopRequested()) {
            if (_s.pictures) {
                if (std::optional<QueuedPicture> p = _s.pictures->pop()) {
                    QMutexLocker lock(&mutex);
                    pictures << p->picture->pts;
                    continue;
                }
            }
            if (_s.decodeFinished && (!_s.pictures || _s.pictures->size() == 0))
                break;
            QThread::msleep(1);
        }
        videoDone = true;
    }
    void audioLoop(const Worker &self) override
    {
        while (!self.stopRequested() && _s.converter) {
            if (std::optional<SoundChunk> chunk = _s.converter->pop()) {
                QMutexLocker lock(&mutex);
                sound << chunk->pts;
                continue;
            }
            if (_s.decodeFinished && _s.converter->queuedChunks() == 0)
                break;
            QThread::msleep(1);
        }
        soundDone = true;
    }
    bool hasSound() const { return _s.converter != nullptr; }
    // Until everything decoded has been taken.
    bool waitDone()
    {
        QElapsedTimer t;
        t.start();
        while (!(videoDone && (soundDone || !hasSound()))) {
            if (t.elapsed() > 20000)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        pictures.clear();
        sound.clear();
        videoDone = soundDone = false;
    }
};

QString clip(const QString &name, const Recording &r)
{
    const QString path = fixtures::cachedRecording(name, r);
    if (path.isEmpty())
        qFatal("cannot make %s", qPrintable(name));
    return path;
}

// The pictures decoded against those ffprobe lists (which count from the container's clock).
bool allPictures(const QVector<double> &decoded, const QString &path)
{
    const QVector<double> expected = fixtures::pictureTimes(path);
    if (expected.isEmpty() || decoded.size() != expected.size())
        return false;
    for (int i = 0; i < decoded.size(); ++i)
        if (qAbs(decoded[i] - (expected[i] - expected.first())) > 1e-3)
            return false;
    return true;
}

Recording recording(double seconds)
{
    Recording r;
    r.seconds = seconds;
    r.width = 160;
    r.height = 120;
    return r;
}

} // namespace

class TestClipPreparer : public QObject
{
    Q_OBJECT
private slots:
    void takenOver_decodesAsAPlainOpen_data()
    {
        QTest::addColumn<QString>("path");
        Recording h264 = recording(2);
        QTest::newRow("H.264 with sound") << clip("prep-h264.mp4", h264);
        Recording mute = recording(2);
        mute.audio = false;
        QTest::newRow("H.264 without sound") << clip("prep-mute.mp4", mute);
        Recording mjpeg = recording(2);
        mjpeg.container = Recording::Avi;
        QTest::newRow("motion JPEG") << clip("prep-mjpeg.avi", mjpeg);
        Recording sound = recording(2);
        sound.videoCodec = "none";
        QTest::newRow("sound only") << clip("prep-sound.mp4", sound);
        // Many small packets before the first picture: its sound comes first in the file.
        Recording late = recording(2);
        late.videoSource = "testsrc2=size=160x120:rate=30:duration=2,setpts=PTS+0.5/TB";
        QTest::newRow("pictures starting late") << clip("prep-late.mp4", late);
    }
    // The pictures and the sound of a recording prepared ahead are exactly those of a plain
    // open: none lost, none doubled, none out of order, from the first one on.
    void takenOver_decodesAsAPlainOpen()
    {
        QFETCH(QString, path);
        const QByteArray utf8 = path.toUtf8();
        CapturePlayer player;
        QVERIFY(player.open(utf8.constData()) >= 0);
        QVERIFY(player.waitDone());
        const QVector<double> pictures = player.pictures, sound = player.sound;
        player.stop();
        QVERIFY(!pictures.isEmpty() || !sound.isEmpty());

        player.clear();
        player.prepareNext(utf8.constData());
        QCOMPARE(QString::fromStdString(player.preparedPath()), path);
        QVERIFY(player.open(utf8.constData()) >= 0);
        QCOMPARE(player.preparedTaken(), 1);
        QCOMPARE(player.preparedDropped(), 0);
        QVERIFY(player.preparedPath().empty());
        QVERIFY(player.waitDone());
        QCOMPARE(player.pictures, pictures);
        QCOMPARE(player.sound, sound);
    }

    // Another recording opened: the one prepared is dropped, the other plays from its start.
    void otherPathOpened_preparedDropped()
    {
        const QString a = clip("prep-h264.mp4", recording(2));
        const QString b = clip("prep-other.mp4", recording(1));
        CapturePlayer player;
        player.prepareNext(a.toUtf8().constData());
        // Preparing it again keeps what is under way.
        player.prepareNext(a.toUtf8().constData());
        QVERIFY(player.open(b.toUtf8().constData()) >= 0);
        QCOMPARE(player.preparedTaken(), 0);
        QCOMPARE(player.preparedDropped(), 1);
        QVERIFY(player.preparedPath().empty());
        QVERIFY(player.waitDone());
        QVERIFY(allPictures(player.pictures, b));
        // A new preparation replaces the one before it.
        player.prepareNext(a.toUtf8().constData());
        player.prepareNext(b.toUtf8().constData());
        QCOMPARE(player.preparedDropped(), 2);
        QCOMPARE(QString::fromStdString(player.preparedPath()), b);
    }

    // A stop keeps the recording prepared (it is the next one, not the one playing); a cancel,
    // at any point of its work, and the engine's end drop it and join its worker.
    void stopCancelAndDestruction_whilePreparing()
    {
        const QString a = clip("prep-h264.mp4", recording(2));
        const QString b = clip("prep-other.mp4", recording(1));
        const QByteArray pa = a.toUtf8(), pb = b.toUtf8();
        {
            CapturePlayer player;
            QVERIFY(player.open(pb.constData()) >= 0);
            player.prepareNext(pa.constData());
            player.stop();
            QCOMPARE(QString::fromStdString(player.preparedPath()), a);
            player.clear();
            QVERIFY(player.open(pa.constData()) >= 0);
            QCOMPARE(player.preparedTaken(), 1);
            QVERIFY(player.waitDone());
            QVERIFY(allPictures(player.pictures, a));
        }
        for (int wait : {0, 1, 5, 20}) {
            CapturePlayer player;
            player.prepareNext(pa.constData());
            QThread::msleep(wait);
            player.cancelPrepared();
            QVERIFY(player.preparedPath().empty());
            QCOMPARE(player.preparedDropped(), 1);
            // Cancelled: the open is a plain one.
            QVERIFY(player.open(pa.constData()) >= 0);
            QCOMPARE(player.preparedTaken(), 0);
            QVERIFY(player.waitDone());
            QVERIFY(allPictures(player.pictures, a));
        }
        for (int wait : {0, 1, 5, 20}) {
            // Destroyed while it prepares, with a recording playing and one closing.
            auto player = std::make_unique<CapturePlayer>();
            QVERIFY(player->open(pb.constData()) >= 0);
            player->prepareNext(pa.constData());
            QThread::msleep(wait);
            player->stop();
            player.reset();
        }
    }

    // A source that stops sending in the middle: the preparation's blocked read gives up on
    // the cancel, and the engine's end.
    void blockedSource_cancelEndsTheRead()
    {
        const QString path = clip("prep-h264.mp4", recording(2));
        for (qint64 part : {qint64(600), QFileInfo(path).size() / 2}) {
            {
                fixtures::TcpFeeder feeder(path, part, fixtures::TcpFeeder::Stall);
                QVERIFY(!feeder.url().isEmpty());
                CapturePlayer player;
                player.prepareNext(feeder.url().toUtf8().constData());
                QTest::qWait(200); // into the blocked read
                player.cancelPrepared();
                QVERIFY(player.preparedPath().empty());
            }
            fixtures::TcpFeeder feeder(path, part, fixtures::TcpFeeder::Stall);
            auto player = std::make_unique<CapturePlayer>();
            player->prepareNext(feeder.url().toUtf8().constData());
            QTest::qWait(200);
            player.reset();
        }
    }

    // What cannot be read ahead is opened by the engine itself, which reports it as it would
    // without the preparation.
    void unreadable_reportedByTheOpen()
    {
        const QString good = clip("prep-h264.mp4", recording(2));
        const QString cut = fixtures::tempDir() + "/prep-cut.mp4";
        QFile::remove(cut);
        QVERIFY(QFile::copy(good, cut));
        QVERIFY(QFile::resize(cut, 1500));
        const QString missing = fixtures::tempDir() + "/prep-missing.mp4";
        QFile::remove(missing);
        for (const QString &path : {cut, missing}) {
            const QByteArray utf8 = path.toUtf8();
            CapturePlayer plain;
            const int expected = plain.open(utf8.constData());
            QVERIFY(expected < 0);
            CapturePlayer player;
            player.prepareNext(utf8.constData());
            QCOMPARE(player.open(utf8.constData()), expected);
            QCOMPARE(player.preparedTaken(), 0);
            QCOMPARE(player.preparedDropped(), 1);
            QVERIFY(!player.isOpened());
        }
    }
};

DASHCAM_TEST_MAIN(TestClipPreparer)
#include "tst_clippreparer.moc"
