// The stream reader: which streams it chooses, the times it gives packets, duration, seek,
// interruption, and what it does with files that are not recordings.
// test-timeout: 600
#include "fixtures/Fixtures.h"
#include "fixtures/MediaFixtures.h"
#include "fixtures/TestMain.h"
#include "media/StreamReader.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

using fixtures::Standard;
using mediafixtures::Kind;

namespace {

// Turns a missing stream into -1, the value the test tables use for "none".
int indexOf(const AVStream *stream)
{
    return stream ? stream->index : -1;
}

// What readAll() gathers in one pass. The starting values double as "nothing seen yet": with no
// video packet, firstPts stays at the largest double and lastPts at -1.
struct VideoTimes
{
    int packets = 0;
    double firstPts = std::numeric_limits<double>::max(); // seconds, smallest
    double lastPts = -1;                                  // seconds, largest
    int64_t firstDts = AV_NOPTS_VALUE;                    // raw, of the first packet
    bool dtsOrdered = true;
    int64_t firstAudioDts = AV_NOPTS_VALUE;
    double firstAudioPts = -1;
};

// Reads from the current position until readPacket() fails or the limit is used up, so calling it
// after a seek covers only the rest of the file. It needs a chosen video or audio stream only once
// a packet of that stream turns up.
VideoTimes readAll(StreamReader &reader, int limit = 1000000)
{
    VideoTimes t;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    // The lowest possible value lets the first packet pass the order check. AV_NOPTS_VALUE is that
    // same number, so a packet without a dts that follows one with a dts counts as out of order.
    int64_t lastDts = std::numeric_limits<int64_t>::min();
    while (limit-- > 0 && reader.readPacket(packet.get()) >= 0) {
        // Releases the packet's data at the end of each round, before the next read fills the same
        // packet again.
        ffmpeg::PacketUnref release(packet.get());
        if (reader.isVideoPacket(packet.get())) {
            const double s = packet->pts * av_q2d(reader.videoStream()->time_base);
            // Packets come in decoding order, so with B-frames the smallest and largest pts need
            // not belong to the first and last packet. That is why both are tracked over the whole
            // run.
            t.firstPts = std::min(t.firstPts, s);
            t.lastPts = std::max(t.lastPts, s);
            // The first dts is taken from the first video packet read and not as a minimum, so it
            // shows what the reader hands out first.
            if (t.packets++ == 0)
                t.firstDts = packet->dts;
            if (packet->dts < lastDts)
                t.dtsOrdered = false;
            lastDts = packet->dts;
        } else if (reader.isAudioPacket(packet.get()) && t.firstAudioDts == AV_NOPTS_VALUE) {
            t.firstAudioDts = packet->dts;
            t.firstAudioPts = packet->pts * av_q2d(reader.audioStream()->time_base);
        }
    }
    return t;
}

// The first video packet's time after the reader's current position, seconds; -1 for none.
double nextVideoTime(StreamReader &reader)
{
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    // The limit keeps the search finite. Packets of other streams on the way are read and dropped,
    // so the reader ends up just behind the video packet whose time is returned.
    for (int i = 0; i < 10000 && reader.readPacket(packet.get()) >= 0; ++i) {
        ffmpeg::PacketUnref release(packet.get());
        if (reader.isVideoPacket(packet.get()))
            return packet->pts * av_q2d(reader.videoStream()->time_base);
    }
    return -1;
}

// Takes a plain int so that the tables can name a standard recording by number.
QString standardPath(int which)
{
    return fixtures::standard(Standard(which));
}

// A copy of `source` with one byte in every `step` inverted, from `from` on, but for the
// last `kept` bytes (where an MP4 written without faststart keeps its index).
QString damaged(const QString &source, const QString &name, int from, int step, int kept)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    // With from 4096 and step 61, the bytes at 4096, 4157, 4218 and so on are inverted, up to the
    // kept tail. Inverting guarantees that each touched byte really changes, which writing a fixed
    // value would not.
    for (int i = from; i < bytes.size() - kept; i += step)
        bytes[i] = char(~bytes[i]);
    const QString path = fixtures::tempPath(name);
    // An empty string means that the copy could not be written; brokenInput() checks for it before
    // it opens anything.
    return fixtures::writeFile(path, bytes) ? path : QString();
}

// Fills the file up to size bytes behind the given head. The seed is fixed, so each run tests the
// same bytes and a failure can be repeated.
QString noise(const QString &name, const QByteArray &head, int size)
{
    QByteArray bytes = head;
    quint32 x = 12345;
    while (bytes.size() < size) {
        // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits:
        // from 12345 the first step gives 3554416254, whose top byte is 0xD3. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        bytes.append(char(x >> 24));
    }
    const QString path = fixtures::tempPath(name);
    return fixtures::writeFile(path, bytes) ? path : QString();
}

// Decodes every video and audio packet with the reader's contexts; returns the pictures.
int decodeAll(StreamReader &reader)
{
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    int pictures = 0;
    for (int i = 0; i < 100000 && reader.readPacket(packet.get()) >= 0; ++i) {
        ffmpeg::PacketUnref release(packet.get());
        // Subtitle packets and those of streams that were not chosen get no context and are
        // skipped below.
        AVCodecContext *context = reader.isVideoPacket(packet.get())   ? reader.videoCodecContext()
                                  : reader.isAudioPacket(packet.get()) ? reader.audioCodecContext()
                                                                       : nullptr;
        // A packet that the decoder refuses is passed over and reading goes on, since damaged
        // files are expected to contain such packets. This also covers a context whose decoder was
        // never opened, as sending to it fails.
        if (!context || avcodec_send_packet(context, packet.get()) < 0)
            continue;
        // One packet may yield no frame, one or several, so the decoder is emptied before the next
        // packet is sent. No closing flush is done, so pictures still held back at the end of the
        // file are not counted.
        while (avcodec_receive_frame(context, frame.get()) >= 0)
            pictures += context == reader.videoCodecContext();
    }
    return pictures;
}

} // namespace

// Each test makes its own StreamReader, so no position, interrupt request or learnt dts carries
// over from one to the next. Tests with a matching _data function run once for each of its rows.
class TestStreamReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_ERROR); // the container listing is noise here
        // The reader's failure lines are debug lines, off by default; these tests read them.
        QLoggingCategory::setFilterRules("dashcam.debug=true");
    }

    // After a failed open the reader must still answer each call: no streams or contexts, a
    // duration of 0, -1 from reading and seeking, and 0 from closing it twice.
    void missingFile_logsAndStaysClosed()
    {
        const QByteArray path = fixtures::tempPath("no such file.mp4").toUtf8();
        StreamReader reader;
        // The message has to be announced before the call that logs it, and the test fails if it
        // never comes. The code is printed as unsigned hexadecimal: ENOENT is 2, so
        // AVERROR(ENOENT) is -2 and appears as fffffffe.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("avformat_open_input(%1) = %2, %3")
                                                        .arg(QString::fromUtf8(path))
                                                        .arg(unsigned(AVERROR(ENOENT)), 0, 16)
                                                        .arg("No such file or directory")));
        QCOMPARE(reader.open(path.constData(), nullptr), AVERROR(ENOENT));
        QVERIFY(!reader.formatContext());
        QVERIFY(!reader.videoStream() && !reader.audioStream() && !reader.subtitleStream());
        QVERIFY(!reader.videoCodecContext() && !reader.audioCodecContext() &&
                !reader.subtitleCodecContext());
        QCOMPARE(reader.duration(), 0.0);
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        QCOMPARE(reader.readPacket(packet.get()), -1);
        QCOMPARE(reader.seek(0, 9), -1);
        QCOMPARE(reader.close(), 0);
        QCOMPARE(reader.close(), 0);
    }

    // The opens column parts files that must be refused from those that open and then have to
    // survive reading, decoding and seeking.
    void brokenInput_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("zero bytes") << standardPath(int(Standard::ZeroBytes)) << false;
        QTest::newRow("text named .mp4") << standardPath(int(Standard::NotMedia)) << false;
        QTest::newRow("truncated mp4") << standardPath(int(Standard::Truncated)) << true;
        QTest::newRow("no decoder") << mediafixtures::path(Kind::NoDecoder) << true;
        QTest::newRow("audio only") << mediafixtures::path(Kind::AudioOnly) << true;
        QTest::newRow("101x51") << mediafixtures::path(Kind::Odd) << true;
        // Headers intact, payload damaged: every decoder sees garbage.
        QTest::newRow("damaged mp4 payload")
            << damaged(standardPath(int(Standard::Mp4Gps)), "damaged.mp4", 4096, 61, 32768) << true;
        // Nothing is kept at the end here, so the damage runs from byte 8192 to the end of the
        // file.
        QTest::newRow("damaged avi payload")
            << damaged(standardPath(int(Standard::MjpegAvi)), "damaged.avi", 8192, 37, 0) << true;
        // The head is a well-formed ftyp box whose size field, 0x18, is its full 24 bytes. The
        // length is passed because the text contains zero bytes, and the literal is split after
        // \x18 because the f of ftyp would otherwise be read as another hexadecimal digit.
        QTest::newRow("noise behind an ftyp") << noise("noise.mp4",
                                                       QByteArray("\0\0\0\x18"
                                                                  "ftypisom\0\0\x02\0isomiso2",
                                                                  24),
                                                       65536)
                                              << false;
    }
    void brokenInput()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        // The helpers that write a file return an empty path on failure; without this check an
        // unwritten file could pass for a refused one.
        QVERIFY(!path.isEmpty());
        StreamReader reader;
        // Only the refused rows log this line. Announcing it for a file that opens would make that
        // row fail for want of the message.
        if (!opens)
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression("^avformat_open_input\\(.*\\) = [0-9a-f]+, "));
        const int result = reader.open(path.toUtf8().constData(), nullptr);
        QCOMPARE(result >= 0, opens);
        if (!opens) {
            QVERIFY(!reader.formatContext() && !reader.videoStream() && !reader.audioStream());
            return;
        }
        // Reading and decoding to the end and seeking about ends cleanly, whatever the file holds.
        decodeAll(reader);
        // The reader stands at the end of the file here, so this also tests a seek away from the
        // end. Either outcome is accepted, success or the refusal -1; what counts is that reading
        // can go on afterwards.
        QVERIFY(reader.seek(reader.duration() / 2, 9) >= -1);
        readAll(reader);
        QVERIFY(reader.seek(0, 9) >= -1);
        readAll(reader);
    }

    // The three numbers are stream indexes, -1 for none. The last column says whether the video
    // decoder is expected to be open, which is a separate matter from whether a video stream was
    // chosen.
    void streamSelection_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("subtitle");
        QTest::addColumn<bool>("videoDecodes");
        QTest::newRow("mp4 with gps") << standardPath(int(Standard::Mp4Gps)) << 0 << 1 << 2 << true;
        QTest::newRow("mov with gps") << standardPath(int(Standard::MovGps)) << 0 << 1 << 2 << true;
        QTest::newRow("mjpeg avi") << standardPath(int(Standard::MjpegAvi)) << 0 << 1 << -1 << true;
        // The file has sound in streams 1 and 2, and the later one is expected to win.
        QTest::newRow("two audio, last kept")
            << mediafixtures::path(Kind::TwoAudio) << 0 << 2 << -1 << true;
        // A video stream that cannot be decoded is still chosen: it keeps its index and gets a
        // context, but that context stays unopened.
        QTest::newRow("video without decoder")
            << mediafixtures::path(Kind::NoDecoder) << 0 << -1 << -1 << false;
        QTest::newRow("audio only")
            << mediafixtures::path(Kind::AudioOnly) << -1 << 0 << -1 << false;
        QTest::newRow("101x51") << mediafixtures::path(Kind::Odd) << 0 << -1 << -1 << true;
        QTest::newRow("cover picture is not the video")
            << mediafixtures::path(Kind::CoverPicture) << 0 << -1 << -1 << true;
    }
    void streamSelection()
    {
        QFETCH(QString, path);
        QFETCH(int, video);
        QFETCH(int, audio);
        QFETCH(int, subtitle);
        QFETCH(bool, videoDecodes);
        StreamReader reader;
        QVERIFY(reader.open(path.toUtf8().constData(), nullptr) >= 0);
        QCOMPARE(indexOf(reader.videoStream()), video);
        QCOMPARE(indexOf(reader.audioStream()), audio);
        QCOMPARE(indexOf(reader.subtitleStream()), subtitle);
        // A context exists exactly when its stream was chosen, whether or not a decoder could be
        // opened for it.
        QCOMPARE(reader.videoCodecContext() != nullptr, video >= 0);
        QCOMPARE(reader.audioCodecContext() != nullptr, audio >= 0);
        QCOMPARE(reader.subtitleCodecContext() != nullptr, subtitle >= 0);
        if (reader.videoCodecContext()) {
            QCOMPARE(bool(avcodec_is_open(reader.videoCodecContext())), videoDecodes);
            // The picture width has to be in the context even when no decoder is open, so it must
            // come from the stream's parameters.
            QCOMPARE(reader.videoCodecContext()->width, reader.videoStream()->codecpar->width);
        }
        if (reader.audioCodecContext())
            QVERIFY(avcodec_is_open(reader.audioCodecContext()));
        if (reader.subtitleCodecContext())
            QVERIFY(avcodec_is_open(reader.subtitleCodecContext()));
        // Packets are told apart by their stream.
        QCOMPARE(reader.isVideoPacket(nullptr), false);
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        int videoPackets = 0, audioPackets = 0;
        // An expected index of -1 matches no packet, so the same comparisons also prove that a
        // stream that is absent never claims one.
        for (int i = 0; i < 200 && reader.readPacket(packet.get()) >= 0; ++i) {
            ffmpeg::PacketUnref release(packet.get());
            QCOMPARE(reader.isVideoPacket(packet.get()), packet->stream_index == video);
            QCOMPARE(reader.isAudioPacket(packet.get()), packet->stream_index == audio);
            QCOMPARE(reader.isSubtitlePacket(packet.get()), packet->stream_index == subtitle);
            videoPackets += reader.isVideoPacket(packet.get());
            audioPackets += reader.isAudioPacket(packet.get());
        }
        // Guards against the loop passing without having seen a packet of the chosen streams, and
        // against packets counted for a stream that is not there.
        QCOMPARE(videoPackets > 0, video >= 0);
        QCOMPARE(audioPackets > 0, audio >= 0);
        reader.close();
        QVERIFY(!reader.videoStream() && !reader.videoCodecContext() && !reader.formatContext());
    }

    // The frame rate is needed because the last picture starts one frame before the end of the
    // recording.
    void timesCountFromTheStart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("fps");
        QTest::newRow("mp4") << standardPath(int(Standard::Mp4Gps)) << 30.0;
        QTest::newRow("mov") << standardPath(int(Standard::MovGps)) << 30.0;
        QTest::newRow("mjpeg avi") << standardPath(int(Standard::MjpegAvi)) << 25.0;
        QTest::newRow("mp4 with b-frames") << mediafixtures::path(Kind::BFrames) << 30.0;
        QTest::newRow("ts starting at 1.4 s") << mediafixtures::path(Kind::StartOffset) << 25.0;
    }
    void timesCountFromTheStart()
    {
        QFETCH(QString, path);
        QFETCH(double, fps);
        StreamReader reader;
        QVERIFY(reader.open(path.toUtf8().constData(), nullptr) >= 0);
        QVERIFY(reader.videoStream());
        const VideoTimes t = readAll(reader);
        QVERIFY(t.packets > 0);
        const double frame = 1.0 / fps;
        QVERIFY2(std::fabs(t.firstPts) < 1e-6, qPrintable(QString::number(t.firstPts)));
        // For the 5 s recording at 30 frames per second the last picture should start at 5 - 1/30,
        // about 4.967 s. The tolerance of a quarter frame, about 8 ms, is narrow enough to notice
        // one frame too many or too few.
        QVERIFY2(std::fabs(t.lastPts - (reader.duration() - frame)) < frame / 4,
                 qPrintable(QString("last %1, duration %2").arg(t.lastPts).arg(reader.duration())));
        // The decode times have an origin of their own, the stream's first dts, so they start at
        // exactly 0 even where B-frames make the first dts differ from the first pts.
        QCOMPARE(t.firstDts, int64_t(0));
        QVERIFY(t.dtsOrdered);
        QCOMPARE(t.firstAudioDts, int64_t(0));
        // Sound may start a little before or after the picture, so its first pts only has to lie
        // within a tenth of a second of 0.
        QVERIFY(t.firstAudioPts > -0.1 && t.firstAudioPts < 0.1);
    }

    void rebaseOff_keepsDemuxerTimes()
    {
        StreamReader reader;
        // Switched off before the file is opened, so that not even the first packet is shifted.
        reader.setRebaseTimestamps(false);
        QVERIFY(reader.open(mediafixtures::path(Kind::StartOffset).toUtf8().constData()) >= 0);
        const VideoTimes t = readAll(reader);
        // The clock of this file starts at 1.4 s, so a smallest pts above 1.3 s shows that nothing
        // was subtracted.
        QVERIFY(t.firstPts > 1.3);
    }

    void rebase_data()
    {
        QTest::addColumn<qint64>("pts");
        QTest::addColumn<qint64>("dts");
        QTest::addColumn<bool>("chosenStream");
        QTest::addColumn<qint64>("expectedPts"); // relative: +start means "minus start time"
        QTest::addColumn<qint64>("expectedDts");
        // A named qint64 and not the bare macro, since QTest requires the type of each value in a
        // row to match its column exactly.
        const qint64 none = AV_NOPTS_VALUE;
        // Values are given as offsets from the stream's start time and first dts; the test
        // adds those in, so each row reads as "time in the stream" -> "time from the start".
        QTest::newRow("pts and dts")
            << qint64(3600) << qint64(0) << true << qint64(3600) << qint64(0);
        QTest::newRow("no pts takes dts")
            << none << qint64(7200) << true << qint64(7200) << qint64(7200);
        QTest::newRow("neither") << none << none << true << none << none;
        QTest::newRow("no dts") << qint64(1800) << none << true << qint64(1800) << none;
        QTest::newRow("other stream")
            << qint64(3600) << qint64(0) << false << qint64(3600) << qint64(0);
    }
    void rebase()
    {
        QFETCH(qint64, pts);
        QFETCH(qint64, dts);
        QFETCH(bool, chosenStream);
        QFETCH(qint64, expectedPts);
        QFETCH(qint64, expectedDts);
        // Packets are made up by hand and passed straight to rebase(), but the reader needs a real
        // open file because the origins come from its video stream.
        StreamReader reader;
        QVERIFY(reader.open(mediafixtures::path(Kind::StartOffset).toUtf8().constData()) >= 0);
        AVStream *video = reader.videoStream();
        QVERIFY(video && video->start_time != AV_NOPTS_VALUE && video->start_time > 0);
        nextVideoTime(reader); // learns the first dts
        // The two origins are kept apart because pts is rebased by the start time and dts by the
        // first dts seen.
        const int64_t start = video->start_time, first = reader.firstDts(video->index);
        QVERIFY(first != AV_NOPTS_VALUE);
        // The first dts is the demuxer's: within a frame or two of the start time.
        QVERIFY(std::llabs(first - start) < 90000 / 5);

        const qint64 none = AV_NOPTS_VALUE;
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        // 99 stands for a stream that the reader did not choose; rebase() must leave the times of
        // such a packet as they are.
        packet->stream_index = chosenStream ? video->index : 99;
        // With no pts, the pts becomes the dts before it is rebased by the start time.
        const int64_t ptsOrigin = pts == none && dts != none ? first : start;
        packet->pts = pts == none ? none : start + pts;
        packet->dts = dts == none ? none : first + dts;
        reader.rebase(packet.get());
        if (!chosenStream) {
            QCOMPARE(packet->pts, start + pts);
            QCOMPARE(packet->dts, first + dts);
            return;
        }
        // In the row "no pts takes dts" the raw dts is first + 7200. The pts takes that value and
        // then loses start, which leaves 7200 + (first - start), while the dts loses first and is
        // exactly 7200.
        QCOMPARE(qint64(packet->pts),
                 expectedPts == none ? none : expectedPts + (ptsOrigin - start));
        QCOMPARE(qint64(packet->dts), expectedDts);
    }

    void duration_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("expected");
        QTest::newRow("mp4 5 s") << standardPath(int(Standard::Mp4Gps)) << 5.0;
        QTest::newRow("avi 3 s") << standardPath(int(Standard::MjpegAvi)) << 3.0;
        // 900 frames in 1/30 s against 32 s of sound: the picture's length counts.
        QTest::newRow("video shorter than audio") << mediafixtures::path(Kind::ShortVideo) << 30.0;
        QTest::newRow("audio only") << mediafixtures::path(Kind::AudioOnly) << 2.0;
    }
    void duration()
    {
        QFETCH(QString, path);
        QFETCH(double, expected);
        StreamReader reader;
        // Asking before any file is open is allowed and gives 0.
        QCOMPARE(reader.duration(), 0.0);
        QVERIFY(reader.open(path.toUtf8().constData()) >= 0);
        // The tolerance of 0.03 s is just under one frame at 30 frames per second, so a duration
        // that is off by a whole frame fails.
        QVERIFY2(std::fabs(reader.duration() - expected) < 0.03,
                 qPrintable(QString::number(reader.duration())));
        if (AVStream *video = reader.videoStream()) {
            QCOMPARE(reader.duration(), video->duration * av_q2d(video->time_base));
        }
        if (QTest::currentDataTag() == QByteArray("video shorter than audio")) {
            // 900 ticks of 1/30 s make the 30 s expected above. The container's own duration,
            // checked to be over 31 s, shows that the two really differ and that the reader took
            // the video stream's.
            QCOMPARE(reader.videoStream()->duration, int64_t(900));
            QCOMPARE(reader.videoStream()->time_base.den, 30);
            QVERIFY(reader.formatContext()->duration > 31 * int64_t(AV_TIME_BASE));
        }
    }

    // The real duration is known only once the file is open, so two rows carry markers that
    // seekBounds() replaces: NaN and -1.
    void seekBounds_data()
    {
        QTest::addColumn<double>("target"); // seconds; NaN: just past the duration
        QTest::addColumn<bool>("refused");
        QTest::newRow("negative") << -0.5 << true;
        QTest::newRow("just past the end") << qQNaN() << true;
        QTest::newRow("start") << 0.0 << false;
        QTest::newRow("middle") << 2.5 << false;
        QTest::newRow("end") << -1.0 << false; // -1: the duration itself
    }
    void seekBounds()
    {
        QFETCH(double, target);
        QFETCH(bool, refused);
        StreamReader reader;
        QVERIFY(reader.open(standardPath(int(Standard::Mp4Gps)).toUtf8().constData()) >= 0);
        // nextafter gives the smallest double above the duration; 1e9 only sets the direction.
        // Together with the "end" row this pins the limit down: the duration itself is accepted
        // and the very next value is refused.
        if (qIsNaN(target))
            target = std::nextafter(reader.duration(), 1e9);
        else if (target == -1.0)
            target = reader.duration();
        // These two flags together are 9, the number that the other tests pass to seek().
        const int result = reader.seek(target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_FRAME);
        if (refused) {
            QCOMPARE(result, -1);
            // Nothing moved: reading goes on from the start.
            QCOMPARE(nextVideoTime(reader), 0.0);
            return;
        }
        QVERIFY(result >= 0);
        const double landed = nextVideoTime(reader);
        // A backward seek goes to a key frame at or before the target, so the first picture may be
        // earlier than asked but not later.
        QVERIFY2(landed <= target + 1e-6, qPrintable(QString::number(landed)));
        QVERIFY(landed >= 0);
        // Each ordered comparison with NaN is false, so a range check that only looks for values
        // too low or too high would let it through.
        QCOMPARE(reader.seek(qQNaN(), 9), -1);
    }

    // The lowest and highest columns bound the time of the first picture after the seek. In the
    // first row they are equal: 12.345678 * 30 is 370.37, so frame 370 is wanted, at about 12.333
    // s.
    void seekTarget_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        // Every MJPEG frame is a key frame: microseconds 12345678 fall in frame 370 of 1/30 s.
        QTest::newRow("12.3456789 s")
            << mediafixtures::path(Kind::ShortVideo) << 12.3456789 << 370 / 30.0 << 370 / 30.0;
        // A target counts from the first picture even when the clock starts at 1.4 s.
        QTest::newRow("offset start")
            << mediafixtures::path(Kind::StartOffset) << 2.0 << 1.6 << 2.0;
    }
    void seekTarget()
    {
        QFETCH(QString, path);
        QFETCH(double, target);
        QFETCH(double, lowest);
        QFETCH(double, highest);
        StreamReader reader;
        QVERIFY(reader.open(path.toUtf8().constData()) >= 0);
        QVERIFY(reader.seek(target, 9) >= 0);
        const double landed = nextVideoTime(reader);
        QVERIFY2(landed >= lowest - 1e-6 && landed <= highest + 1e-6,
                 qPrintable(QString::number(landed, 'f', 6)));
        // After a seek, a fresh read from the start gives the same times as before.
        QVERIFY(reader.seek(0, 9) >= 0);
        // If the seek made the reader learn its origins again from the middle of the file, this
        // time would no longer be 0.
        QVERIFY(std::fabs(nextVideoTime(reader)) < 1e-6);
    }

    void seekBeforeReading_keepsTimes()
    {
        // The first decode times are learnt even when the very first call is a seek.
        StreamReader reader;
        // B-frames are used because there the decode and display times have different origins, so
        // a first dts learnt wrongly would show in the checks below.
        QVERIFY(reader.open(mediafixtures::path(Kind::BFrames).toUtf8().constData()) >= 0);
        QVERIFY(reader.seek(0, 9) >= 0);
        const VideoTimes t = readAll(reader);
        QCOMPARE(t.firstDts, int64_t(0));
        QVERIFY(std::fabs(t.firstPts) < 1e-6);
    }

    void interrupt_endsReading()
    {
        StreamReader reader;
        QVERIFY(reader.open(mediafixtures::path(Kind::ShortVideo).toUtf8().constData()) >= 0);
        QVERIFY(!reader.isInterruptRequested());
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        // One packet is read before the request, to show that the reader was working and that the
        // later stop comes from the interrupt.
        QVERIFY(reader.readPacket(packet.get()) >= 0);
        reader.requestInterrupt();
        QVERIFY(reader.isInterruptRequested());
        int result = 0, reads = 0;
        // The request does not have to take effect at once, since packets already buffered may
        // still come out. The cap only keeps the test from running on if the request is ignored.
        while (result >= 0 && reads < 100000) {
            result = reader.readPacket(packet.get());
            ++reads;
        }
        av_packet_unref(packet.get());
        QCOMPARE(result, int(AVERROR_EXIT));
        // Far fewer than the file's 1800 or so packets: the stop came from the buffer's end.
        QVERIFY2(reads < 500, qPrintable(QString::number(reads)));
        QCOMPARE(reader.close(), 0);
    }

    // A request made before open() must not be cleared by it: the open itself has to end with
    // AVERROR_EXIT and leave the reader closed.
    void interrupt_beforeOpen_refusesOpen()
    {
        StreamReader reader;
        reader.requestInterrupt();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^avformat_open_input\\("));
        QCOMPARE(reader.open(standardPath(int(Standard::Mp4Gps)).toUtf8().constData()),
                 int(AVERROR_EXIT));
        QVERIFY(!reader.formatContext());
    }

    void reopen_startsClean()
    {
        StreamReader reader;
        QVERIFY(reader.open(standardPath(int(Standard::Mp4Gps)).toUtf8().constData()) >= 0);
        QVERIFY(reader.subtitleStream());
        // There is no close() in between, so open() itself has to drop the first file. The second
        // has sound only, so any video or subtitle stream still reported would be a leftover.
        QVERIFY(reader.open(mediafixtures::path(Kind::AudioOnly).toUtf8().constData()) >= 0);
        QVERIFY(!reader.videoStream() && !reader.subtitleStream() && reader.audioStream());
        QCOMPARE(reader.videoCodecContext(), nullptr);
    }
};

DASHCAM_TEST_MAIN(TestStreamReader)
#include "tst_streamreader.moc"
