// JPEG stills of decoded pictures and the probe that fills a playlist entry's details.
// test-timeout: 600
#include "fixtures/Fixtures.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/PlayerFixtures.h"
#include "fixtures/TestMain.h"
#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"
#include "media/VcYUV420P.h"
#include "video/StillImageWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using fixtures::Standard;
using mediafixtures::Kind;

namespace {

// Decoded pictures from a recording compared with ffmpeg's own RGB conversion of the same
// frame may differ by this much per channel, averaged over a 16 x 16 block: JPEG's
// quantisation at its finest step, and chroma upsampling done by different code.
constexpr double kBlockTolerance = 6.0;

QString standardPath(Standard which)
{
    return fixtures::standard(which);
}

// The first picture the decoder gives for the recording.
ffmpeg::FramePtr firstPicture(const QString &path)
{
    // Packets go to the decoder one at a time until it hands out a picture. A recording that does
    // not open, or has no video decoder, gives a null frame, which callers check before using it.
    StreamReader reader;
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.videoCodecContext())
        return nullptr;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    while (reader.readPacket(packet.get()) >= 0) {
        // Made before the check below, so that packets of other streams, which leave through
        // `continue`, are released as well before the next read reuses the packet.
        ffmpeg::PacketUnref release(packet.get());
        if (!reader.isVideoPacket(packet.get()))
            continue;
        // A decoder may take several packets before its first picture. A packet that is refused or
        // yields nothing yet is no failure here: the loop goes on to the next one.
        if (avcodec_send_packet(reader.videoCodecContext(), packet.get()) >= 0 &&
            avcodec_receive_frame(reader.videoCodecContext(), frame.get()) >= 0)
            return frame;
    }
    // A null packet tells the decoder that the stream has ended, and it then gives out pictures it
    // was holding back for reordering. Without this, a recording of a few frames could end with
    // its first picture still inside the decoder.
    avcodec_send_packet(reader.videoCodecContext(), nullptr);
    if (avcodec_receive_frame(reader.videoCodecContext(), frame.get()) >= 0)
        return frame;
    return nullptr;
}

// ffmpeg's RGB of the recording's first picture, converted with its exact arithmetic (its
// fast default path is itself up to 6 levels off in a block).
QImage ffmpegFirstPicture(const QString &path, int width, int height)
{
    QByteArray rgb;
    // Raw rgb24 comes without header or row padding, so the byte count is a check of the size too:
    // 101x51 has to be 101 * 51 * 3 = 15453 bytes. A failed run or any other count gives a null
    // image.
    if (fixtures::runTool(fixtures::ffmpegTool(),
                          {"-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-sws_flags",
                           "bicubic+accurate_rnd+full_chroma_int", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", "-"},
                          &rgb) != 0 ||
        rgb.size() != width * height * 3)
        return QImage();
    QImage image(width, height, QImage::Format_RGB888);
    // Copied row by row because QImage pads its rows to a multiple of four bytes: at width 101 a
    // row has 303 bytes of pixels but takes 304. One copy of the whole buffer would shear the
    // picture.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), rgb.constData() + y * width * 3, size_t(width) * 3);
    return image;
}

// Largest difference of a channel's mean over any block of a grid of blocks. An odd last
// column or row is left out: a packed 4:2:0 record has no chroma for it.
double worstBlockDifference(const QImage &a, const QImage &b, int block)
{
    // Clearing the lowest bit rounds down to even, so 101x51 becomes 100x50. The size is taken
    // from `a` and applied to both, so the two images must be equally large; the caller compares
    // sizes first.
    const QRect even(0, 0, a.width() & ~1, a.height() & ~1);
    const QImage x = a.copy(even).convertToFormat(QImage::Format_RGB888);
    const QImage y = b.copy(even).convertToFormat(QImage::Format_RGB888);
    double worst = 0;
    // A picture smaller than the block is compared as one block of its own size, which also keeps
    // the positions below from going negative.
    const int bw = std::min(block, x.width()), bh = std::min(block, x.height());
    for (int gy = 0; gy < 6; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            // Spreads 8 x 6 blocks evenly, the first at the left or top edge and the last flush
            // with the right or bottom one. With 16-pixel blocks, a width of 100 gives 0, 12, 24
            // up to 84, so blocks overlap; a width of 1920 gives steps of 272, so the blocks are
            // samples with gaps between them.
            const int left = (x.width() - bw) * gx / 7, top = (x.height() - bh) * gy / 5;
            // The differences keep their sign while they are summed. Noise of +5 and -5 cancels
            // out, while a shift of the whole block remains: red 3 too high in all 256 pixels sums
            // to 768, a mean of 3.
            double sum[3] = {0, 0, 0};
            for (int j = top; j < top + bh; ++j) {
                const uchar *p = x.constScanLine(j), *q = y.constScanLine(j);
                for (int i = left; i < left + bw; ++i)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += double(p[i * 3 + c]) - double(q[i * 3 + c]);
            }
            for (double s : sum)
                worst = std::max(worst, std::fabs(s) / (bw * bh));
        }
    }
    return worst;
}

// A file that cannot be opened reads as empty, the same as an empty file, so comparing two results
// says something only if one of them is known to have content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A frame of one colour in `format`, made from RGB by swscale (which knows each format's range).
ffmpeg::FramePtr solidFrame(AVPixelFormat format, int width, int height, QRgb colour,
                            bool fullRange)
{
    ffmpeg::FramePtr rgb = ffmpeg::makeFrame();
    rgb->width = width;
    rgb->height = height;
    rgb->format = AV_PIX_FMT_RGB24;
    // Size and format have to be set before this call, which works out the buffers from them. It
    // may also pad the rows, hence `linesize` rather than width * 3 in the loop below.
    if (av_frame_get_buffer(rgb.get(), 0) < 0)
        return nullptr;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
            p[0] = uint8_t(qRed(colour));
            p[1] = uint8_t(qGreen(colour));
            p[2] = uint8_t(qBlue(colour));
        }
    ffmpeg::FramePtr out = ffmpeg::makeFrame();
    out->width = width;
    out->height = height;
    out->format = format;
    // This only labels the frame for whoever reads it later. The range swscale really writes is
    // set separately further down, and the two must agree.
    out->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(out.get(), 0) < 0)
        return nullptr;
    // Source and target have the same size and the picture is one flat colour, so the plain point
    // filter loses nothing, even where chroma is stored at a lower resolution.
    ffmpeg::SwsContextPtr sws(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format,
                                             SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws)
        return nullptr;
    // The current settings are read first and handed back unchanged apart from the target range.
    // YUV420P and NV12 do not say in their name which range they hold, so without the override a
    // frame labelled full range would contain limited-range values.
    int *inv, *table, srcRange, dstRange, b, c, s;
    sws_getColorspaceDetails(sws.get(), &inv, &srcRange, &table, &dstRange, &b, &c, &s);
    sws_setColorspaceDetails(sws.get(), inv, srcRange, table, fullRange ? 1 : dstRange, b, c, s);
    sws_scale(sws.get(), rgb->data, rgb->linesize, 0, height, out->data, out->linesize);
    return out;
}

// The worst of the three channels, not their sum, with alpha ignored: (200, 40, 90) against (197,
// 44, 90) gives 4.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot with a `_data` partner once
// for each row. Tests pass results on through files at temporary paths, named after the test or
// row, and read them back with QImage or byte by byte.
class TestStillImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_ERROR);
        // The reader's failure lines are debug lines, off by default; these tests read them.
        QLoggingCategory::setFilterRules("dashcam.debug=true");
    }

    // The sizes go from full HD down to those where halving for chroma has an edge: 101x51 loses
    // its odd column and row, 2x2 has one chroma sample, 1x1 has none.
    void planesToJpeg_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1920x1080") << 1920 << 1080;
        QTest::newRow("101x51") << 101 << 51;
        QTest::newRow("2x2") << 2 << 2;
        QTest::newRow("1x1") << 1 << 1;
    }
    void planesToJpeg()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // Limited-range mid grey: luma 126 is full-range 128.
        QByteArray y(width * height, char(126));
        // Chroma sizes are rounded down: 101x51 has 50 * 25 = 1250 bytes in each plane, and 1x1
        // has none at all, so the writer must manage there without reading any chroma.
        QByteArray u((width / 2) * (height / 2), char(128)), v = u;
        const QString path = fixtures::tempPath(QString("planes-%1x%2.jpg").arg(width).arg(height));
        QCOMPARE(writeYUV420PJpeg(reinterpret_cast<const uint8_t *>(y.constData()),
                                  reinterpret_cast<const uint8_t *>(u.constData()),
                                  reinterpret_cast<const uint8_t *>(v.constData()), width, height,
                                  path),
                 0);
        QImage image(path);
        QCOMPARE(image.size(), QSize(width, height));
        // Luma 126 expands to (126 - 16) * 255 / 219 = 128, and chroma 128 means no colour, so all
        // three channels come out alike. The margin of 3 covers rounding and JPEG quantisation.
        QVERIFY(channelDistance(image.pixel(width / 2, height / 2), qRgb(128, 128, 128)) <= 3);
    }

    void coloursMatchFfmpeg_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("throughPlanes"); // VcYUV420P + writeYUV420PJpeg, or writeJpeg
        QTest::newRow("h264 1920x1080 screenshot") << mediafixtures::path(Kind::HugeSize) << true;
        QTest::newRow("101x51 screenshot") << mediafixtures::path(Kind::Odd) << true;
        QTest::newRow("mjpeg 4:2:2 frame") << standardPath(Standard::MjpegAvi) << false;
        QTest::newRow("h264 frame") << standardPath(Standard::Mp4NoGps) << false;
    }
    void coloursMatchFfmpeg()
    {
        QFETCH(QString, path);
        QFETCH(bool, throughPlanes);
        ffmpeg::FramePtr frame = firstPicture(path);
        QVERIFY(frame);
        const QString jpeg =
            fixtures::tempPath(QString("colours-%1.jpg").arg(QTest::currentDataTag()));
        if (throughPlanes) {
            // The copy below takes three planes with halved chroma, a layout that holds for this
            // format and not, for instance, for the 4:2:2 frames of the MJPEG row.
            QCOMPARE(frame->format, int(AV_PIX_FMT_YUV420P));
            // VcYUV420P is given the decoder's line sizes, while writeYUV420PJpeg gets none and so
            // depends on planes packed without padding. Handing it the decoder's planes directly
            // would skew the picture wherever their rows are padded.
            VcYUV420P picture(frame->data[0], frame->data[1], frame->data[2], frame->width,
                              frame->height, frame->linesize[0], frame->linesize[1],
                              frame->linesize[2]);
            QCOMPARE(writeYUV420PJpeg(picture.planes[0], picture.planes[1], picture.planes[2],
                                      picture.width, picture.height, jpeg),
                     0);
        } else {
            QCOMPARE(writeJpeg(frame.get(), jpeg), 0);
        }
        const QImage written(jpeg);
        // Also the precondition of worstBlockDifference, which crops both images to the size of
        // the first.
        QCOMPARE(written.size(), QSize(frame->width, frame->height));
        const QImage reference = ffmpegFirstPicture(path, frame->width, frame->height);
        QVERIFY(!reference.isNull());
        const double worst = worstBlockDifference(written, reference, 16);
        QVERIFY2(worst <= kBlockTolerance, qPrintable(QString::number(worst)));
        qInfo("worst 16x16 block mean difference: %.2f", worst);
    }

    void formats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("fullRange");
        QTest::newRow("yuv420p limited") << int(AV_PIX_FMT_YUV420P) << false;
        QTest::newRow("yuv420p full") << int(AV_PIX_FMT_YUV420P) << true;
        QTest::newRow("yuvj422p") << int(AV_PIX_FMT_YUVJ422P) << true;
        QTest::newRow("yuvj444p") << int(AV_PIX_FMT_YUVJ444P) << true;
        QTest::newRow("yuv422p limited") << int(AV_PIX_FMT_YUV422P) << false;
        QTest::newRow("nv12 limited") << int(AV_PIX_FMT_NV12) << false;
        QTest::newRow("nv12 full") << int(AV_PIX_FMT_NV12) << true;
        QTest::newRow("rgb24") << int(AV_PIX_FMT_RGB24) << true;
        QTest::newRow("bgra") << int(AV_PIX_FMT_BGRA) << true;
    }
    void formats()
    {
        QFETCH(int, format);
        QFETCH(bool, fullRange);
        // Three clearly different channels, so that swapped red and blue, or swapped chroma
        // planes, cannot pass as the right colour.
        const QRgb colour = qRgb(200, 40, 90);
        ffmpeg::FramePtr frame = solidFrame(AVPixelFormat(format), 96, 64, colour, fullRange);
        QVERIFY(frame);
        const QString path =
            fixtures::tempPath(QString("format-%1.jpg").arg(QTest::currentDataTag()));
        QCOMPARE(writeJpeg(frame.get(), path), 0);
        const QImage image(path);
        QCOMPARE(image.size(), QSize(96, 64));
        // The margin of 8 lies below what a mistaken range costs. Limited-range values of this
        // colour read as full range would come out near (190, 49, 93), which is 10 off in red.
        const int distance = channelDistance(image.pixel(48, 32), colour);
        QVERIFY2(distance <= 8, qPrintable(QString::number(distance)));
    }

    void writeJpeg_replacesLongerFile()
    {
        // A detailed full-HD picture first, then a small one over it.
        ffmpeg::FramePtr big = firstPicture(mediafixtures::path(Kind::HugeSize));
        QVERIFY(big);
        const QString path = fixtures::tempPath("replaced.jpg");
        QCOMPARE(writeJpeg(big.get(), path), 0);
        const qint64 bigSize = QFileInfo(path).size();
        ffmpeg::FramePtr small = solidFrame(AV_PIX_FMT_YUVJ420P, 64, 48, qRgb(10, 120, 200), true);
        QCOMPARE(writeJpeg(small.get(), path), 0);
        const QString fresh = fixtures::tempPath("fresh.jpg");
        QCOMPARE(writeJpeg(small.get(), fresh), 0);
        // Makes the next comparison meaningful: if the small picture were not shorter, a write
        // that left the tail of the old file behind could go unnoticed.
        QVERIFY(QFileInfo(fresh).size() < bigSize);
        QCOMPARE(fileBytes(path), fileBytes(fresh));
        // FF D9 is JPEG's end-of-image marker. The check also rules out that both files compared
        // equal above because neither could be read.
        QVERIFY(fileBytes(path).endsWith("\xff\xd9"));
        QCOMPARE(QImage(path).size(), QSize(64, 48));
    }

    // Never over the recording it came from; a failed write keeps the old picture.
    void writeJpeg_neverOverItsInput_keepsTheOldOnFailure()
    {
        ffmpeg::FramePtr frame = solidFrame(AV_PIX_FMT_YUVJ420P, 32, 32, qRgb(1, 2, 3), true);
        const QString recording = fixtures::tempPath("shown.mp4");
        QVERIFY(fixtures::writeFile(recording, "the recording"));
        // The third argument lists files that must not be overwritten, here the target itself. The
        // text in the file stands in for a recording, so any write to it would show.
        QVERIFY(writeJpeg(frame.get(), recording, {recording}) < 0);
        QCOMPARE(fileBytes(recording), QByteArray("the recording"));
        const QString old = fixtures::tempPath("old-shot.jpg");
        QVERIFY(fixtures::writeFile(old, "the old picture"));
        {
            // The target is not in the protected list this time, so the failure has to come from
            // the limit. The inner scope ends the limit before the file is read back.
            fixtures::FileSizeLimit full(8);
            QVERIFY(writeJpeg(frame.get(), old, {recording}) < 0);
        }
        QCOMPARE(fileBytes(old), QByteArray("the old picture"));
    }

    void writeJpeg_failures()
    {
        QVERIFY(writeJpeg(nullptr, fixtures::tempPath("null.jpg")) < 0);
        QVERIFY(!QFileInfo::exists(fixtures::tempPath("null.jpg")));
        ffmpeg::FramePtr empty = ffmpeg::makeFrame();
        QVERIFY(writeJpeg(empty.get(), fixtures::tempPath("empty.jpg")) < 0);
        ffmpeg::FramePtr frame = solidFrame(AV_PIX_FMT_YUVJ420P, 32, 32, qRgb(1, 2, 3), true);
        const QString nowhere = fixtures::tempPath("missing-folder/shot.jpg");
        QVERIFY(writeJpeg(frame.get(), nowhere) < 0);
        QVERIFY(!QFileInfo::exists(nowhere));
        QVERIFY(writeJpeg(frame.get(), QString()) < 0);
        QVERIFY(writeYUV420PJpeg(nullptr, nullptr, nullptr, 16, 16, fixtures::tempPath("n.jpg")) <
                0);
        // 256 bytes are enough for a 16x16 plane, so the two calls below are refused for their
        // zero or negative size and not for missing data.
        const QByteArray plane(256, char(100));
        const auto p = reinterpret_cast<const uint8_t *>(plane.constData());
        QVERIFY(writeYUV420PJpeg(p, p, p, 0, 16, fixtures::tempPath("zero.jpg")) < 0);
        QVERIFY(writeYUV420PJpeg(p, p, p, -4, 4, fixtures::tempPath("negative.jpg")) < 0);
    }

    void probeVideo_matchesFfprobe_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mp4") << standardPath(Standard::Mp4Gps);
        QTest::newRow("mov") << standardPath(Standard::MovGps);
        QTest::newRow("mjpeg avi") << standardPath(Standard::MjpegAvi);
    }
    void probeVideo_matchesFfprobe()
    {
        QFETCH(QString, path);
        VcVideoDetails details;
        details.thumb = fixtures::tempPath(QFileInfo(path).fileName() + ".jpg");
        // A thumbnail left from an earlier run would be kept as it is and nothing decoded, so the
        // picture checked at the end would not come from this probe.
        QFile::remove(details.thumb);
        QCOMPARE(probeVideo(path.toUtf8().constData(), details), 0);

        using mediafixtures::probe;
        QCOMPARE(details.width, probe(path, "stream=width").toInt());
        QCOMPARE(details.height, probe(path, "stream=height").toInt());
        // ffprobe prints the average rate as a fraction, such as 30/1 or 30000/1001, so it is
        // split and divided here to compare with the probe's single number.
        const QStringList rate = probe(path, "stream=avg_frame_rate").split('/');
        QCOMPARE(rate.size(), 2);
        QCOMPARE(details.fps, rate[0].toDouble() / rate[1].toDouble());
        // ffprobe prints the duration with six decimals, so rounding alone can account for half a
        // millionth of a second.
        QVERIFY2(std::fabs(details.duration - probe(path, "stream=duration").toDouble()) < 1e-6,
                 qPrintable(QString::number(details.duration)));
        QCOMPARE(QImage(details.thumb).size(), QSize(details.width, details.height));
    }

    void probeVideo_existingThumbnail_decodesNothing()
    {
        const QString path = standardPath(Standard::Mp4Gps);
        VcVideoDetails details;
        details.thumb = fixtures::tempPath("existing.jpg");
        // The content is deliberately no picture: if the probe wrote a thumbnail anyway, the text
        // would be gone. The details are still filled in from the recording.
        QVERIFY(fixtures::writeFile(details.thumb, "kept as it is"));
        QVERIFY(probeVideo(path.toUtf8().constData(), details) >= 0);
        QCOMPARE(fileBytes(details.thumb), QByteArray("kept as it is"));
        QCOMPARE(details.width, 320);
        QCOMPARE(details.fps, 30.0);
        QVERIFY(details.duration > 4.9);
    }

    void probeVideo_stopFlag_decodesNothing()
    {
        const QString path = standardPath(Standard::MjpegAvi);
        VcVideoDetails details;
        details.thumb = fixtures::tempPath("stopped.jpg");
        std::atomic<bool> stop{true};
        // A stop that is already set still counts as success here: the open goes through and the
        // size is read, but no thumbnail is made. The same details are probed again below with the
        // flag lowered, and then the picture appears.
        QVERIFY(probeVideo(path.toUtf8().constData(), details, &stop) >= 0);
        QVERIFY(!QFileInfo::exists(details.thumb));
        QCOMPARE(details.width, 320);
        QCOMPARE(details.height, 240);
        stop = false;
        QCOMPARE(probeVideo(path.toUtf8().constData(), details, &stop), 0);
        QCOMPARE(QImage(details.thumb).size(), QSize(320, 240));
    }

    // A recording on slow media, whose index lies at its end, keeps the open reading for as
    // long as the media takes. A stop raised meanwhile ends the open, not only the search for
    // a picture. The file comes through a connection that stalls after its first bytes.
    void probeVideo_stopDuringOpen_endsTheOpen()
    {
        fixtures::Recording r;
        r.seconds = 20;
        r.audio = false;
        const QString source = fixtures::tempPath("index-at-end.mp4");
        QString error;
        QVERIFY2(fixtures::make(r, source, &error), qPrintable(error));
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // "moov" is the box that holds an MP4's index. The test needs it in the second half of the
        // file, behind the part the feeder hands out before it stalls; if it is not found, the
        // index is -1 and the check fails as well.
        QVERIFY(file.readAll().lastIndexOf("moov") > file.size() / 2);

        fixtures::TcpFeeder feeder(source, 64 * 1024, fixtures::TcpFeeder::Stall);
        QVERIFY(!feeder.url().isEmpty());
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            QThread::msleep(300); // the probe now waits inside the open for more of the file
            stop = true;
        });
        VcVideoDetails details;
        details.thumb = fixtures::tempPath("slow.jpg");
        const int result = probeVideo(feeder.url().toUtf8().constData(), details, &stop);
        // Joined before the checks, because a failing QVERIFY returns from the function, and
        // destroying a thread that is still joinable ends the whole program.
        stopper.join();
        // Unlike a stop set before a local file is probed, which still gives details, a stop
        // during the open leaves nothing to report and is a failure.
        QVERIFY(result < 0);
        QVERIFY(!QFileInfo::exists(details.thumb));
    }

    // What is not a regular file is refused before anything opens it: a named pipe without a
    // writer would block the probe (and the playlist loader with it) for ever.
    void probeVideo_refusesWhatIsNotARegularFile()
    {
        const QString piped = fixtures::tempPath("pipe.mp4");
        QCOMPARE(::mkfifo(QFile::encodeName(piped).constData(), 0600), 0);
        const QString folder = fixtures::tempPath("folder.mp4");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &path : {piped, folder, QString("/dev/zero")}) {
            std::atomic<bool> done{false};
            std::atomic<bool> rescued{false};
            // Should the probe block after all, a writer that comes and goes ends it.
            std::thread rescue([&] {
                // Waits in steps of a millisecond, at least five seconds in all, and leaves early
                // once the probe is back, so a passing run is not slowed down.
                for (int i = 0; i < 5000 && !done; ++i)
                    QThread::msleep(1);
                if (done)
                    return;
                rescued = true;
                // Opening a pipe for writing without blocking fails at once when nobody is
                // reading, so the rescuer cannot hang itself. If the probe is waiting on the pipe,
                // the open succeeds and releases it, and the close then gives it end of file.
                const int fd = ::open(QFile::encodeName(piped).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            });
            VcVideoDetails details;
            details.thumb = fixtures::tempPath("pipe.jpg");
            // A value no recording can have, to show that a refused path leaves the details
            // untouched.
            details.width = -7;
            const int result = probeVideo(path.toUtf8().constData(), details);
            // Set and joined before any check, as the thread refers to variables of this loop pass
            // and a failing check would return while it still runs.
            done = true;
            rescue.join();
            QVERIFY2(!rescued, qPrintable(path));
            QVERIFY2(result < 0, qPrintable(path));
            QCOMPARE(details.width, -7);
            QVERIFY(!QFileInfo::exists(details.thumb));
        }
    }

    void probeVideo_unwritableThumbnail()
    {
        VcVideoDetails details;
        details.thumb = fixtures::tempPath("no-folder/thumb.jpg");
        QVERIFY(probeVideo(standardPath(Standard::Mp4NoGps).toUtf8().constData(), details) < 0);
        QCOMPARE(details.width, 320); // read before the write failed
    }

    void probeVideo_badInput_data()
    {
        QTest::addColumn<QString>("path");
        // Whether the probe returns success, which is separate from having a thumbnail: a
        // recording without a decoder or without video still opens, and simply gets no picture.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("missing") << fixtures::tempPath("absent.mp4") << false << QSize() << false;
        QTest::newRow("zero bytes")
            << standardPath(Standard::ZeroBytes) << false << QSize() << false;
        QTest::newRow("text named .mp4")
            << standardPath(Standard::NotMedia) << false << QSize() << false;
        QTest::newRow("truncated mp4")
            << standardPath(Standard::Truncated) << true << QSize(320, 240) << true;
        QTest::newRow("no decoder")
            << mediafixtures::path(Kind::NoDecoder) << true << QSize(160, 120) << false;
        QTest::newRow("audio only")
            << mediafixtures::path(Kind::AudioOnly) << true << QSize(0, 0) << false;
        QTest::newRow("101x51") << mediafixtures::path(Kind::Odd) << true << QSize(101, 51) << true;
    }
    void probeVideo_badInput()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        QFETCH(QSize, size);
        QFETCH(bool, thumbnail);
        VcVideoDetails details;
        details.thumb = fixtures::tempPath(QString("bad-%1.jpg").arg(QTest::currentDataTag()));
        // Marks the fields with -7 so that a field the probe did not write can be told from one it
        // set to 0, as the audio-only row expects.
        details.duration = details.fps = -7;
        details.width = details.height = -7;
        // Has to come before the call that logs the line. Qt Test also fails the test if the
        // announced message does not arrive, so this checks that a failed open is reported.
        if (!opens)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^avformat_open_input\\("));
        const int result = probeVideo(path.toUtf8().constData(), details);
        QCOMPARE(result >= 0, opens);
        QCOMPARE(QFileInfo::exists(details.thumb), thumbnail);
        if (!opens) {
            QCOMPARE(details.duration, -7.0);
            QCOMPARE(details.width, -7);
            return;
        }
        QCOMPARE(QSize(details.width, details.height), size);
        QVERIFY(details.duration >= 0);
        QVERIFY(details.fps >= 0);
        // True for the audio-only row, whose size is 0x0: without a video stream there is no frame
        // rate either.
        if (size.isEmpty())
            QCOMPARE(details.fps, 0.0);
        if (thumbnail)
            QCOMPARE(QImage(details.thumb).size(), size);
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the code moc generates for it is included
// below, after the declaration; without it the test's meta-object would be missing at link time.
DASHCAM_TEST_MAIN(TestStillImage)
#include "tst_stillimage.moc"
