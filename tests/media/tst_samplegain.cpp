// Volume applied to the samples on their way to the device, per sample format.
#include "fixtures/TestMain.h"
#include "media/SampleGain.h"

#include <cstring>

namespace {

// Only the sample type and size vary between the rows; the rest is filled in so that the format is
// complete.
QAudioFormat format(QAudioFormat::SampleType type, int bits)
{
    QAudioFormat f;
    f.setSampleType(type);
    f.setSampleSize(bits);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setChannelCount(2);
    f.setSampleRate(48000);
    f.setCodec("audio/pcm");
    return f;
}

// Lays the values out one after another in the host's byte order, which has to be little-endian to
// match what format() declares.
template <class T> QByteArray bytes(std::initializer_list<T> values)
{
    QByteArray out;
    for (T v : values)
        out.append(reinterpret_cast<const char *>(&v), sizeof v);
    return out;
}

} // namespace

class TestSampleGain : public QObject
{
    Q_OBJECT
private slots:
    void scale_data()
    {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<float>("gain");
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("expected");
        const auto s16 = format(QAudioFormat::SignedInt, 16);
        // Results are cut towards zero, not rounded: -3 * 0.5 is -1.5 and gives -1, and 32767 *
        // 0.5 is 16383.5 and gives 16383.
        QTest::newRow("s16 half") << s16 << 0.5f << bytes<qint16>({-32768, -3, 0, 1000, 32767})
                                  << bytes<qint16>({-16384, -1, 0, 500, 16383});
        QTest::newRow("s16 full") << s16 << 1.0f << bytes<qint16>({-32768, 32767})
                                  << bytes<qint16>({-32768, 32767});
        QTest::newRow("s16 muted")
            << s16 << 0.0f << bytes<qint16>({-32768, 32767}) << bytes<qint16>({0, 0});
        // The float 0.1f is about 0.1000000015, so 2147483647 gives 214748367.9, cut to 214748367.
        // A product held in a float could not pass, as its 24 bits cannot hold that number.
        QTest::newRow("s32 tenth")
            << format(QAudioFormat::SignedInt, 32) << 0.1f
            << bytes<qint32>({2147483647, -2000000000}) << bytes<qint32>({214748367, -200000002});
        // Unsigned samples scale around their middle, 128.
        QTest::newRow("u8 half") << format(QAudioFormat::UnSignedInt, 8) << 0.5f
                                 << bytes<quint8>({0, 128, 255}) << bytes<quint8>({64, 128, 191});
        // These gains and samples are exact in binary, so the results can be compared byte for
        // byte.
        QTest::newRow("float") << format(QAudioFormat::Float, 32) << 0.25f
                               << bytes<float>({1.0f, -0.5f}) << bytes<float>({0.25f, -0.125f});
        QTest::newRow("double") << format(QAudioFormat::Float, 64) << 0.5f << bytes<double>({-1.0})
                                << bytes<double>({-0.5});
    }
    void scale()
    {
        QFETCH(QAudioFormat, format);
        QFETCH(float, gain);
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, expected);
        // The filler makes a byte that scaleSamples leaves unwritten show up in the comparison.
        QByteArray out(in.size(), '\x55');
        QVERIFY(scaleSamples(in.constData(), out.data(), in.size(), format, gain));
        QCOMPARE(out.toHex(), expected.toHex());
    }

    void unsupportedFormats_writeNothing()
    {
        // Six bytes are two whole 24-bit samples or three 16-bit ones, so the length is no ground
        // for refusal. The input is not zero, so that a copied sample would show in the zeroed
        // output.
        const QByteArray in(6, '\x7f');
        QByteArray out(6, '\0');
        QVERIFY(!scaleSamples(in.constData(), out.data(), 6, format(QAudioFormat::SignedInt, 24),
                              0.5f));
        QVERIFY(
            !scaleSamples(in.constData(), out.data(), 6, format(QAudioFormat::Unknown, 16), 0.5f));
        QCOMPARE(out, QByteArray(6, '\0'));
    }
};

DASHCAM_TEST_MAIN(TestSampleGain)
#include "tst_samplegain.moc"
