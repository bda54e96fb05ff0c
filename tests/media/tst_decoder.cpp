// The one decode path: every picture of a recording in order with its time from the
// recording's start, its sound when asked for, the end reported once both decoders are
// drained (also after a read error mid-file), a seek that restarts a finished drain, an
// interrupt that ends the reading, and recordings that cannot be opened.
#include "fixtures/Fixtures.h"
#include "fixtures/PlayerFixtures.h"
#include "fixtures/TestMain.h"
#include "media/Decoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <QFile>

#include <algorithm>
#include <atomic>

using fixtures::Recording;

namespace {

struct Decoded
{
    QVector<double> pictures;
    int sound = 0;
    int end = 0;
    bool emptyFrame = false; // a frame handed out without its picture or sound
};

Decoded decodeAll(Decoder &decoder)
{
    Decoded d;
    Decoder::Frame frame;
    for (int guard = 0; guard < 100000; ++guard) {
        const int r = decoder.next(frame);
        if (r < 0) {
            d.end = r;
            break;
        }
        if (frame.kind == Decoder::Frame::Picture)
            d.pictures << frame.time;
        else
            ++d.sound;
        d.emptyFrame |= !frame.frame;
    }
    return d;
}

QString clip(const QString &name, const Recording &r)
{
    const QString path = fixtures::cachedRecording(name, r);
    if (path.isEmpty())
        qFatal("cannot make %s", qPrintable(name));
    return path;
}

} // namespace

class TestDecoder : public QObject
{
    Q_OBJECT
private slots:
    // Each picture once, in presentation order (B-frames reordered by the decoder), timed
    // from the first; the sound only when asked for; the end once, then again on every call.
    void decodesEveryPictureAndTheSoundAskedFor_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sound");
        Recording r;
        r.seconds = 1.0;
        r.width = 160;
        r.height = 120;
        r.extraArgs = QStringList{"-preset", "medium", "-bf", "3"};
        const QString bframes = clip("decoder-bframes.mp4", r);
        QTest::newRow("b-frames with sound") << bframes << true;
        QTest::newRow("b-frames, sound off") << bframes << false;
        Recording m = r;
        m.extraArgs.clear();
        m.container = Recording::Avi;
        QTest::newRow("mjpeg avi") << clip("decoder-mjpeg.avi", m) << true;
    }
    void decodesEveryPictureAndTheSoundAskedFor()
    {
        QFETCH(QString, path);
        QFETCH(bool, sound);
        Decoder decoder;
        Decoder::Options options;
        options.sound = sound;
        QVERIFY(decoder.open(path.toUtf8().constData(), options) >= 0);
        QVERIFY(decoder.hasPictures());
        QCOMPARE(decoder.hasSound(), sound);
        const Decoded d = decodeAll(decoder);
        QCOMPARE(d.end, AVERROR_EOF);
        QVERIFY(!d.emptyFrame);
        const QVector<double> expected = fixtures::pictureTimes(path);
        QCOMPARE(d.pictures.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(d.pictures[i] - (expected[i] - expected.first())) < 1e-3,
                     qPrintable(QString("picture %1 at %2").arg(i).arg(d.pictures[i])));
        QCOMPARE(d.sound > 0, sound);
        Decoder::Frame frame;
        QCOMPARE(decoder.next(frame), AVERROR_EOF);

        // After the end, a seek to the start decodes the recording again from there.
        QVERIFY(decoder.seek(0, AVSEEK_FLAG_BACKWARD) >= 0);
        const Decoded again = decodeAll(decoder);
        QCOMPARE(again.end, AVERROR_EOF);
        QCOMPARE(again.pictures, d.pictures);
    }

    // A file cut in its middle: the pictures before the cut, then the end; nothing invented.
    void truncatedFile_givesWhatIsThereThenTheEnd()
    {
        Decoder decoder;
        QVERIFY(decoder.open(fixtures::standard(fixtures::Standard::Truncated).toUtf8().constData(),
                             Decoder::Options()) >= 0);
        const Decoded d = decodeAll(decoder);
        QVERIFY(d.end < 0);
        QVERIFY(!d.pictures.isEmpty());
        QVERIFY(d.pictures.last() < 5.0);
        QVERIFY(std::is_sorted(d.pictures.begin(), d.pictures.end()));
    }

    // Raised before a read, the interrupt (or the owner's stop flag) ends the decoding.
    void interrupt_endsTheReading()
    {
        const QString path = fixtures::standard(fixtures::Standard::Mp4NoGps);
        std::atomic<bool> stop{false};
        Decoder decoder;
        Decoder::Options options;
        options.stopFlag = &stop;
        QVERIFY(decoder.open(path.toUtf8().constData(), options) >= 0);
        Decoder::Frame frame;
        QCOMPARE(decoder.next(frame), 0);
        stop = true;
        QCOMPARE(decoder.next(frame), AVERROR_EXIT);
        Decoder other;
        QVERIFY(other.open(path.toUtf8().constData(), Decoder::Options()) >= 0);
        other.requestInterrupt();
        QCOMPARE(other.next(frame), AVERROR_EXIT);
    }

    void unopenable_isRefused_andGivesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("text") << fixtures::standard(fixtures::Standard::NotMedia);
        QTest::newRow("empty") << fixtures::standard(fixtures::Standard::ZeroBytes);
        QTest::newRow("missing") << fixtures::tempPath("no-such-recording.mp4");
    }
    void unopenable_isRefused_andGivesNothing()
    {
        QFETCH(QString, path);
        Decoder decoder;
        QVERIFY(decoder.open(path.toUtf8().constData(), Decoder::Options()) < 0);
        QVERIFY(!decoder.hasPictures());
        Decoder::Frame frame;
        QVERIFY(decoder.next(frame) < 0);
        QVERIFY(decoder.seek(0, AVSEEK_FLAG_BACKWARD) < 0);
    }
};

DASHCAM_TEST_MAIN(TestDecoder)
#include "tst_decoder.moc"
