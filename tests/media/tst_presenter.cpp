// The presenter through its own face: a picture queue, the state it shares and a clock the
// test drives; each picture goes to the sink when the clock reaches it, pictures from before
// a seek are passed over by the serial they were decoded with, the end comes after the last
// picture has lasted its interval, and while paused one picture per step.
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "media/PictureSink.h"
#include "media/PlaybackState.h"
#include "media/Presenter.h"
#include "media/VcFFPlayer.h"
#include "media/Worker.h"

#include <QMutex>
#include <QtTest>

extern "C" {
#include <libavutil/error.h>
}

#include <memory>
#include <vector>

namespace {

class Sink : public PictureSink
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

private:
    QMutex mutex;
    QVector<double> times;
};

struct Ends
{
    QMutex mutex;
    QVector<QPair<int, double>> notices; // type, time; pictures left out
    static void callback(void *data, int type, double current, double)
    {
        auto *self = static_cast<Ends *>(data);
        if (type == VcFFPlayer::NotifyPicture)
            return;
        QMutexLocker lock(&self->mutex);
        self->notices << qMakePair(type, current);
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return notices.size();
    }
};

PicturePtr picture(double pts)
{
    const std::vector<uint8_t> plane(16 * 16, 128);
    auto p =
        std::make_shared<VcYUV420P>(plane.data(), plane.data(), plane.data(), 16, 16, 16, 8, 8);
    p->pts = pts;
    return p;
}

// A state with a stopped clock, no sound and a queue of pictures 40 ms apart.
struct Rig
{
    PlaybackState state;
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>(0);
    Sink sink;
    Ends ends;
    Rig()
    {
        state.clock = clock;
        state.intervalUs = 40000;
        state.sink = &sink;
        state.callback = &Ends::callback;
        state.userData = &ends;
        state.pictures = std::make_unique<MediaQueue<QueuedPicture>>();
        state.pictures->setSignals(&state.presentWake, &state.decodeWake);
    }
    void queue(double pts, int serial)
    {
        state.pictures->push(QueuedPicture{picture(pts), serial});
    }
    bool shows(int count)
    {
        return QTest::qWaitFor([&] { return sink.shown().size() >= count; }, 5000);
    }
};

} // namespace

class TestPresenter : public QObject
{
    Q_OBJECT
private slots:
    void playing_byTheClock_passingOverOlderSerials_endingAfterTheLastInterval()
    {
        Rig rig;
        // Decoded before the seek that made the serial 1: never shown.
        rig.queue(0.0, 0);
        rig.queue(0.04, 0);
        for (double pts : {1.0, 1.04, 1.08})
            rig.queue(pts, 1);
        rig.state.seekCount = 1;
        Presenter presenter(rig.state);
        Worker worker;
        worker.start("present", [&](const Worker &self) { presenter.run(self); });
        // The first at once (two queued behind it, no sound to wait for), the next only when
        // the clock has reached it.
        QVERIFY(rig.shows(1));
        QTest::qWait(50);
        QCOMPARE(rig.sink.shown(), QVector<double>{1.0});
        rig.clock->advance(40000);
        QVERIFY(rig.shows(2));
        rig.clock->advance(40000);
        QVERIFY(rig.shows(3));
        QCOMPARE(rig.sink.shown(), (QVector<double>{1.0, 1.04, 1.08}));
        // Read to the end: the last picture still lasts its interval.
        rig.state.readResult = AVERROR_EOF;
        rig.state.decodeFinished = true;
        rig.state.presentWake.notify();
        QTest::qWait(50);
        QCOMPARE(rig.ends.count(), 0);
        rig.clock->advance(40000);
        QVERIFY(QTest::qWaitFor([&] { return rig.ends.count() == 1; }, 5000));
        QCOMPARE(rig.ends.notices.first(), qMakePair(int(VcFFPlayer::NotifyFinished), 1.08));
        worker.requestStop();
        rig.state.presentWake.notify();
        worker.stop();
    }

    void paused_onePicturePerStep()
    {
        Rig rig;
        for (int i = 0; i < 5; ++i)
            rig.queue(i * 0.04, 0);
        Presenter presenter(rig.state);
        Worker worker;
        worker.start("step", [&](const Worker &self) { presenter.runSteps(self); });
        QTest::qWait(50);
        QVERIFY(rig.sink.shown().isEmpty());
        rig.state.stepsToShow = 1;
        rig.state.presentWake.notify();
        QVERIFY(rig.shows(1));
        rig.state.stepsToShow = 2;
        rig.state.presentWake.notify();
        QVERIFY(rig.shows(3));
        QTest::qWait(50);
        // Steps need no clock: it stood still throughout.
        QCOMPARE(rig.sink.shown(), (QVector<double>{0.0, 0.04, 0.08}));
        QCOMPARE(rig.ends.count(), 0);
        worker.requestStop();
        rig.state.presentWake.notify();
        worker.stop();
    }
};

DASHCAM_TEST_MAIN(TestPresenter)
#include "tst_presenter.moc"
