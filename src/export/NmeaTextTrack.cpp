/*
 * Writes fixes as timed-text cues into an FFmpeg output. The stream must be opened before the
 * header; after that, spans are written in output order, because the end of the last cue carries
 * over from one span to the next. Each fix is moved from clip time to output time, turned into a
 * sentence and handed to the interleaving writer.
 */
#include "export/NmeaTextTrack.h"

#include "export/ExportError.h"
#include "export/NmeaSentence.h"

#include <algorithm>
#include <cmath>

namespace {

// The tx3g sample description text tracks carry (3GPP timed text): default placement and
// style, one font.
QByteArray textSampleEntry()
{
    static const unsigned char entry[] = {
        0,    0,    0,    0,                         // display flags
        1,    0xFF,                                  // centred, at the bottom
        0,    0,    0,    0,                         // background colour
        0,    0,    0,    0,    0,   0,   0,   0,    // text box
        0,    0,    0,    0,    0,   1,   0,   0x12, // style: font 1, plain, size 18
        0xFF, 0xFF, 0xFF, 0xFF,                      // text colour
        0,    0,    0,    0x12, 'f', 't', 'a', 'b',  // font table
        0,    1,    0,    1,    5,   'S', 'e', 'r',  'i', 'f'};
    return QByteArray(reinterpret_cast<const char *>(entry), sizeof entry);
}

} // namespace

bool NmeaTextTrack::open(AVFormatContext *out, QString *error)
{
    m_out = out;
    m_stream = avformat_new_stream(out, nullptr);
    if (!m_stream)
        return failWith(error, QStringLiteral("out of memory"));
    AVCodecParameters *p = m_stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_SUBTITLE;
    p->codec_id = AV_CODEC_ID_MOV_TEXT;
    const QByteArray entry = textSampleEntry();
    // Allocated with FFmpeg's allocator because the stream's parameters free it; the zeroed
    // padding is what FFmpeg's readers expect behind extradata.
    p->extradata =
        static_cast<uint8_t *>(av_mallocz(size_t(entry.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata)
        return failWith(error, QStringLiteral("out of memory"));
    memcpy(p->extradata, entry.constData(), size_t(entry.size()));
    p->extradata_size = entry.size();
    // A wish only: the muxer may choose another time base when the header is written, hence the
    // rescaling in writeSpan.
    m_stream->time_base = AVRational{1, 1000};
    av_dict_set(&m_stream->metadata, "handler_name", "GPS NMEA", 0);
    return true;
}

bool NmeaTextTrack::writeSpan(const Track &clipTrack, const SpanTiming &t, double clipTo,
                              QString *error)
{
    QVector<TrackSample> inside;
    for (const TrackSample &s : clipTrack.samples)
        if (s.hasTime() && s.time >= t.clipFrom && s.time < clipTo)
            inside.append(s);
    for (int k = 0; k < inside.size(); ++k) {
        // With outStart 60 and clipFrom 5, a fix at 7 s starts at 62 s, or later if the previous
        // cue still runs.
        const double at = std::max(m_lastEnd, t.outStart + inside[k].time - t.clipFrom);
        const double next =
            k + 1 < inside.size() ? t.outStart + inside[k + 1].time - t.clipFrom : t.outEnd;
        // Two fixes with the same time would give a length of zero; a millisecond keeps the cue
        // and lets m_lastEnd move on.
        const double length = std::max(0.001, next - at);
        m_lastEnd = at + length;
        const QByteArray text = rmcSentence(inside[k]);
        ffmpeg::PacketPtr packet = ffmpeg::makePacket();
        if (!packet || av_new_packet(packet.get(), text.size() + 2) < 0)
            return failWith(error, QStringLiteral("out of memory"));
        // A timed-text sample begins with its text length as 16 bits, high byte first: 70
        // characters give 0, 70.
        packet->data[0] = uint8_t(text.size() >> 8);
        packet->data[1] = uint8_t(text.size() & 0xFF);
        memcpy(packet->data + 2, text.constData(), size_t(text.size()));
        packet->pts = packet->dts = std::max<int64_t>(std::llround(at * 1000), 0);
        packet->duration = std::max<int64_t>(1, std::llround(length * 1000));
        packet->stream_index = m_stream->index;
        av_packet_rescale_ts(packet.get(), AVRational{1, 1000}, m_stream->time_base);
        // The writer takes over the packet's data, so nothing may be read from the packet after
        // this call.
        const int code = av_interleaved_write_frame(m_out, packet.get());
        if (code < 0)
            return failWith(error, QStringLiteral("could not write the GPS text"), code);
    }
    return true;
}
