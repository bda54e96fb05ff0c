// test-timeout: 300
// Frame steps on the engine: one picture forward, exactly the picture before back, also
// across key pictures, for H.264 with B-frames, HEVC (open GOPs) and motion JPEG; back from the
// first picture and forward from the last stay; exact seeks and the last picture while paused.
#include "fixtures/PlayerFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "media/PictureSink.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace {

struct Shown
{
    double pts = 0;
    QByteArray planes; // digest of the visible bytes of Y, U and V
};

// Keeps what each picture looked like; called from the presentation thread.
class RecordingSink : public PictureSink
{
public:
    void showPicture(PicturePtr picture) override
    {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? picture->width / 2 : picture->width;
            const int h = plane ? picture->height / 2 : picture->height;
            for (int row = 0; row < h; ++row)
                hash.addData(reinterpret_cast<const char *>(picture->planes[plane]) +
                                 size_t(row) * size_t(picture->strides[plane]),
                             w);
        }
        QMutexLocker lock(&mutex);
        shown.push_back({picture->pts, hash.result()});
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return shown.size();
    }
    Shown last()
    {
        QMutexLocker lock(&mutex);
        return shown.isEmpty() ? Shown() : shown.last();
    }
    // Waits for the picture after the `before`th; false when none comes.
    bool waitBeyond(int before, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return count() > before; }, ms);
    }

private:
    QMutex mutex;
    QVector<Shown> shown;
};

fixtures::Recording clipOf(const QString &codec)
{
    fixtures::Recording r;
    r.seconds = 4;
    r.rate = "25";
    r.width = 192;
    r.height = 108;
    if (codec == "h264") {
        r.videoCodec = "libx264";
        r.extraArgs = QStringList{"-bf", "3", "-g", "12", "-keyint_min", "12"};
    } else if (codec == "hevc") {
        r.videoCodec = "libx265";
        r.extraArgs = QStringList{
            "-x265-params", "keyint=12:min-keyint=12:bframes=3:log-level=error", "-tag:v", "hvc1"};
    } else {
        r.container = fixtures::Recording::Avi;
        r.videoCodec = "mjpeg";
        r.pixelFormat = "yuvj422p";
    }
    return r;
}

} // namespace

class TestFrameStep : public QObject
{
    Q_OBJECT
    VcFFPlayer *player = nullptr;
    RecordingSink *sink = nullptr;

    // Opens, plays into the file a little and pauses.
    bool openPaused(const QString &path)
    {
        player->setPictureSink(sink);
        if (player->open(path.toUtf8().constData()) < 0)
            return false;
        if (!QTest::qWaitFor([&] { return sink->last().pts >= 1.0; }, 10000))
            return false;
        player->pause();
        return !player->isPlaying();
    }
    // One step; the picture it showed, or an empty record when none came.
    Shown step(int direction)
    {
        const int before = sink->count();
        if (direction > 0)
            player->stepForward();
        else
            player->stepBack();
        return sink->waitBeyond(before) ? sink->last() : Shown();
    }

private slots:
    void init()
    {
        sink = new RecordingSink;
        // Faster than real time: what is checked is which pictures come, not when.
        player = new VcFFPlayer(std::make_shared<SimulatedClock>(8));
    }
    void cleanup()
    {
        delete player;
        delete sink;
    }

    void thirtyForwardThenThirtyBack_returnsToTheSamePicture_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::newRow("H.264 with B-frames") << "h264";
        QTest::newRow("HEVC") << "hevc";
        QTest::newRow("motion JPEG") << "mjpeg";
    }
    void thirtyForwardThenThirtyBack_returnsToTheSamePicture()
    {
        QFETCH(QString, codec);
        const QString path =
            fixtures::cachedRecording(codec + (codec == "mjpeg" ? ".avi" : ".mp4"), clipOf(codec));
        QVERIFY(!path.isEmpty());
        QVERIFY(openPaused(path));
        const double interval = 1.0 / 25;
        // The paused picture settles: the last one the sink got is the one shown.
        QTest::qWait(100);
        QVector<Shown> trail{sink->last()};
        for (int i = 0; i < 30; ++i) {
            const Shown next = step(+1);
            QVERIFY2(!next.planes.isEmpty(), qPrintable(QString("forward step %1").arg(i)));
            // Exactly the next picture: one interval on, and a new picture.
            QVERIFY2(std::fabs(next.pts - trail.last().pts - interval) < 1e-3,
                     qPrintable(QString("%1 after %2").arg(next.pts).arg(trail.last().pts)));
            QVERIFY(next.planes != trail.last().planes);
            trail << next;
        }
        QVERIFY(!player->isPlaying());
        for (int i = 29; i >= 0; --i) {
            const Shown back = step(-1);
            QVERIFY2(!back.planes.isEmpty(), qPrintable(QString("back step to %1").arg(i)));
            QCOMPARE(back.pts, trail[i].pts);
            QVERIFY2(back.planes == trail[i].planes,
                     qPrintable(
                         QString("back step to %1 (%2) shows other planes").arg(i).arg(back.pts)));
        }
        // And forward again from there: the picture after, not a repeat.
        const Shown again = step(+1);
        QCOMPARE(again.pts, trail[1].pts);
        QVERIFY(again.planes == trail[1].planes);
    }

    void backFromTheFirstPicture_andForwardFromTheLast_stay()
    {
        const QString path = fixtures::cachedRecording("h264.mp4", clipOf("h264"));
        QVERIFY(openPaused(path));
        int before = sink->count();
        player->seekExact(0);
        QVERIFY(sink->waitBeyond(before));
        const Shown first = sink->last();
        QVERIFY(first.pts < 1e-3);
        const Shown back = step(-1);
        QCOMPARE(back.pts, first.pts);
        QVERIFY(back.planes == first.planes);
        QVERIFY(step(+1).pts > first.pts);

        const QVector<double> times = fixtures::pictureTimes(path);
        QVERIFY(!times.isEmpty());
        before = sink->count();
        player->showLastPicture();
        QVERIFY(sink->waitBeyond(before));
        const Shown last = sink->last();
        QVERIFY2(std::fabs(last.pts - (times.last() - times.first())) < 1e-3,
                 qPrintable(QString("%1 vs %2").arg(last.pts).arg(times.last())));
        before = sink->count();
        player->stepForward();
        QTest::qWait(300);
        QCOMPARE(sink->count(), before);
        // From the end a back step still works.
        const Shown beforeLast = step(-1);
        QVERIFY(std::fabs(last.pts - beforeLast.pts - 1.0 / 25) < 1e-3);
    }

    void exactSeekWhilePaused_showsThePictureAtTheTarget_andPlayGoesOn()
    {
        const QString path = fixtures::cachedRecording("h264.mp4", clipOf("h264"));
        QVERIFY(openPaused(path));
        const int before = sink->count();
        // Between key pictures (every 0.48 s): the pictures before it are decoded, not shown.
        player->seekExact(2.1);
        QVERIFY(sink->waitBeyond(before));
        QTest::qWait(200);
        QCOMPARE(sink->count(), before + 1);
        QVERIFY2(std::fabs(sink->last().pts - 2.12) < 1e-3,
                 qPrintable(QString::number(sink->last().pts)));
        QCOMPARE(player->videoTime(), sink->last().pts);
        player->play();
        QVERIFY(sink->waitBeyond(before + 1));
        QVERIFY(sink->last().pts > 2.12);
        // Steps do nothing while playing.
        player->stepBack();
        QVERIFY(QTest::qWaitFor([&] { return sink->last().pts > 2.5; }, 5000));
    }
};

DASHCAM_TEST_MAIN(TestFrameStep)
#include "tst_framestep.moc"
