// Audio conversion into device chunks: resampled sound stays one continuous signal of the
// right length, chunks carry the time of the frame that completed them, and a conversion that
// cannot be set up drops the sound instead of calling the converter without a context.
#include "fixtures/TestMain.h"
#include "media/AudioResampler.h"

#include <QVector>
#include <cmath>
#include <functional>

namespace {

using Sample = std::function<double(int64_t index, int channel)>;

ffmpeg::FramePtr makeAudioFrame(AVSampleFormat format, int channels, int rate, int samples,
                                int64_t first, const Sample &value)
{
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    frame->format = format;
    frame->nb_samples = samples;
    frame->sample_rate = rate;
    av_channel_layout_default(&frame->ch_layout, channels);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = value(first + i, c);
            const int plane = planar ? c : 0;
            const int at = planar ? i : i * channels + c;
            switch (format) {
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float *>(frame->extended_data[plane])[at] = float(v);
                break;
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t *>(frame->extended_data[plane])[at] =
                    int16_t(std::lround(v * 32767));
                break;
            default:
                return nullptr;
            }
        }
    }
    return frame;
}

// Everything popped, as 16-bit samples of the first channel.
struct Collected
{
    QVector<int16_t> left;
    int chunks = 0;
    bool wellFormed = true; // every chunk one full buffer
};

void popAll(AudioResampler &resampler, int channels, Collected &into, double expectedPts = NAN)
{
    while (std::optional<SoundChunk> chunk = resampler.pop()) {
        ++into.chunks;
        if (int(chunk->bytes.size()) != resampler.chunkBytes() ||
            (!std::isnan(expectedPts) && chunk->pts != expectedPts))
            into.wellFormed = false;
        const auto *samples = reinterpret_cast<const int16_t *>(chunk->bytes.data());
        for (int i = 0; i < resampler.chunkSamples(); ++i)
            into.left.append(samples[i * channels]);
    }
}

// How far the signal strays from a pure tone of angular step w: a sine satisfies
// x[i+1] + x[i-1] = 2 cos(w) x[i]; a gap, a repeat or a jump shows as a large residual.
double largestResidual(const QVector<int16_t> &x, int from, int to, double w)
{
    double worst = 0;
    for (int i = qMax(from, 1); i < qMin(to, x.size() - 1); ++i)
        worst = qMax(worst, std::fabs(x[i + 1] + x[i - 1] - 2 * std::cos(w) * x[i]));
    return worst;
}

} // namespace

class TestAudioResampler : public QObject
{
    Q_OBJECT

private slots:
    void sineAt48kTo44k1_data()
    {
        QTest::addColumn<bool>("flushEveryFrame");
        QTest::addColumn<bool>("continuous");
        QTest::newRow("state kept between frames") << false << true;
        // Measured: draining after each frame ends the stream 300 times; it is not used.
        QTest::newRow("drained after every frame") << true << false;
    }
    void sineAt48kTo44k1()
    {
        QFETCH(bool, flushEveryFrame);
        QFETCH(bool, continuous);
        const int frames = 300, frameSamples = 1024; // 6.4 s of AAC-sized frames
        const double tone = 997;                     // not a divisor of either rate
        AudioResampler resampler(48000, AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_FLTP, 44100,
                                 AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_S16);
        resampler.setFlushEveryFrame(flushEveryFrame);
        QVERIFY(resampler.needsConversion());
        QVERIFY(resampler.canConvert());
        const Sample sine = [&](int64_t i, int) {
            return 0.5 * std::sin(2 * M_PI * tone * i / 48000);
        };
        Collected out;
        for (int f = 0; f < frames; ++f) {
            auto frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 2, 48000, frameSamples,
                                        int64_t(f) * frameSamples, sine);
            QVERIFY(frame);
            resampler.push(frame.get(), f * frameSamples / 48000.0);
            popAll(resampler, 2, out);
        }
        resampler.flush(frames * frameSamples / 48000.0);
        popAll(resampler, 2, out);
        QVERIFY(out.wellFormed);

        const int64_t expected = int64_t(frames) * frameSamples * 44100 / 48000; // 282240
        const int64_t produced = resampler.producedSamples();
        const double residual =
            largestResidual(out.left, 64, int(produced) - 64, 2 * M_PI * tone / 44100);
        qInfo("%s: %lld samples produced for %lld expected, largest residual %.1f of 16384",
              flushEveryFrame ? "drained every frame" : "state kept", (long long)produced,
              (long long)expected, residual);
        // Padding of the last chunk aside, what was produced is what was popped.
        QCOMPARE(out.chunks, int((produced + 1023) / 1024));
        if (continuous) {
            QVERIFY(qAbs(produced - expected) <= 2);
            // Quantisation and the filter's ripple stay within a few steps of 16 bits.
            QVERIFY2(residual < 50, qPrintable(QString::number(residual)));
            for (int64_t i = produced; i < out.left.size(); ++i)
                QCOMPARE(out.left[int(i)], int16_t(0)); // silence pads the last chunk
        } else {
            QVERIFY(qAbs(produced - expected) > 2 || residual >= 50);
        }
    }

    void conversions_data()
    {
        QTest::addColumn<int>("inRate");
        QTest::addColumn<int>("inChannels");
        QTest::addColumn<int>("inFormat");
        QTest::addColumn<int>("outRate");
        QTest::addColumn<int>("outChannels");
        QTest::addColumn<int>("frameSamples");
        QTest::addColumn<bool>("conversion");
        QTest::addColumn<int>("chunkBytes");
        // AAC frames at the device rate: only the format changes, one chunk per frame.
        QTest::newRow("48k float planar stereo to 48k s16 stereo")
            << 48000 << 2 << int(AV_SAMPLE_FMT_FLTP) << 48000 << 2 << 1024 << true << 4096;
        // A camera's 8 kHz mono: each 320-sample frame makes about 1764 samples.
        QTest::newRow("8k s16 mono to 44.1k s16 stereo")
            << 8000 << 1 << int(AV_SAMPLE_FMT_S16) << 44100 << 2 << 320 << true << 4096;
        QTest::newRow("already the device format")
            << 48000 << 2 << int(AV_SAMPLE_FMT_S16) << 48000 << 2 << 1500 << false << 4096;
        QTest::newRow("44.1k s16 stereo to 48k s16 mono")
            << 44100 << 2 << int(AV_SAMPLE_FMT_S16) << 48000 << 1 << 1152 << true << 2048;
    }
    void conversions()
    {
        QFETCH(int, inRate);
        QFETCH(int, inChannels);
        QFETCH(int, inFormat);
        QFETCH(int, outRate);
        QFETCH(int, outChannels);
        QFETCH(int, frameSamples);
        QFETCH(bool, conversion);
        QFETCH(int, chunkBytes);
        const uint64_t inMask = inChannels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
        const uint64_t outMask = outChannels == 1 ? AV_CH_LAYOUT_MONO : AV_CH_LAYOUT_STEREO;
        AudioResampler resampler(inRate, inMask, inChannels, AVSampleFormat(inFormat), outRate,
                                 outMask, outChannels, AV_SAMPLE_FMT_S16);
        QCOMPARE(resampler.needsConversion(), conversion);
        QVERIFY(resampler.canConvert());
        QCOMPARE(resampler.chunkBytes(), chunkBytes);
        const Sample ramp = [](int64_t i, int c) { return ((i * 7 + c * 3) % 2000) / 4000.0; };

        const int frames = 40;
        Collected out;
        int64_t producedBefore = 0;
        for (int f = 0; f < frames; ++f) {
            auto frame = makeAudioFrame(AVSampleFormat(inFormat), inChannels, inRate, frameSamples,
                                        int64_t(f) * frameSamples, ramp);
            QVERIFY(frame);
            const double pts = 0.5 + f * double(frameSamples) / inRate;
            resampler.push(frame.get(), pts);
            // Every chunk completed during this push carries this frame's time, and exactly
            // the chunks that the produced samples fill are queued.
            const int64_t produced = resampler.producedSamples();
            QCOMPARE(resampler.queuedChunks(), int(produced / 1024 - producedBefore / 1024));
            producedBefore = produced;
            popAll(resampler, outChannels, out, pts);
            QVERIFY(out.wellFormed);
        }
        const double expected = double(frames) * frameSamples * outRate / inRate;
        // The converter holds back no more than its filter's half length (16 input samples)
        // until the end.
        QVERIFY2(qAbs(resampler.producedSamples() - expected) <= 2 + 16.0 * outRate / inRate,
                 qPrintable(QString::number(resampler.producedSamples())));
        if (conversion && inRate == outRate && inFormat == AV_SAMPLE_FMT_FLTP)
            QCOMPARE(out.chunks, frames); // one chunk per 1024-sample frame
        if (!conversion) {
            // Passed through untouched.
            for (int i = 0; i < out.left.size(); ++i)
                QCOMPARE(out.left[i], int16_t(std::lround(ramp(i, 0) * 32767)));
        }
        resampler.flush(99);
        popAll(resampler, outChannels, out, 99);
        QVERIFY(out.wellFormed);
        QVERIFY(qAbs(resampler.producedSamples() - expected) <= 2);
    }

    void zeroLayout_isTakenAsTheChannelCountsLayout_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("mono") << 1;
        QTest::newRow("stereo") << 2;
    }
    void zeroLayout_isTakenAsTheChannelCountsLayout()
    {
        QFETCH(int, channels);
        AudioResampler resampler(48000, 0, channels, AV_SAMPLE_FMT_S16, 48000, AV_CH_LAYOUT_STEREO,
                                 2, AV_SAMPLE_FMT_S16);
        QVERIFY(resampler.canConvert());
        // Mono is front left and needs mixing to stereo; stereo is already stereo.
        QCOMPARE(resampler.needsConversion(), channels == 1);
        auto frame = makeAudioFrame(AV_SAMPLE_FMT_S16, channels, 48000, 2048, 0,
                                    [](int64_t, int) { return 0.25; });
        resampler.push(frame.get(), 1.0);
        QCOMPARE(resampler.queuedChunks(), 2);
        Collected out;
        popAll(resampler, 2, out, 1.0);
        QVERIFY(out.wellFormed);
        QVERIFY(out.left[100] != 0);
    }

    void failedSetUp_dropsTheSound_data()
    {
        QTest::addColumn<int>("inRate");
        QTest::addColumn<int>("outFormat");
        QTest::addColumn<bool>("conversion");
        QTest::newRow("converter refuses the input rate") << 0 << int(AV_SAMPLE_FMT_S16) << true;
        QTest::newRow("no sample format") << 48000 << int(AV_SAMPLE_FMT_NONE) << true;
        QTest::newRow("planar output") << 48000 << int(AV_SAMPLE_FMT_S16P) << true;
    }
    void failedSetUp_dropsTheSound()
    {
        QFETCH(int, inRate);
        QFETCH(int, outFormat);
        QFETCH(bool, conversion);
        AudioResampler resampler(inRate, AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_FLTP, 48000,
                                 AV_CH_LAYOUT_STEREO, 2, AVSampleFormat(outFormat));
        QCOMPARE(resampler.needsConversion(), conversion);
        QVERIFY(!resampler.canConvert());
        // Frames like the set-up (a decoder that reports no rate, as the set-up had none).
        auto frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 2, inRate, 4096, 0,
                                    [](int64_t, int) { return 0.5; });
        resampler.push(frame.get(), 0);
        resampler.flush(1);
        QCOMPARE(resampler.queuedChunks(), 0);
        QVERIFY(!resampler.pop());
        resampler.reset();
    }

    // A frame of another layout, sample format or rate than the set-up (a recording joined
    // from two segments) is read as what it is, never with the old planes: the conversion
    // is rebuilt for it and its sound comes out.
    void frameOfAnotherFormat_getsAConversionOfItsOwn()
    {
        AudioResampler resampler(48000, AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_FLTP, 44100,
                                 AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_S16);
        int64_t produced = 0;
        const Sample half = [](int64_t, int) { return 0.5; };
        for (const auto &frame : {makeAudioFrame(AV_SAMPLE_FMT_FLTP, 1, 48000, 4096, 0, half),
                                  makeAudioFrame(AV_SAMPLE_FMT_S16, 2, 48000, 4096, 0, half),
                                  makeAudioFrame(AV_SAMPLE_FMT_S16, 1, 22050, 4096, 0, half)}) {
            resampler.push(frame.get(), 0);
            QVERIFY(resampler.canConvert());
            QVERIFY(resampler.producedSamples() > produced);
            produced = resampler.producedSamples();
        }
        resampler.flush(1);
        // 4096 + 4096 samples at 48 kHz and 4096 at 22.05 kHz, as 44.1 kHz.
        const int64_t expected = 4096 * 44100 / 48000 * 2 + 4096 * 2;
        QVERIFY2(qAbs(resampler.producedSamples() - expected) < 300,
                 qPrintable(QString::number(resampler.producedSamples())));
        Collected out;
        popAll(resampler, 2, out);
        QVERIFY(out.wellFormed);
    }

    void reset_dropsChunksAndHeldSamples()
    {
        AudioResampler resampler(48000, AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_FLTP, 44100,
                                 AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_S16);
        const Sample loud = [](int64_t i, int) { return (i % 2) ? 0.9 : -0.9; };
        for (int f = 0; f < 5; ++f) {
            auto frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 2, 48000, 1000, f * 1000, loud);
            resampler.push(frame.get(), f);
        }
        QVERIFY(resampler.queuedChunks() > 0);
        resampler.reset();
        QVERIFY(!resampler.pop());
        QCOMPARE(resampler.producedSamples(), 0);
        // After the reset only silence goes in, so only silence may come out: nothing the
        // converter held from before the reset.
        for (int f = 0; f < 5; ++f) {
            auto frame = makeAudioFrame(AV_SAMPLE_FMT_FLTP, 2, 48000, 1000, 0,
                                        [](int64_t, int) { return 0.0; });
            resampler.push(frame.get(), 10 + f);
        }
        resampler.flush(20);
        Collected out;
        popAll(resampler, 2, out);
        QVERIFY(out.chunks > 0);
        for (int16_t s : out.left)
            QCOMPARE(s, int16_t(0));
    }
};

DASHCAM_TEST_MAIN(TestAudioResampler)
#include "tst_audioresampler.moc"
