// The sound device writer on the PulseAudio null sink: it plays, and write() gives up when asked
// to stop or when the device takes nothing, instead of holding the engine's stop.
// test-timeout: 120
#include "fixtures/TestMain.h"
#include "media/AudioOutput.h"

#include <QAudioDeviceInfo>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

extern "C" {
#include <libavutil/samplefmt.h>
}

class TestAudioOutput : public QObject
{
    Q_OBJECT

    static constexpr int rate = 48000;
    static constexpr int channels = 2;
    static constexpr int bytesPerSecond = rate * channels * 2; // S16

private slots:
    void initTestCase()
    {
        if (QAudioDeviceInfo::defaultOutputDevice().isNull())
            QSKIP("no sound device (run under tests/with-display.sh)");
    }

    void open_playsPreferredFormat_andCountsBufferedSound()
    {
        AudioOutput out;
        QCOMPARE(out.open(rate, AV_SAMPLE_FMT_S16, channels), 0);
        QVERIFY(out.isOpen());
        QCOMPARE(out.bytesPerSecond(), bytesPerSecond);
        const QByteArray silence(4096, '\0');
        QCOMPARE(out.write(silence.constData(), silence.size()), 0);
        QCOMPARE(out.write(silence.constData(), 0), 0);
        // What was written and not yet played is in the device.
        QVERIFY(out.bufferedBytes() > 0);
        QVERIFY(out.bufferedBytes() <= silence.size());
        QVERIFY(out.bufferCapacity() >= out.periodBytes());
        QVERIFY(out.periodBytes() > 0);
        QCOMPARE(out.bufferedUSecs(), out.bufferedBytes() * 1000000 / bytesPerSecond);
        out.stop();
        QVERIFY(!out.isOpen());
        QCOMPARE(out.bufferedBytes(), 0);
    }

    void write_fails_whenNotOpen()
    {
        AudioOutput out;
        const char bytes[16] = {};
        QCOMPARE(out.write(bytes, sizeof bytes), -1);
        QCOMPARE(out.processedUSecs(), 0);
    }

    void write_returns_whenStopRequested()
    {
        AudioOutput out;
        QCOMPARE(out.open(rate, AV_SAMPLE_FMT_S16, channels), 0);
        // Ten seconds of sound take ten seconds to be taken by a device playing in real time.
        const QByteArray sound(10 * bytesPerSecond, '\0');
        std::atomic<bool> stop{false};
        std::atomic<int> result{1};
        std::atomic<bool> done{false};
        std::thread writer([&] {
            result = out.write(sound.constData(), sound.size(), [&] { return stop.load(); });
            done = true;
        });
        QTest::qWait(200);
        QVERIFY(!done);
        stop = true;
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        writer.join();
        QCOMPARE(result.load(), -1);
        // It had played for a while, not for the whole chunk.
        QVERIFY(out.processedUSecs() < 5000000);
    }

    void write_returns_whenDeviceTakesNothing()
    {
        AudioOutput out;
        QCOMPARE(out.open(rate, AV_SAMPLE_FMT_S16, channels), 0);
        out.setStallTimeoutMs(300);
        const QByteArray sound(4096, '\0');
        QCOMPARE(out.write(sound.constData(), sound.size()), 0);
        // A corked stream takes what fits in its buffer, then nothing.
        out.suspend();
        const QByteArray more(10 * bytesPerSecond, '\0');
        std::atomic<int> result{1};
        std::atomic<bool> done{false};
        std::thread writer([&] {
            result = out.write(more.constData(), more.size());
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        writer.join();
        QCOMPARE(result.load(), -1);
        // Resumed, the device plays and takes sound again.
        out.resume();
        out.setStallTimeoutMs(2000);
        const QByteArray second(bytesPerSecond / 2, '\0');
        QCOMPARE(out.write(second.constData(), second.size()), 0);
    }
};

DASHCAM_TEST_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
