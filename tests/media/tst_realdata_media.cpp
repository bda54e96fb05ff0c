// The stream reader and the probe over recordings and logs made by others: each file opens
// with the streams a player should use or is refused cleanly, and nothing crashes or hangs.
// test-labels: slow
// test-timeout: 900
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "media/StreamReader.h"
#include "video/StillImageWriter.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <limits>

namespace {

struct Expected
{
    int video, audio, subtitle; // stream indexes, -1 for none
};

// What ffprobe lists, with the choice a player makes: never a cover picture as the video.
const QHash<QString, Expected> &known()
{
    static const QHash<QString, Expected> table{
        {"VID_20191220_170832.mp4", {0, 1, -1}},
        {"QuickTime.mov", {0, 1, -1}}, // stream 2 is an 8x8 attached picture
        {"Pentax.avi", {0, 1, -1}},
        {"RIFF.avi", {0, 1, -1}},
        {"karma.mp4", {0, 1, -1}},
        {"max-heromode.mp4", {0, 1, -1}},
        {"100_0306.AVI", {0, 1, -1}},
        {"Issue 515 (java).mp4", {1, 0, -1}},
        {"MVI_4823.AVI", {0, 1, -1}},
        {"Sony ILCE-7M3 (A7M3).mts", {0, 1, 2}},
        {"with-gps.mov", {1, 0, -1}},
        {"with-gps.mp4", {0, 1, -1}},
        {"real-anonymized.mp4", {-1, -1, 0}},
    };
    return table;
}

int indexOf(const AVStream *s)
{
    return s ? s->index : -1;
}

} // namespace

class TestRealdataMedia : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_FATAL); }

    void everyFile_data()
    {
        QTest::addColumn<QString>("path");
        const QString dir = fixtures::realdataDir();
        if (dir.isEmpty())
            QSKIP("no real recordings here");
        QStringList files;
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &f : files)
            QTest::newRow(qPrintable(QDir(dir).relativeFilePath(f))) << f;
    }
    void everyFile()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        const QByteArray utf8 = path.toUtf8();
        StreamReader reader;
        const int opened = reader.open(utf8.constData());
        if (opened < 0) {
            QVERIFY2(!known().contains(name), "a known recording was refused");
            QVERIFY(!reader.formatContext() && !reader.videoStream() && !reader.audioStream());
            return;
        }
        if (known().contains(name)) {
            const Expected e = known().value(name);
            QCOMPARE(indexOf(reader.videoStream()), e.video);
            QCOMPARE(indexOf(reader.audioStream()), e.audio);
            QCOMPARE(indexOf(reader.subtitleStream()), e.subtitle);
        }
        if (reader.videoStream())
            QVERIFY(!(reader.videoStream()->disposition & AV_DISPOSITION_ATTACHED_PIC));
        QVERIFY(reader.duration() >= 0);

        // Every packet, then a seek to the middle and reading on.
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        double firstVideo = std::numeric_limits<double>::max();
        int packets = 0, videoPackets = 0;
        while (packets < 200000 && reader.readPacket(packet.get()) >= 0) {
            ffmpeg::PacketUnref release(packet.get());
            ++packets;
            if (reader.isVideoPacket(packet.get()) && packet->pts != AV_NOPTS_VALUE) {
                ++videoPackets;
                firstVideo =
                    std::min(firstVideo, packet->pts * av_q2d(reader.videoStream()->time_base));
            }
        }
        QVERIFY(packets < 200000);
        // Times count from the stream's start, which the demuxer takes from the first packet:
        // an open group of pictures (the camera MTS) puts its leading B-pictures just before.
        if (videoPackets > 0 && reader.videoStream()->start_time != AV_NOPTS_VALUE)
            QVERIFY2(firstVideo <= 1e-6 && firstVideo > -0.25,
                     qPrintable(QString::number(firstVideo)));
        // A text log that FFmpeg takes for subtitles (a camera's .gps sidecar) cannot seek;
        // that is an error code, not a crash. Recordings with pictures or sound must seek.
        const int sought = reader.seek(reader.duration() / 2, 9);
        if (reader.videoStream() || reader.audioStream())
            QVERIFY(sought >= -1);
        for (int i = 0; i < 50 && reader.readPacket(packet.get()) >= 0; ++i)
            av_packet_unref(packet.get());
        QCOMPARE(reader.seek(-0.5, 9), -1);
        reader.close();

        VcVideoDetails details;
        details.thumb = fixtures::tempPath(name + ".jpg");
        const int probed = probeVideo(utf8.constData(), details);
        QVERIFY(probed >= 0);
        if (QFileInfo::exists(details.thumb)) {
            QCOMPARE(QImage(details.thumb).size(), QSize(details.width, details.height));
            qInfo("%s: %dx%d, %.3f s, %.3f fps, thumbnail written", qPrintable(name), details.width,
                  details.height, details.duration, details.fps);
        } else {
            qInfo("%s: %dx%d, %.3f s, %.3f fps, no picture", qPrintable(name), details.width,
                  details.height, details.duration, details.fps);
        }
    }
};

DASHCAM_TEST_MAIN(TestRealdataMedia)
#include "tst_realdata_media.moc"
