// The sound writer through its own face: a sound queue (the resampler's), the state it shares,
// a device on the PulseAudio null sink and a pictures' clock the test holds: the sound written
// waits for the pictures, and what would be heard too late behind them is passed over.
// test-timeout: 120
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "media/AudioOutput.h"
#include "media/AudioResampler.h"
#include "media/FFmpegPtr.h"
#include "media/PlaybackState.h"
#include "media/SoundWriter.h"
#include "media/Worker.h"

#include <QAudioDeviceInfo>
#include <QElapsedTimer>
#include <QtTest>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstring>

class TestSoundWriter : public QObject
{
    Q_OBJECT

    static constexpr int rate = 48000;

private slots:
    void initTestCase()
    {
        if (QAudioDeviceInfo::defaultOutputDevice().isNull())
            QSKIP("no sound device (run under tests/with-display.sh)");
    }

    void waitsForThePictures_andPassesOverWhatIsLate()
    {
        AudioOutput output;
        QCOMPARE(output.open(rate, AV_SAMPLE_FMT_S16, 2), 0);
        AudioResampler sound(rate, AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_S16, rate,
                             AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_S16);
        QVERIFY(sound.canConvert());
        // Three seconds of silence in frames of 1024 samples.
        ffmpeg::FramePtr frame = ffmpeg::makeFrame();
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = rate;
        frame->nb_samples = 1024;
        av_channel_layout_default(&frame->ch_layout, 2);
        QVERIFY(av_frame_get_buffer(frame.get(), 0) >= 0);
        std::memset(frame->data[0], 0, size_t(frame->linesize[0]));
        for (int i = 0; i * 1024 < 3 * rate; ++i)
            sound.push(frame.get(), double(i) * 1024 / rate);

        PlaybackState state;
        auto clock = std::make_shared<SimulatedClock>(0);
        state.clock = clock;
        state.converter = &sound;
        state.output = &output;
        state.bytesPerSecond = output.bytesPerSecond();
        state.sinkLatencyUs = std::max<int64_t>(2000, output.periodUSecs());
        state.intervalUs = 40000;
        state.shownAtUs = clock->nowUs();
        sound.setSignals(&state.audioWake, &state.decodeWake);
        SoundWriter writer(state);
        Worker worker;
        worker.start("audio", [&](const Worker &self) { writer.run(self); });

        // The picture at 0 stands: the sound goes no further than the device's buffer and the
        // way to the ear ahead of it, however long the device plays.
        const double bound = double(output.bufferCapacity()) / output.bytesPerSecond() +
                             state.sinkLatencyUs / 1e6 + 0.05;
        QVERIFY(QTest::qWaitFor([&] { return bool(state.audioStarted); }, 5000));
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(150);
            QVERIFY2(state.audioTime <= bound,
                     qPrintable(QString("%1 > %2").arg(double(state.audioTime)).arg(bound)));
        }

        // The pictures move on to 2 s: what lies before is late and passed over, not played.
        QElapsedTimer wall;
        wall.start();
        state.videoTime = 2.0;
        state.shownAtUs = clock->nowUs();
        state.audioWake.notify();
        QVERIFY(QTest::qWaitFor([&] { return state.audioTime >= 1.95; }, 5000));
        QVERIFY2(wall.elapsed() < 1000, qPrintable(QString::number(wall.elapsed())));
        QVERIFY(state.audioTime <= 2.0 + bound);

        worker.requestStop();
        state.audioWake.notify();
        worker.stop();
        sound.reset();
        output.stop();
    }
};

DASHCAM_TEST_MAIN(TestSoundWriter)
#include "tst_soundwriter.moc"
