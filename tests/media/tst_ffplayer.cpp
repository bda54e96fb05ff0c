// The player engine: its states, notifications, clock, seeking, sound set-up, stopping under
// load and the real recordings. Runs on the PulseAudio null sink.
// test-timeout: 600
#include "fixtures/PlayerFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "media/AudioResampler.h"
#include "media/Decoder.h"
#include "media/DecoderThreads.h"
#include "media/FrameTiming.h"
#include "media/MediaQueue.h"
#include "media/PictureConverter.h"
#include "media/PictureSink.h"
#include "media/PresentationClock.h"
#include "media/StreamReader.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"
#include "media/Worker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <memory>

extern "C" {
#include <libavutil/error.h>
}

using fixtures::Recording;

namespace {

struct Event
{
    int type;
    double current;
    double duration;
};

// Collects the engine's notifications; called from the presentation thread.
class Recorder
{
public:
    static void callback(void *userData, int type, double current, double duration)
    {
        auto *self = static_cast<Recorder *>(userData);
        QMutexLocker lock(&self->mutex);
        self->events.append({type, current, duration});
    }

    QVector<Event> all()
    {
        QMutexLocker lock(&mutex);
        return events;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        events.clear();
    }
    int count(int type)
    {
        int n = 0;
        for (const Event &e : all())
            n += e.type == type;
        return n;
    }
    QVector<double> times(int type = VcFFPlayer::NotifyPicture)
    {
        QVector<double> t;
        for (const Event &e : all())
            if (e.type == type)
                t << e.current;
        return t;
    }
    // Waits until the end (type 1 or 2) has been reported.
    bool waitEnd(int timeoutMs)
    {
        return waitFor([this] { return count(1) + count(2) > 0; }, timeoutMs);
    }
    bool waitPictures(int n, int timeoutMs)
    {
        return waitFor([this, n] { return count(VcFFPlayer::NotifyPicture) >= n; }, timeoutMs);
    }
    template <class F> static bool waitFor(F done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

private:
    QMutex mutex;
    QVector<Event> events;
};

// How much faster than real time the engine plays in these tests, unless a test plays by the
// wall clock (sound that must reach the device in time).
constexpr double simulatedRate = 8;

// The clock the engine plays by in these tests: simulated at `rate` times real time (0:
// stopped), or the wall clock for rate 1.
std::shared_ptr<MediaClock> clockAt(double rate = simulatedRate)
{
    return rate == 1 ? nullptr : std::make_shared<SimulatedClock>(rate);
}

// The pictures the queue holds once they last the time read ahead, at `fps`.
int picturesAhead(int fps)
{
    const int64_t interval = frameIntervalUs({fps, 1});
    int n = minQueuedPictures;
    while (n * interval < picturesAheadUs)
        ++n;
    return n;
}

// Takes the pictures on the presentation thread, as a second view would.
class TestSink : public PictureSink
{
public:
    void showPicture(PicturePtr picture) override
    {
        QMutexLocker lock(&mutex);
        times.append(picture->pts);
        referenced += picture->referencesFrame();
    }
    QMutex mutex;
    QVector<double> times;
    int referenced = 0;
};

Recording shortClip(double seconds, const QString &rate = "30")
{
    Recording r;
    r.seconds = seconds;
    r.width = 160;
    r.height = 120;
    r.rate = rate;
    return r;
}

QString clip(const QString &name, const Recording &r)
{
    const QString path = fixtures::cachedRecording(name, r);
    if (path.isEmpty())
        qFatal("cannot make %s", qPrintable(name));
    return path;
}

// A stop or a destruction must end well within this, whatever the engine was doing.
constexpr int stopBoundMs = 1500;

qint64 timedStop(VcFFPlayer &player)
{
    QElapsedTimer t;
    t.start();
    player.stop();
    return t.elapsed();
}

} // namespace

class TestFFPlayer : public QObject
{
    Q_OBJECT
private slots:
    void frameInterval_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<qint64>("interval");
        QTest::newRow("30000/1001") << 30000 << 1001 << qint64(33366);
        QTest::newRow("25/1") << 25 << 1 << qint64(40000);
        QTest::newRow("0/0") << 0 << 0 << qint64(33000);
        QTest::newRow("30/0") << 30 << 0 << qint64(33000);
        QTest::newRow("negative") << -25 << 1 << qint64(33000);
    }
    void frameInterval()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(qint64, interval);
        QCOMPARE(qint64(frameIntervalUs({num, den})), interval);
    }

    void frameCache_data()
    {
        QTest::addColumn<int>("gop");
        QTest::addColumn<int>("cache");
        QTest::newRow("12") << 12 << 30;
        QTest::newRow("15") << 15 << 30;
        QTest::newRow("20") << 20 << 40;
        QTest::newRow("30") << 30 << 60;
        QTest::newRow("45") << 45 << 60;
        QTest::newRow("0") << 0 << 30;
        QTest::newRow("-1") << -1 << 30;
    }
    void frameCache()
    {
        QFETCH(int, gop);
        QFETCH(int, cache);
        QCOMPARE(frameCacheForGop(gop), cache);
    }

    // The decoder reads ahead as far as the clock needs pictures and the sound needs reading
    // on, never past the count and byte limits.
    void pictureQueueBound_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("bytesMb");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("soundMs"); // -1: played without sound
        QTest::addColumn<bool>("full");
        // 30 pictures a second: the fewest that last the time ahead, at speed 1 and 2.
        const int64_t interval = frameIntervalUs({30, 1});
        int ahead = 1, ahead2 = 1;
        while (ahead * interval < picturesAheadUs)
            ++ahead;
        while (ahead2 * interval / 2 < picturesAheadUs)
            ++ahead2;
        const int mb = 3; // a 1080p picture
        const int sound = int(soundAheadUs / 1000);
        QTest::newRow("short of the time ahead")
            << ahead - 1 << (ahead - 1) * mb << 1.0 << 5 * sound << false;
        QTest::newRow("the time ahead, sound enough")
            << ahead << ahead * mb << 1.0 << sound << true;
        QTest::newRow("the time ahead, no sound") << ahead << ahead * mb << 1.0 << -1 << true;
        QTest::newRow("sound short: reads on for it")
            << 3 * ahead << 3 * ahead * mb << 1.0 << sound - 1 << false;
        QTest::newRow("sound short, the count reached") << 61 << 10 << 1.0 << 0 << true;
        QTest::newRow("sound short, the bytes reached") << 33 << 100 << 1.0 << 0 << true;
        QTest::newRow("at twice the speed, twice the pictures")
            << ahead2 - 1 << (ahead2 - 1) * mb << 2.0 << 5 * sound << false;
        QTest::newRow("at twice the speed, enough")
            << ahead2 << ahead2 * mb << 2.0 << 5 * sound << true;
        QTest::newRow("fewer than three, never") << 2 << 6 << 0.1 << 500 << false;
    }
    void pictureQueueBound()
    {
        QFETCH(int, pictures);
        QFETCH(int, bytesMb);
        QFETCH(double, speed);
        QFETCH(int, soundMs);
        QFETCH(bool, full);
        QueueLevels levels;
        levels.pictures = pictures;
        levels.bytes = size_t(bytesMb) << 20;
        levels.intervalUs = frameIntervalUs({30, 1});
        levels.speed = speed;
        levels.soundUs = soundMs < 0 ? -1 : int64_t(soundMs) * 1000;
        // Long pictures: three of them are past the time ahead.
        if (QByteArray(QTest::currentDataTag()).startsWith("fewer"))
            levels.intervalUs = 1000000;
        QCOMPARE(pictureQueueFull(levels, 60, VcFFPlayer::maxQueuedBytes), full);
    }

    void decoderThreads_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("16") << 16 << 4;
        QTest::newRow("unknown") << -1 << 1;
    }
    void decoderThreads()
    {
        QFETCH(int, cores);
        QFETCH(int, threads);
        QCOMPARE(decoderThreadCount(cores), threads);
    }

    // The clock reads base + elapsed x speed; a change of speed keeps its reading.
    void presentationClock()
    {
        PresentationClock clock;
        clock.set(10.0, 1000000);
        QCOMPARE(clock.mediaAt(1500000), 10.5);
        QCOMPARE(clock.wallTimeFor(11.0), int64_t(2000000));
        clock.setSpeed(2.0, 2000000);
        QCOMPARE(clock.mediaAt(2000000), 11.0);
        QCOMPARE(clock.mediaAt(2500000), 12.0);
        QCOMPARE(clock.wallTimeFor(13.0), int64_t(3000000));
        clock.setSpeed(0.25, 3000000);
        QCOMPARE(clock.wallTimeFor(13.5), int64_t(5000000));
        clock.setSpeed(-1, 5000000); // nonsense is real time
        QCOMPARE(clock.rate(), 1.0);
        QCOMPARE(clock.mediaAt(6000000), 14.5);
    }

    // The engine's time is the clock it is given: stopped, it shows the first picture and no
    // other; each frame interval it is moved on by shows the next picture, and only that one.
    void playsByTheClockItIsGiven()
    {
        Recording r = shortClip(3.0, "25");
        r.audio = false;
        const QString path = clip("silent25.mp4", r);
        auto clock = std::make_shared<SimulatedClock>(0);
        VcFFPlayer player(clock);
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitPictures(1, 3000));
        QTest::qWait(100);
        QCOMPARE(recorder.times(), QVector<double>{0.0});
        for (int i = 1; i <= 25; ++i) {
            clock->advance(40000);
            QVERIFY(recorder.waitPictures(i + 1, 3000));
        }
        QTest::qWait(100);
        const QVector<double> t = recorder.times();
        QCOMPARE(t.size(), 26);
        QVERIFY(qAbs(t.last() - 1.0) < 1e-3);
        // Running again, it plays on to the end.
        clock->setRate(8);
        QVERIFY(recorder.waitEnd(5000));
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 1);
        QCOMPARE(recorder.count(VcFFPlayer::NotifyPicture), 75);
        player.stop();
    }

    // Every picture of the file is shown once, in order, one frame interval apart in stream
    // time; the end comes once, after the last picture, with its time. The B-frame rows
    // check that the pictures the decoder holds back at the end are shown too.
    void playsToEnd_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("step");
        Recording r = shortClip(1.0, "30000/1001");
        QTest::newRow("h264 30000/1001") << clip("ntsc.mp4", r) << 1001.0 / 30000;
        r = shortClip(1.2, "25");
        QTest::newRow("h264 25") << clip("pal.mp4", r) << 0.04;
        r = shortClip(1.0, "30");
        r.extraArgs = QStringList{"-preset", "medium", "-bf", "3"};
        QTest::newRow("h264 b-frames") << clip("bframes.mp4", r) << 1.0 / 30;
        r = shortClip(1.0, "25");
        r.container = Recording::Avi;
        QTest::newRow("mjpeg avi") << clip("mjpeg.avi", r) << 0.04;
        r = shortClip(1.0, "24");
        r.container = Recording::Mkv;
        r.audio = false;
        r.extraArgs = QStringList{"-preset", "medium", "-bf", "2"};
        QTest::newRow("mkv no sound") << clip("nosound.mkv", r) << 1.0 / 24;
    }
    void playsToEnd()
    {
        QFETCH(QString, path);
        QFETCH(double, step);
        const QVector<double> expected = fixtures::pictureTimes(path);
        QVERIFY(expected.size() > 10);

        VcFFPlayer player(clockAt());
        Recorder recorder;
        TestSink sink;
        player.setCallback(&recorder, Recorder::callback);
        player.setPictureSink(&sink);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QCOMPARE(player.frameCache(), 30); // decoders report the default group size, 12
        // Motion JPEG has no threads of its own in this FFmpeg.
        if (!path.endsWith(".avi"))
            QCOMPARE(player.levels().decoderThreads,
                     decoderThreadCount(QThread::idealThreadCount()));
        QVERIFY(recorder.waitEnd(10000));
        QTest::qWait(50);
        {
            // The sink got each picture shown, before it was reported.
            QMutexLocker lock(&sink.mutex);
            QCOMPARE(sink.times, recorder.times());
        }

        const QVector<Event> events = recorder.all();
        const QVector<double> shown = recorder.times();
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(qAbs(shown.first()) < 1e-3);
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(
                qAbs(shown[i] - shown[i - 1] - step) < 1e-3,
                qPrintable(
                    QString("picture %1 at %2 after %3").arg(i).arg(shown[i]).arg(shown[i - 1])));
        QVERIFY(qAbs(shown.last() - (expected.last() - expected.first())) < 1e-3);
        // Exactly one end, the last notification, with the last picture's time.
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 1);
        QCOMPARE(recorder.count(VcFFPlayer::NotifyReadError), 0);
        QCOMPARE(events.last().type, int(VcFFPlayer::NotifyFinished));
        QCOMPARE(events.last().current, shown.last());
        QCOMPARE(events.last().duration, player.duration());
        QVERIFY(player.isOpened());
        QVERIFY(player.isPlaying());
        QVERIFY(timedStop(player) < stopBoundMs);
        QVERIFY(!player.isOpened());
        QVERIFY(!player.isPlaying());
    }

    // Large pictures fill the queue up to its memory limit, well before its count limit; the
    // decoder's 4:2:0 frames are handed over without a copy.
    void pictureQueueBoundedByBytes()
    {
        Recording r;
        r.seconds = 2;
        r.width = 2560;
        r.height = 1440;
        r.audio = false;
        const QString path = clip("big1440.mp4", r);
        VcFFPlayer player(clockAt());
        Recorder recorder;
        TestSink sink;
        player.setCallback(&recorder, Recorder::callback);
        player.setPictureSink(&sink);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        // Played fast, the time ahead takes more pictures than the bytes allow.
        player.setSpeed(16);
        QVERIFY(recorder.waitPictures(1, 5000));
        player.pause();
        QVERIFY(Recorder::waitFor(
            [&] { return player.levels().pictureBytes >= VcFFPlayer::maxQueuedBytes; }, 10000));
        QTest::qWait(200);
        const size_t picture = size_t(2560) * 1440 * 3 / 2;
        QVERIFY2(player.levels().pictureBytes < VcFFPlayer::maxQueuedBytes + 2 * picture,
                 qPrintable(QString::number(player.levels().pictureBytes)));
        QVERIFY(player.levels().pictures < player.frameCache());
        {
            QMutexLocker lock(&sink.mutex);
            QCOMPARE(sink.referenced, sink.times.size());
        }
        QVERIFY(timedStop(player) < stopBoundMs);
    }

    void stateMachine()
    {
        const QString path = clip("state.mp4", shortClip(3.0));
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(!player.isOpened());
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.duration(), 0.0);

        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(player.isOpened());
        QVERIFY(player.isPlaying());
        QVERIFY(qAbs(player.duration() - 3.0) < 0.05);
        QVERIFY(recorder.waitPictures(5, 3000));

        player.pause();
        QVERIFY(player.isOpened());
        QVERIFY(!player.isPlaying());
        const int shown = recorder.count(VcFFPlayer::NotifyPicture);
        // Paused: the decoder fills the queue up to its bound (the time ahead, the sound
        // queue only growing meanwhile) and holds there; nothing is shown.
        QVERIFY(Recorder::waitFor([&] { return player.levels().readingHeld; }, 3000));
        const int held = player.levels().pictures;
        QTest::qWait(100);
        QCOMPARE(recorder.count(VcFFPlayer::NotifyPicture), shown);
        QCOMPARE(player.levels().pictures, held);
        QVERIFY2(held >= picturesAhead(30) && held <= picturesAhead(30) + 4,
                 qPrintable(QString::number(held)));

        player.play();
        QVERIFY(player.isPlaying());
        QVERIFY(recorder.waitPictures(shown + 3, 3000));
        QVector<double> times = recorder.times();
        QVERIFY(std::is_sorted(times.begin(), times.end())); // resumed where it paused

        player.stop();
        QVERIFY(!player.isOpened());
        QVERIFY(!player.isPlaying());
        QCOMPARE(player.duration(), 0.0);
        player.stop(); // stopping an idle engine does nothing

        // Reopen: a new file starts from its beginning.
        recorder.clear();
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitPictures(2, 3000));
        QVERIFY(qAbs(recorder.times().first()) < 1e-3);

        // Opening while a file plays replaces it cleanly.
        recorder.clear();
        const QString other = clip("other.mp4", shortClip(1.0, "25"));
        QVERIFY(player.open(other.toUtf8().constData()) >= 0);
        // The old file's last pictures, even its end (its clock runs fast), may be reported
        // before open() stopped it: the end waited for is the new file's.
        QVERIFY(Recorder::waitFor(
            [&] {
                for (const Event &e : recorder.all())
                    if (e.type != VcFFPlayer::NotifyPicture && e.duration < 2.0)
                        return true;
                return false;
            },
            5000));
        QVector<Event> events = recorder.all();
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [](const Event &e) { return e.duration > 2.0; }),
                     events.end());
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.first().type, int(VcFFPlayer::NotifyPicture));
        QVERIFY(qAbs(events.first().current) < 1e-3);

        // A file that cannot be opened leaves the engine idle.
        const int r = player.open(QDir::temp().filePath("missing.mp4").toUtf8().constData());
        QVERIFY(r < 0);
        QVERIFY(!player.isOpened());
        QVERIFY(!player.isPlaying());
    }

    void stopFromEveryState_data()
    {
        QTest::addColumn<QString>("state");
        for (const char *s : {"idle", "playing", "paused", "finished", "seeking", "seeking paused",
                              "failed open", "just opened"})
            QTest::newRow(s) << QString(s);
    }
    void stopFromEveryState()
    {
        QFETCH(QString, state);
        const QString path = clip("state.mp4", shortClip(3.0));
        const QString tail = clip("short.mp4", shortClip(0.5));
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        if (state == "playing" || state == "paused" || state == "seeking" ||
            state == "seeking paused") {
            QVERIFY(player.open(path.toUtf8().constData()) >= 0);
            QVERIFY(recorder.waitPictures(3, 3000));
        }
        if (state == "paused" || state == "seeking paused")
            player.pause();
        if (state.startsWith("seeking"))
            player.seek(2.0);
        if (state == "finished") {
            QVERIFY(player.open(tail.toUtf8().constData()) >= 0);
            QVERIFY(recorder.waitEnd(5000));
        }
        if (state == "failed open")
            QVERIFY(player.open("/nonexistent/file.mp4") < 0);
        if (state == "just opened")
            QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(timedStop(player) < stopBoundMs);
        QVERIFY(!player.isOpened());
        QVERIFY(!player.isPlaying());
        // Nothing arrives after the stop.
        const int events = recorder.all().size();
        QTest::qWait(100);
        QCOMPARE(recorder.all().size(), events);
    }

    void seekWhilePaused()
    {
        Recording r = shortClip(4.0, "25");
        r.extraArgs = QStringList{"-g", "5"}; // a key picture every 0.2 s
        const QString path = clip("gop5.mp4", r);
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitPictures(3, 3000));
        player.pause();
        recorder.clear();
        player.seek(2.5);
        // The decode thread alone empties and refills the queue from the new position.
        QVERIFY(Recorder::waitFor([&] { return player.levels().readingHeld; }, 3000));
        QTest::qWait(100);
        QCOMPARE(recorder.all().size(), 0);
        QCOMPARE(player.videoTime(), 2.5);

        player.play();
        QVERIFY(recorder.waitPictures(1, 3000));
        const double first = recorder.times().first();
        QVERIFY2(first >= 2.5 - 0.2 - 1e-3 && first <= 2.5 + 1e-3,
                 qPrintable(QString::number(first)));
        QVERIFY(timedStop(player) < stopBoundMs);
    }

    // Only the last of two quick seeks is carried out; pictures never go back before it.
    void twoSeeks()
    {
        Recording r = shortClip(4.0, "25");
        r.extraArgs = QStringList{"-g", "5"};
        const QString path = clip("gop5.mp4", r);
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitPictures(3, 3000));
        recorder.clear();
        player.seek(1.0);
        player.seek(3.0);
        QVERIFY(Recorder::waitFor(
            [&] {
                const QVector<double> t = recorder.times();
                return !t.isEmpty() && t.last() >= 3.1;
            },
            3000));
        const QVector<double> t = recorder.times();
        // Pictures shown before the decoder took the request are from the start; once a
        // picture near the target came, none from before it follows.
        int landed = 0;
        while (landed < t.size() && t[landed] < 3.0 - 0.2 - 1e-3)
            ++landed;
        QVERIFY(landed < t.size());
        for (int i = landed; i < t.size(); ++i)
            QVERIFY2(t[i] >= 2.8 - 1e-3, qPrintable(QString::number(t[i])));
        for (int i = 0; i < landed; ++i)
            QVERIFY2(t[i] < 0.8, qPrintable(QString::number(t[i]))); // never near 1.0
        QVERIFY(timedStop(player) < stopBoundMs);
    }

    // Pictures wait for the sound device only while there is sound to wait for: past the end
    // of a short sound track a play() does not hold the pictures back.
    void soundEndingEarlyDoesNotHoldPictures()
    {
        Recording r = shortClip(3.0);
        r.audioSource = "sine=frequency=440:sample_rate=48000:duration=0.3";
        const QString path = clip("shortsound.mkv.mp4", r);
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(Recorder::waitFor(
            [&] {
                const QVector<double> t = recorder.times();
                return !t.isEmpty() && t.last() > 1.0;
            },
            5000));
        player.pause();
        const int before = recorder.count(VcFFPlayer::NotifyPicture);
        const int64_t start = player.clock()->nowUs();
        player.play();
        QVERIFY(recorder.waitPictures(before + 5, 5000));
        const int64_t tookUs = player.clock()->nowUs() - start;
        QVERIFY2(tookUs < 1200000, qPrintable(QString::number(tookUs)));
        player.stop();
    }

    // Paused near the end, with the whole file read: a seek back still works, and the end
    // is reported once, after the file has played on from there.
    void seekBackAfterEverythingWasRead()
    {
        const QString path = clip("short.mp4", shortClip(0.5));
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(Recorder::waitFor([&] { return player.levels().decodeFinished; }, 3000));
        QVERIFY(recorder.waitPictures(3, 3000));
        player.pause();
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 0);
        recorder.clear();
        QVERIFY(player.videoTime() > 0);
        player.seek(0.0);
        // Carried out once the time is the target and the queue is refilled from there.
        QVERIFY(Recorder::waitFor(
            [&] { return player.videoTime() == 0.0 && player.levels().readingHeld; }, 3000));
        player.play();
        QVERIFY(recorder.waitEnd(3000));
        const QVector<double> t = recorder.times();
        QVERIFY(!t.isEmpty());
        QString shown;
        for (double x : t)
            shown += QString::number(x, 'f', 3) + " ";
        QVERIFY2(qAbs(t.first()) < 1e-3, qPrintable(shown));
        QCOMPARE(t.size(), fixtures::pictureTimes(path).size());
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 1);
        player.stop();
    }

    void seekBeyondDurationChangesNothing()
    {
        const QString path = clip("state.mp4", shortClip(3.0));
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitPictures(5, 3000));
        player.seek(100);
        QVERIFY(recorder.waitPictures(15, 3000));
        const QVector<double> t = recorder.times();
        for (int i = 1; i < t.size(); ++i)
            QVERIFY(qAbs(t[i] - t[i - 1] - 1.0 / 30) < 1e-3);
        player.stop();
    }

    // Seeks while playing, forward and back (also after the whole file was read): the first
    // picture shown from the new place is the key picture the seek landed on. A picture carries the
    // seek serial it was decoded after; stamped when the presenter takes it instead, a seek between
    // the presenter's look at the serial and its take would drop that first picture as one from
    // before the seek.
    void seeksWhilePlaying_showTheFirstPictureDecodedAfterThem()
    {
        const QString path = clip("state.mp4", shortClip(3.0)); // key pictures at 0, 1 and 2 s
        // Slower than the others: the seek back must come before the end, also on a busy
        // machine.
        VcFFPlayer player(clockAt(2));
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        // The first picture shown after `from` (a count of pictures) that `fromThere` accepts.
        auto firstAfter = [&](int from, auto fromThere) {
            double found = -1;
            Recorder::waitFor(
                [&] {
                    const QVector<double> t = recorder.times();
                    for (int i = from; i < t.size(); ++i)
                        if (fromThere(t[i])) {
                            found = t[i];
                            return true;
                        }
                    return false;
                },
                3000);
            return found;
        };
        for (int round = 0; round < 12; ++round) {
            // Forward from before 0.9 s (what is queued ahead ends before 2 s) to 2.5 s.
            QVERIFY(Recorder::waitFor([&] { return player.videoTime() < 0.9; }, 3000));
            int from = recorder.count(VcFFPlayer::NotifyPicture);
            player.seek(2.5);
            QCOMPARE(firstAfter(from, [](double t) { return t >= 2.0 - 1e-3; }), 2.0);
            // Back from after 2 s to 0.5 s.
            QVERIFY(Recorder::waitFor([&] { return player.videoTime() >= 2.0; }, 3000));
            from = recorder.count(VcFFPlayer::NotifyPicture);
            player.seek(0.5);
            QCOMPARE(firstAfter(from, [](double t) { return t < 2.0 - 1e-3; }), 0.0);
        }
        // A seek back from a recording read to its end plays on: no end of any kind (the
        // presenter once saw the end still raised as the seek woke it).
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 0);
        QCOMPARE(recorder.count(VcFFPlayer::NotifyReadError), 0);
        player.stop();
    }

    // A recording without pictures plays its sound on a clock of its own; the window is told
    // the time as for pictures and the end after the last sound.
    void soundOnly()
    {
        Recording r = shortClip(1.5);
        r.videoCodec = "none";
        const QString path = clip("soundonly.m4a.mp4", r);
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(player.levels().pictures < 0);
        QVERIFY(player.levels().sound);
        QVERIFY(player.isPlaying());
        QVERIFY(recorder.waitEnd(6000));
        const QVector<double> t = recorder.times();
        QVERIFY(t.size() > 10);
        QVERIFY(std::is_sorted(t.begin(), t.end()));
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 1);
        const Event end = recorder.all().last();
        QCOMPARE(end.type, int(VcFFPlayer::NotifyFinished));
        QVERIFY2(end.current > 1.2 && end.current <= 1.55,
                 qPrintable(QString::number(end.current)));
        QVERIFY(player.levels().audioTime > 1.2); // the sound was written, not just decoded
        QVERIFY(timedStop(player) < stopBoundMs);

        // Pausing and seeking work on that clock too.
        recorder.clear();
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitPictures(2, 3000));
        player.pause();
        player.seek(1.0);
        QTest::qWait(100);
        player.play();
        QVERIFY(recorder.waitEnd(3000));
        QVERIFY(recorder.times().last() >= 1.0);
        player.stop();
    }

    // A file with neither pictures nor sound (a subtitle track only) is refused.
    void nothingToPlayIsRefused()
    {
        Recording r = shortClip(2.0);
        r.videoCodec = "none";
        r.audio = false;
        r.subtitles = QStringList{"one", "two"};
        const QString path = clip("subtitles.mp4", r);
        VcFFPlayer player(clockAt());
        QCOMPARE(player.open(path.toUtf8().constData()), -1);
        QVERIFY(!player.isOpened());
    }

    // The sound output stays open from one recording to the next of the same format, also
    // across one without sound, and plays the next one's sound.
    void soundIsSetUp()
    {
        VcFFPlayer player(clockAt(1));
        QVERIFY(player.open(clip("state.mp4", shortClip(3.0)).toUtf8().constData()) >= 0);
        QVERIFY(player.levels().sound);
        QVERIFY(Recorder::waitFor([&] { return player.levels().audioTime > 0.3; }, 3000));
        const AudioOutput *first = player.levels().output;
        QVERIFY(first);
        player.stop();
        QVERIFY(!player.levels().output);
        Recording silent = shortClip(1.0);
        silent.audio = false;
        QVERIFY(player.open(clip("silent.mp4", silent).toUtf8().constData()) >= 0);
        QVERIFY(!player.levels().sound);
        QVERIFY(!player.levels().output);
        player.stop();
        QVERIFY(player.open(clip("pal.mp4", shortClip(1.2, "25")).toUtf8().constData()) >= 0);
        QCOMPARE(player.levels().output, first);
        QVERIFY(Recorder::waitFor([&] { return player.levels().audioTime > 0.3; }, 3000));
        player.stop();
    }

    // Motion-JPEG pictures are full-range 4:2:2; they reach the queue as limited-range
    // 4:2:0 of the same size, also at odd sizes.
    void mjpegThroughScaling_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<int>("luma");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("cb");
        QTest::addColumn<int>("cr");
        QTest::newRow("white 4:2:2") << 64 << 48 << "white" << 235 << "yuvj422p" << 128 << 128;
        QTest::newRow("black 4:2:2") << 64 << 48 << "black" << 16 << "yuvj422p" << 128 << 128;
        // Full-range red is Y 76, Cb 85, Cr 255; in the limited range 81, 90, 240.
        QTest::newRow("red 4:2:2") << 64 << 48 << "red" << 81 << "yuvj422p" << 90 << 240;
        QTest::newRow("red 4:2:0") << 64 << 48 << "red" << 81 << "yuvj420p" << 90 << 240;
        // Through the scaler, at an odd size: it writes one chroma column and row more than
        // the record keeps.
        QTest::newRow("grey 101x51 4:4:4")
            << 101 << 51 << "0x808080" << 126 << "yuvj444p" << 128 << 128;
        QTest::newRow("red 101x51 4:4:4") << 101 << 51 << "red" << 81 << "yuvj444p" << 90 << 240;
    }
    void mjpegThroughScaling()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, colour);
        QFETCH(int, luma);
        QFETCH(QString, format);
        QFETCH(int, cb);
        QFETCH(int, cr);
        Recording r;
        r.pixelFormat = format;
        r.container = Recording::Avi;
        r.seconds = 0.4;
        r.width = width;
        r.height = height;
        r.rate = "25";
        r.videoSource = QString("color=c=%1:size=%2x%3:rate=25:duration=0.4,format=%4")
                            .arg(colour)
                            .arg(width)
                            .arg(height)
                            .arg(format);
        const QString path =
            clip(QString("mjpeg-%1-%2x%3.avi").arg(colour).arg(width).arg(height), r);
        // Through the decoder and the converter the engine queues its pictures with.
        Decoder decoder;
        Decoder::Options options;
        options.sound = false;
        QVERIFY(decoder.open(path.toUtf8().constData(), options) >= 0);
        PictureConverter converter;
        std::vector<PicturePtr> pictures;
        Decoder::Frame frame;
        while (decoder.next(frame) >= 0)
            if (frame.kind == Decoder::Frame::Picture)
                if (PicturePtr p = converter.convert(frame.frame.get(), frame.time))
                    pictures.push_back(std::move(p));
        QCOMPARE(int(pictures.size()), 10);
        for (const auto &p : pictures) {
            QCOMPARE(p->width, width);
            QCOMPARE(p->height, height);
            const int y = p->planes[0][(height / 2) * p->strides[0] + width / 2];
            QVERIFY2(qAbs(y - luma) <= 3, qPrintable(QString::number(y)));
            const int u = p->planes[1][(height / 4) * p->strides[1] + width / 4];
            const int v = p->planes[2][(height / 4) * p->strides[2] + width / 4];
            QVERIFY2(qAbs(u - cb) <= 3, qPrintable(QString::number(u)));
            QVERIFY2(qAbs(v - cr) <= 3, qPrintable(QString::number(v)));
        }
    }

    // A connection reset in mid-file: the pictures already read are shown, then the read
    // error is reported.
    void readErrorGivesType2()
    {
        Recording r = shortClip(3.0);
        r.container = Recording::Mkv; // read front to back, as a stream can be
        const QString path = clip("stream.mkv", r);
        const qint64 size = QFileInfo(path).size();
        fixtures::TcpFeeder feeder(path, size / 2, fixtures::TcpFeeder::Reset);
        QVERIFY(!feeder.url().isEmpty());
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(feeder.url().toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitEnd(8000));
        QCOMPARE(recorder.count(VcFFPlayer::NotifyReadError), 1);
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished), 0);
        QVERIFY(player.levels().readResult < 0 && player.levels().readResult != AVERROR_EOF);
        QVERIFY(recorder.count(VcFFPlayer::NotifyPicture) > 10);
        const Event end = recorder.all().last();
        QCOMPARE(end.type, int(VcFFPlayer::NotifyReadError));
        QCOMPARE(end.current, recorder.times().last());
        player.stop();
    }

    // A read that blocks (media that stopped answering) does not hold the stop up.
    void stopEndsBlockedRead()
    {
        Recording r = shortClip(8.0);
        r.container = Recording::Mkv;
        const QString path = clip("long.mkv", r);
        fixtures::TcpFeeder feeder(path, QFileInfo(path).size() / 3, fixtures::TcpFeeder::Stall);
        VcFFPlayer player(clockAt());
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        QVERIFY(player.open(feeder.url().toUtf8().constData()) >= 0);
        // The pictures that arrived are shown, then the engine waits on the read.
        QVERIFY(Recorder::waitFor(
            [&] {
                const int before = recorder.count(VcFFPlayer::NotifyPicture);
                QTest::qWait(300);
                return before > 0 && recorder.count(VcFFPlayer::NotifyPicture) == before;
            },
            10000));
        QVERIFY(!player.levels().decodeFinished);
        QVERIFY(timedStop(player) < stopBoundMs);
        QVERIFY(!player.isOpened());
    }

    // 1080p with the queue full and sound being written: stop and destruction finish in time.
    void stopUnderLoad()
    {
        Recording r;
        r.seconds = 3;
        r.width = 1920;
        r.height = 1080;
        const QString path = clip("load1080.mp4", r);
        for (int round = 0; round < 2; ++round) {
            // A stopped clock: the queue fills behind the first picture however slow the decoding.
            auto player = std::make_unique<VcFFPlayer>(clockAt(0));
            Recorder recorder;
            player->setCallback(&recorder, Recorder::callback);
            QVERIFY(player->open(path.toUtf8().constData()) >= 0);
            QVERIFY(Recorder::waitFor(
                [&] { return player->levels().readingHeld && player->levels().audioTime > 0; },
                10000));
            QElapsedTimer t;
            t.start();
            if (round == 0)
                player->stop();
            player.reset(); // the destructor stops a running engine itself
            QVERIFY2(t.elapsed() < stopBoundMs, qPrintable(QString::number(t.elapsed())));
        }
    }

    void realRecordings_data()
    {
        QTest::addColumn<QString>("path");
        const QString dir = fixtures::realdataDir();
        // Without rows the test would still run once and ask for data it has not got.
        if (dir.isEmpty())
            QSKIP("no real recordings here");
        QDir root(dir);
        for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDir d(root.filePath(sub));
            for (const QString &f : d.entryList(
                     {"*.mp4", "*.MP4", "*.mov", "*.MOV", "*.avi", "*.AVI", "*.mts", "*.MTS"},
                     QDir::Files))
                QTest::newRow(qPrintable(sub + "/" + f)) << d.filePath(f);
        }
    }
    // Each real file plays to its end or is refused cleanly.
    void realRecordings()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        // The camera AVIs' sound is checked as played, so they play by the wall clock; the
        // others as fast as they decode (a late picture is shown at once, none is skipped).
        VcFFPlayer player(clockAt(name.endsWith(".AVI") ? 1 : 32));
        Recorder recorder;
        player.setCallback(&recorder, Recorder::callback);
        const int r = player.open(path.toUtf8().constData());
        if (r < 0) {
            QVERIFY(!player.isOpened());
            QVERIFY(recorder.all().isEmpty());
            return;
        }
        const double seconds = player.duration();
        QVERIFY(recorder.waitEnd(int(seconds * 1000) + 8000));
        QCOMPARE(recorder.count(VcFFPlayer::NotifyFinished) +
                     recorder.count(VcFFPlayer::NotifyReadError),
                 1);
        const QVector<double> t = recorder.times();
        QVERIFY(std::is_sorted(t.begin(), t.end()));
        if (name.endsWith(".AVI")) {
            // The camera AVIs carry sound, and it was played.
            QVERIFY(player.levels().sound);
            QVERIFY2(player.levels().audioTime > seconds / 2,
                     qPrintable(QString::number(player.levels().audioTime)));
        }
        if (name.endsWith(".mts")) {
            // Its streams start at 1.04 s; its first picture is at time 0.
            QVERIFY(!t.isEmpty());
            QVERIFY2(qAbs(t.first()) < 0.021, qPrintable(QString::number(t.first())));
        }
        QVERIFY(timedStop(player) < stopBoundMs);
    }
};

DASHCAM_TEST_MAIN(TestFFPlayer)
#include "tst_ffplayer.moc"
