// The pitch-keeping tempo filter the engine's sound goes through at speeds other than 1.
#include "fixtures/TestMain.h"
#include "media/TempoFilter.h"

#include <cmath>
#include <vector>

namespace {

// `seconds` of a 440 Hz tone, interleaved signed 16-bit stereo at 48 kHz.
std::vector<uint8_t> tone(double seconds)
{
    const int frames = int(seconds * 48000);
    std::vector<uint8_t> bytes(size_t(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 48000.0));
        for (int c = 0; c < 2; ++c) {
            bytes[size_t(i) * 4 + size_t(c) * 2] = uint8_t(v & 0xff);
            bytes[size_t(i) * 4 + size_t(c) * 2 + 1] = uint8_t((v >> 8) & 0xff);
        }
    }
    return bytes;
}

// Zero crossings per second of the left channel: twice the tone's frequency.
double crossingsPerSecond(const std::vector<uint8_t> &bytes)
{
    const size_t frames = bytes.size() / 4;
    int crossings = 0;
    int16_t previous = 0;
    // The filter's first window fades in; count from a tenth of the output on.
    for (size_t i = frames / 10; i < frames; ++i) {
        const int16_t v = int16_t(bytes[i * 4] | (bytes[i * 4 + 1] << 8));
        if ((v >= 0) != (previous >= 0))
            ++crossings;
        previous = v;
    }
    return crossings / (double(frames - frames / 10) / 48000);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)

class TestTempoFilter : public QObject
{
    Q_OBJECT
private slots:
    void steps_stayWithinHalfAndDouble_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<std::vector<double>>("steps");
        QTest::newRow("0.25") << 0.25 << std::vector<double>{0.5, 0.5};
        QTest::newRow("0.5") << 0.5 << std::vector<double>{0.5};
        QTest::newRow("1.5") << 1.5 << std::vector<double>{1.5};
        QTest::newRow("2") << 2.0 << std::vector<double>{2.0};
        QTest::newRow("4") << 4.0 << std::vector<double>{2.0, 2.0};
        QTest::newRow("3") << 3.0 << std::vector<double>{2.0, 1.5};
        QTest::newRow("zero") << 0.0 << std::vector<double>{};
        QTest::newRow("negative") << -2.0 << std::vector<double>{};
        QTest::newRow("NaN") << double(NAN) << std::vector<double>{};
        QTest::newRow("infinite") << double(INFINITY) << std::vector<double>{};
    }
    void steps_stayWithinHalfAndDouble()
    {
        QFETCH(double, tempo);
        QFETCH(std::vector<double>, steps);
        QCOMPARE(TempoFilter::steps(tempo), steps);
    }

    void process_changesLengthByTheTempo_keepsThePitch_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::newRow("0.25") << 0.25;
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
        QTest::newRow("4") << 4.0;
    }
    void process_changesLengthByTheTempo_keepsThePitch()
    {
        QFETCH(double, tempo);
        TempoFilter filter(48000, AV_SAMPLE_FMT_S16, 2, tempo);
        QVERIFY(filter.isValid());
        const std::vector<uint8_t> input = tone(4.0);
        std::vector<uint8_t> output;
        // Fed in the engine's chunks of 1024 frames.
        for (size_t at = 0; at < input.size(); at += 4096)
            QVERIFY(filter.process(input.data() + at,
                                   int(std::min<size_t>(4096, input.size() - at)), output));
        QCOMPARE(filter.samplesIn(), int64_t(4 * 48000));
        QCOMPARE(int64_t(output.size() / 4), filter.samplesOut());
        // What has come out is the input at the tempo, less what the filter still holds (its
        // windows: well under a tenth of a second, of the input or the output).
        const double expected = 4.0 * 48000 / tempo;
        const double held = 0.1 * 48000 * std::max(1.0, 1 / tempo);
        QVERIFY2(filter.samplesOut() <= expected + 48 && filter.samplesOut() > expected - held,
                 qPrintable(QString("%1 of %2").arg(filter.samplesOut()).arg(expected)));
        const double crossings = crossingsPerSecond(output);
        QVERIFY2(std::fabs(crossings - 880) < 880 * 0.03, qPrintable(QString::number(crossings)));
    }

    void badSetUpOrInput_isRefused()
    {
        // Planar formats, no channels, no rate, no tempo: no filter.
        QVERIFY(!TempoFilter(48000, AV_SAMPLE_FMT_S16P, 2, 2).isValid());
        QVERIFY(!TempoFilter(48000, AV_SAMPLE_FMT_S16, 0, 2).isValid());
        QVERIFY(!TempoFilter(0, AV_SAMPLE_FMT_S16, 2, 2).isValid());
        QVERIFY(!TempoFilter(48000, AV_SAMPLE_FMT_S16, 2, 0).isValid());
        std::vector<uint8_t> out;
        const uint8_t bytes[8] = {};
        TempoFilter invalid(48000, AV_SAMPLE_FMT_S16P, 2, 2);
        QVERIFY(!invalid.process(bytes, 8, out));
        TempoFilter filter(48000, AV_SAMPLE_FMT_FLT, 2, 2);
        QVERIFY(filter.isValid());
        // Less than one sample frame, or nothing at all.
        QVERIFY(!filter.process(bytes, 7, out));
        QVERIFY(!filter.process(nullptr, 8, out));
        QVERIFY(out.empty());
        QCOMPARE(filter.samplesIn(), int64_t(0));
    }
};

DASHCAM_TEST_MAIN(TestTempoFilter)
#include "tst_tempofilter.moc"
