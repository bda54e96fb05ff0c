// test-timeout: 240
// Damaged and odd recordings in the engine: a recording cut short ends as a read error, not as
// finished; a seek in an MPEG-TS that lands after its keyframe still shows pictures to the real
// end; and the sound goes on after its format changes halfway.
#include "fixtures/Fixtures.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "media/AudioResampler.h"
#include "media/FFmpegPtr.h"
#include "media/PictureSink.h"
#include "media/StreamReader.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

namespace {

struct Event
{
    int type;
    double time;
};

// The engine's notices, from its presentation thread.
class Recorder
{
public:
    static void callback(void *self, int type, double current, double)
    {
        auto *r = static_cast<Recorder *>(self);
        QMutexLocker lock(&r->mutex);
        r->events.append({type, current});
    }
    bool waitEnd(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (endType() != 0)
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    int endType()
    {
        QMutexLocker lock(&mutex);
        for (const Event &e : events)
            if (e.type != VcFFPlayer::NotifyPicture)
                return e.type;
        return 0;
    }
    QVector<double> pictureTimes()
    {
        QMutexLocker lock(&mutex);
        QVector<double> times;
        for (const Event &e : events)
            if (e.type == VcFFPlayer::NotifyPicture)
                times.append(e.time);
        return times;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        events.clear();
    }

private:
    QMutex mutex;
    QVector<Event> events;
};

class DropSink : public PictureSink
{
public:
    void showPicture(PicturePtr) override {}
};

// The engine playing faster than real time, for what is about pictures and ends only.
std::shared_ptr<MediaClock> fastClock()
{
    return std::make_shared<SimulatedClock>(8);
}

QString made(const QString &name, const QStringList &arguments)
{
    const QString path = fixtures::tempPath(name);
    if (QFile::exists(path))
        return path;
    QString error;
    if (!mediafixtures::ffmpeg(arguments, path, &error))
        qFatal("cannot make %s: %s", qPrintable(name), qPrintable(error));
    return path;
}

QStringList pattern(double seconds, int sampleRate, int channels, int gop)
{
    const QString len = QString::number(seconds);
    return {"-f",
            "lavfi",
            "-i",
            QString("testsrc2=size=160x120:rate=25:duration=%1").arg(len),
            "-f",
            "lavfi",
            "-i",
            QString("sine=f=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(len),
            "-ac",
            QString::number(channels),
            "-c:v",
            "libx264",
            "-pix_fmt",
            "yuv420p",
            "-g",
            QString::number(gop),
            "-keyint_min",
            QString::number(gop),
            "-sc_threshold",
            "0",
            "-c:a",
            "aac"};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the first `bytes` bytes.
QString cutCopy(const QString &source, const QString &name, qint64 bytes)
{
    const QString path = fixtures::tempPath(name);
    if (!fixtures::writeFile(path, readAll(source).left(int(bytes))))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A 10 s MP4 with its index first, so a cut copy still opens with the whole index.
QString indexFirst()
{
    return made("index-first.mp4", pattern(10, 48000, 2, 25) << "-movflags"
                                                             << "+faststart");
}

} // namespace

class TestDamagedPlayback : public QObject
{
    Q_OBJECT
private slots:
    void endBeforeTheIndexEnd_isAReadError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("lastAtMost");
        const QString whole = indexFirst();
        const QByteArray bytes = readAll(whole);
        const int moov = bytes.indexOf("moov") - 4;
        QVERIFY(moov > 0);
        const quint32 moovSize = qFromBigEndian<quint32>(bytes.constData() + moov);
        QTest::newRow("whole") << whole << int(VcFFPlayer::NotifyFinished) << 10.0;
        QTest::newRow("cut after a second")
            << cutCopy(whole, "cut.mp4", moov + moovSize + (bytes.size() - moov - moovSize) / 8)
            << int(VcFFPlayer::NotifyReadError) << 3.0;
        QTest::newRow("index but no samples")
            << cutCopy(whole, "index-only.mp4", moov + moovSize + 16)
            << int(VcFFPlayer::NotifyReadError) << 0.0;
    }
    void endBeforeTheIndexEnd_isAReadError()
    {
        QFETCH(QString, path);
        QFETCH(int, end);
        QFETCH(double, lastAtMost);
        VcFFPlayer player(fastClock());
        Recorder recorder;
        DropSink sink;
        player.setCallback(&recorder, Recorder::callback);
        player.setPictureSink(&sink);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitEnd(20000));
        QCOMPARE(recorder.endType(), end);
        const QVector<double> shown = recorder.pictureTimes();
        if (lastAtMost == 0)
            QVERIFY(shown.isEmpty());
        else
            QVERIFY(!shown.isEmpty() && shown.last() <= lastAtMost);
        if (end == VcFFPlayer::NotifyFinished)
            QVERIFY(shown.last() > 9.8);
        player.stop();
    }

    // A seek into the last group of a TS with 1 s groups, and into a camera TS with a single
    // keyframe: pictures follow from the target on to the real end, which is a normal end.
    void seekInATransportStream_neverEndsBeforeTheEnd_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("target");
        QTest::newRow("last group of 1 s groups")
            << made("groups.ts", pattern(3, 48000, 2, 25)) << 2.5;
        QTest::newRow("one keyframe") << made("one-key.ts", pattern(3, 16000, 1, 1000)) << 1.5;
    }
    void seekInATransportStream_neverEndsBeforeTheEnd()
    {
        QFETCH(QString, path);
        QFETCH(double, target);
        VcFFPlayer player(fastClock());
        Recorder recorder;
        DropSink sink;
        player.setCallback(&recorder, Recorder::callback);
        player.setPictureSink(&sink);
        QVERIFY(player.open(path.toUtf8().constData()) >= 0);
        QTRY_VERIFY(!recorder.pictureTimes().isEmpty());
        player.pause();
        player.seek(target);
        // The seek is carried out while paused; the picture held at the pause is dropped.
        QTRY_VERIFY(qAbs(player.videoTime() - target) < 0.1);
        QTest::qWait(50);
        recorder.clear();
        player.play();
        QVERIFY(recorder.waitEnd(20000));
        QCOMPARE(recorder.endType(), int(VcFFPlayer::NotifyFinished));
        const QVector<double> shown = recorder.pictureTimes();
        QVERIFY2(shown.size() >= 5, qPrintable(QString::number(shown.size())));
        // Decoded forward to the target where the landing was too early.
        QVERIFY2(shown.first() >= target - 1.01, qPrintable(QString::number(shown.first())));
        QVERIFY2(shown.last() > 2.8, qPrintable(QString::number(shown.last())));
        player.stop();
    }

    // Two segments joined: 48 kHz stereo, then 22.05 kHz mono. Every frame of both is
    // converted, and the engine's sound clock runs on into the second segment.
    void soundFormatChange_rebuildsTheConverter()
    {
        const QString first = made("seg-48k.ts", pattern(2, 48000, 2, 25));
        // Its times go on from the first's, as a camera's segments do.
        const QString second = made("seg-22k.ts", pattern(2, 22050, 1, 25) << "-output_ts_offset"
                                                                           << "2");
        const QString joined = fixtures::tempPath("joined.ts");
        QVERIFY(fixtures::writeFile(joined, readAll(first) + readAll(second)));

        StreamReader reader;
        QVERIFY(reader.open(joined.toUtf8().constData()) >= 0);
        AVCodecContext *audio = reader.audioCodecContext();
        QVERIFY(audio);
        AudioResampler converter(audio->sample_rate, AudioResampler::channelMask(audio->ch_layout),
                                 audio->ch_layout.nb_channels, audio->sample_fmt, 48000,
                                 AV_CH_LAYOUT_STEREO, 2, AV_SAMPLE_FMT_S16);
        QVERIFY(converter.canConvert());
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        ffmpeg::FramePtr frame = ffmpeg::makeFrame();
        QSet<int> rates;
        int64_t decodedSeconds48k = 0; // in samples at 48 kHz
        while (reader.readPacket(packet.get()) >= 0) {
            if (reader.isAudioPacket(packet.get()) &&
                avcodec_send_packet(audio, packet.get()) >= 0) {
                while (avcodec_receive_frame(audio, frame.get()) >= 0) {
                    rates.insert(frame->sample_rate);
                    decodedSeconds48k += int64_t(frame->nb_samples) * 48000 / frame->sample_rate;
                    converter.push(frame.get(), 0);
                    av_frame_unref(frame.get());
                }
            }
            av_packet_unref(packet.get());
        }
        converter.flush(0);
        QCOMPARE(rates, (QSet<int>{48000, 22050}));
        QVERIFY(decodedSeconds48k > 3.8 * 48000);
        // All of it converted (the resampler's delay aside).
        QVERIFY2(converter.producedSamples() > decodedSeconds48k - 4800,
                 qPrintable(
                     QString("%1 of %2").arg(converter.producedSamples()).arg(decodedSeconds48k)));

        VcFFPlayer player;
        Recorder recorder;
        DropSink sink;
        player.setCallback(&recorder, Recorder::callback);
        player.setPictureSink(&sink);
        QVERIFY(player.open(joined.toUtf8().constData()) >= 0);
        QVERIFY(recorder.waitEnd(20000));
        qInfo("sound clock at the end: %.2f s", player.levels().audioTime);
        QVERIFY2(player.levels().audioTime > 3.5,
                 qPrintable(QString::number(player.levels().audioTime)));
        player.stop();
    }
};

DASHCAM_TEST_MAIN(TestDamagedPlayback)
#include "tst_damagedplayback.moc"
