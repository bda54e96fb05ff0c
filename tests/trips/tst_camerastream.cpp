// The other camera's stream against a front clock driven by hand: at each front time the
// latest picture not after it, through seeks back and far ahead, a later start, the end of
// the clip, and files that do not open.
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "media/PictureSink.h"
#include "media/VcYUV420P.h"
#include "trips/CameraStream.h"

#include <QFile>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Keeps the times of the pictures it is given.
class RecordingSink : public PictureSink
{
public:
    void showPicture(PicturePtr picture) override
    {
        QMutexLocker lock(&mutex);
        times << picture->pts;
    }
    QVector<double> shown()
    {
        QMutexLocker lock(&mutex);
        return times;
    }
    double last()
    {
        QMutexLocker lock(&mutex);
        return times.isEmpty() ? -1 : times.last();
    }

private:
    QMutex mutex;
    QVector<double> times;
};

// The rear clips are 10 fps: the picture due at `t` is the tenth at or before it.
double dueAt(double t)
{
    return std::floor(t * 10 + 1e-6) / 10;
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 0.002;
}

} // namespace

class TestCameraStream : public QObject
{
    Q_OBJECT
    QString rear;

private slots:
    void initTestCase()
    {
        const QString card = cardfixtures::card();
        QVERIFY(!card.isEmpty());
        rear = card + "/DCIM/2024_0315_142530_0001R.MP4";
    }

    void playback_showsTheLatestPictureNotAfterTheFront()
    {
        CameraStream stream;
        RecordingSink sink;
        stream.setSink(&sink);
        stream.open(rear);
        QVERIFY(stream.waitOpened());
        // A 30 fps front: three front pictures per rear picture.
        for (int i = 0; i < 300; ++i) {
            const double t = i / 30.0;
            stream.showAt(t);
            QVERIFY2(QTest::qWaitFor([&] { return near(sink.last(), dueAt(t)); }, 5000),
                     qPrintable(QString("front %1 rear %2").arg(t).arg(sink.last())));
        }
        const QVector<double> shown = sink.shown();
        QCOMPARE(shown.size(), 100);
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(shown[i] > shown[i - 1]);
        const CameraStream::Stats stats = stream.stats();
        QVERIFY(stats.worstLead <= 0.002);
        QCOMPARE(stats.seeks, 0);
    }

    void seeks_backAndFarAhead()
    {
        CameraStream stream;
        RecordingSink sink;
        stream.setSink(&sink);
        stream.open(rear);
        QVERIFY(stream.waitOpened());
        const double times[] = {0, 8.0, 2.05, 2.1, 7.33, 0.0, 9.99};
        for (double t : times) {
            stream.showAt(t);
            QVERIFY2(QTest::qWaitFor([&] { return near(sink.last(), dueAt(t)); }, 5000),
                     qPrintable(QString("front %1 rear %2").arg(t).arg(sink.last())));
        }
        QVERIFY(stream.stats().seeks >= 4);
        // After the end the last picture stands.
        stream.showAt(25);
        QVERIFY(QTest::qWaitFor([&] { return near(sink.last(), 9.9); }, 5000));
        QVERIFY(stream.stats().worstLead <= 0.002);
    }

    void laterStart_waitsForItsFirstPicture()
    {
        CameraStream stream;
        RecordingSink sink;
        stream.setSink(&sink);
        stream.open(rear, 1.0);
        QVERIFY(stream.waitOpened());
        stream.showAt(0.5);
        QTest::qWait(200);
        QVERIFY(sink.shown().isEmpty());
        stream.showAt(1.55);
        QVERIFY(QTest::qWaitFor([&] { return near(sink.last(), 0.5); }, 5000));
    }

    void paused_showsNothingNew_andClosesCleanly()
    {
        CameraStream stream;
        RecordingSink sink;
        stream.setSink(&sink);
        stream.open(rear);
        QVERIFY(stream.waitOpened());
        stream.showAt(3.0);
        QVERIFY(QTest::qWaitFor([&] { return near(sink.last(), 3.0); }, 5000));
        const int before = sink.shown().size();
        // The same front time again (a pause, a repainted picture): nothing new.
        stream.showAt(3.0);
        stream.showAt(3.0);
        QTest::qWait(100);
        QCOMPARE(sink.shown().size(), before);
        stream.close();
        QVERIFY(!stream.isOpen());
        stream.showAt(4.0); // closed: ignored
        QTest::qWait(50);
        QCOMPARE(sink.shown().size(), before);
    }

    // The clip opens on the stream's thread, which says so; a close while it opens returns.
    void open_offTheCallingThread_andCloseWhileOpening()
    {
        CameraStream stream;
        std::atomic<bool> elsewhere{false};
        std::atomic<int> decided{-1};
        const std::thread::id caller = std::this_thread::get_id();
        stream.open(rear, 0, [&](bool plays) {
            elsewhere = std::this_thread::get_id() != caller;
            decided = plays;
        });
        QVERIFY(stream.waitOpened());
        QCOMPARE(stream.state(), CameraStream::State::Open);
        QVERIFY(QTest::qWaitFor([&] { return decided == 1; }, 5000));
        QVERIFY(elsewhere);
        for (int i = 0; i < 5; ++i) {
            stream.open(rear);
            stream.close();
            QCOMPARE(stream.state(), CameraStream::State::Closed);
            QVERIFY(!stream.isOpen());
        }
    }

    void brokenFiles_doNotOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << fixtures::tempPath("no-such-rear.mp4");
        QTest::newRow("empty") << fixtures::standard(fixtures::Standard::ZeroBytes);
        QTest::newRow("text") << fixtures::standard(fixtures::Standard::NotMedia);
    }
    void brokenFiles_doNotOpen()
    {
        QFETCH(QString, path);
        CameraStream stream;
        std::atomic<int> decided{-1};
        stream.open(path, 0, [&](bool plays) { decided = plays; });
        QVERIFY(!stream.waitOpened());
        QCOMPARE(stream.state(), CameraStream::State::Failed);
        QVERIFY(!stream.isOpen());
        QVERIFY(QTest::qWaitFor([&] { return decided == 0; }, 5000));
        stream.showAt(1.0);
        stream.close();
        QCOMPARE(stream.state(), CameraStream::State::Closed);
    }

    // A clip cut in the middle plays what it has and ends there.
    void truncatedClip_endsAtWhatItHas()
    {
        const QString cut = fixtures::tempPath("cut-rear.mp4");
        fixtures::Recording r;
        r.seconds = 4;
        r.width = 96;
        r.height = 64;
        r.rate = "10";
        r.audio = false;
        r.extraArgs = QStringList{"-movflags", "+faststart"};
        QVERIFY(fixtures::make(r, cut));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        CameraStream stream;
        RecordingSink sink;
        stream.setSink(&sink);
        stream.open(cut);
        if (!stream.waitOpened())
            return; // FFmpeg may refuse the header; nothing else to check then
        stream.showAt(3.9);
        QTest::qWait(500);
        stream.showAt(3.95);
        QTest::qWait(300);
        QVERIFY(sink.last() < 3.95);
    }
};

DASHCAM_TEST_MAIN(TestCameraStream)
#include "tst_camerastream.moc"
