/*
 * Decodes H.264 or HEVC packets and encodes the pictures from a given time on again with libx264
 * or libx265, set up from the stream's own parameters. open() must succeed first, then addPacket()
 * takes the packets in order, and finish() drains both codecs; the results gather in m_packets.
 * Every decoded picture passes through encode(), which drops those before the start time, notes
 * the times of the rest in m_times and pairs them with the encoder's packets by position. That
 * pairing holds only while neither side reorders, which canMatch() and the encoder settings see
 * to.
 */
#include "export/HeadEncoder.h"

#include "export/ExportError.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

// A null result is how canMatch() learns that a codec is unsupported; open() uses the name
// unchecked because it has run canMatch() first.
const char *encoderFor(AVCodecID codec)
{
    return codec == AV_CODEC_ID_H264 ? "libx264" : codec == AV_CODEC_ID_HEVC ? "libx265" : nullptr;
}

// Gives the name libx264's "profile" option takes. Both baseline variants share one name; a null
// result makes canMatch() refuse the stream.
const char *h264Profile(int profile)
{
    switch (profile) {
    case FF_PROFILE_H264_BASELINE:
    case FF_PROFILE_H264_CONSTRAINED_BASELINE:
        return "baseline";
    case FF_PROFILE_H264_MAIN:
        return "main";
    case FF_PROFILE_H264_HIGH:
        return "high";
    default:
        return nullptr;
    }
}

} // namespace

// The first check that fails gives the reason in `why`. open() repeats the whole check and builds
// on its outcome, so a condition dropped here has to be handled there.
bool HeadEncoder::canMatch(const AVCodecParameters *p, QString *why)
{
    const char *name = encoderFor(p->codec_id);
    if (!name)
        return failWith(why, QStringLiteral("its codec (%1) has no matching encoder here")
                                 .arg(avcodec_get_name(p->codec_id)));
    const AVCodec *encoder = avcodec_find_encoder_by_name(name);
    if (!encoder)
        return failWith(why, QStringLiteral("the %1 encoder is not installed").arg(name));
    // The encoder's list ends with AV_PIX_FMT_NONE; without a list the format counts as
    // unsupported.
    bool formatOk = false;
    for (const AVPixelFormat *f = encoder->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        formatOk = formatOk || *f == p->format;
    if (!formatOk)
        return failWith(why, QStringLiteral("its picture format (%1) cannot be encoded with %2")
                                 .arg(av_get_pix_fmt_name(AVPixelFormat(p->format)), name));
    if (p->codec_id == AV_CODEC_ID_H264 && !h264Profile(p->profile))
        return failWith(why, QStringLiteral("its H.264 profile (%1) cannot be matched")
                                 .arg(avcodec_profile_name(p->codec_id, p->profile)));
    // The encoder is opened without B-frames, and encode() gives out times by position, so a
    // stream with a reorder delay would not fit either.
    if (p->video_delay > 0)
        return failWith(why, QStringLiteral("it reorders pictures (B-frames)"));
    if (p->field_order != AV_FIELD_UNKNOWN && p->field_order != AV_FIELD_PROGRESSIVE)
        return failWith(why, QStringLiteral("it is interlaced"));
    NalFraming framing;
    QVector<QByteArray> sets;
    if (!parameterSets(p->codec_id,
                       QByteArray(reinterpret_cast<const char *>(p->extradata), p->extradata_size),
                       framing, sets))
        return failWith(why, QStringLiteral("its parameter sets cannot be read"));
    return true;
}

bool HeadEncoder::open(const AVCodecParameters *p, AVRational timeBase, AVRational frameRate,
                       QString *error)
{
    if (!canMatch(p, error))
        return false;
    // The result can go unchecked: canMatch() has just parsed the same extradata. What is wanted
    // here is m_framing; the sets themselves are not used further.
    QVector<QByteArray> sets;
    parameterSets(p->codec_id,
                  QByteArray(reinterpret_cast<const char *>(p->extradata), p->extradata_size),
                  m_framing, sets);
    const AVCodec *decoder = avcodec_find_decoder(p->codec_id);
    const AVCodec *encoder = avcodec_find_encoder_by_name(encoderFor(p->codec_id));
    if (!decoder)
        return failWith(error, QStringLiteral("no decoder for the pictures"));
    m_decoder.reset(avcodec_alloc_context3(decoder));
    m_encoder.reset(avcodec_alloc_context3(encoder));
    m_frame = ffmpeg::makeFrame();
    if (!m_decoder || !m_encoder || !m_frame)
        return failWith(error, QStringLiteral("out of memory"));
    int code = avcodec_parameters_to_context(m_decoder.get(), p);
    if (code >= 0)
        code = avcodec_open2(m_decoder.get(), decoder, nullptr);
    if (code < 0)
        return failWith(error, QStringLiteral("the pictures cannot be decoded"), code);

    AVCodecContext *e = m_encoder.get();
    e->width = p->width;
    e->height = p->height;
    e->pix_fmt = AVPixelFormat(p->format);
    e->sample_aspect_ratio = p->sample_aspect_ratio;
    e->color_range = p->color_range;
    e->color_primaries = p->color_primaries;
    e->color_trc = p->color_trc;
    e->colorspace = p->color_space;
    e->chroma_sample_location = p->chroma_location;
    e->time_base = timeBase;
    e->framerate = frameRate;
    e->max_b_frames = 0; // the copied stream that follows does not reorder either
    // About a million pictures, so the keyframe interval does not come round again within a short
    // head.
    e->gop_size = 1 << 20;
    // An unknown level is negative in FFmpeg; the encoder then chooses one itself.
    if (p->level > 0)
        e->level = p->level;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "fast", 0);
    av_dict_set(&options, "crf", "16", 0); // a short stretch: near the source's own quality
    if (p->codec_id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "profile", h264Profile(p->profile), 0);
    } else {
        // libx265 has to be told to write its parameter sets into the stream; libx264 does so as
        // long as the global-header flag is unset, as here.
        av_dict_set(&options, "x265-params", "log-level=error:repeat-headers=1", 0);
    }
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not opening worked.
    code = avcodec_open2(e, encoder, &options);
    av_dict_free(&options);
    if (code < 0)
        return failWith(error,
                        QStringLiteral("the %1 encoder did not take the stream's parameters")
                            .arg(encoder->name),
                        code);
    return true;
}

bool HeadEncoder::addPacket(const AVPacket *packet, int64_t fromPts, QString *error)
{
    m_fromPts = fromPts;
    int code = avcodec_send_packet(m_decoder.get(), packet);
    if (code < 0 && code != AVERROR(EAGAIN))
        return failWith(error, QStringLiteral("a picture before the keyframe cannot be decoded"),
                        code);
    // One packet may yield no picture or several. Taking them until the decoder asks for more
    // input leaves it room for the next packet.
    while ((code = avcodec_receive_frame(m_decoder.get(), m_frame.get())) >= 0) {
        const bool ok = encode(m_frame.get(), error);
        av_frame_unref(m_frame.get());
        if (!ok)
            return false;
    }
    return true;
}

// Sends one picture, or null to flush, then collects whatever packets are ready. A null frame
// skips the time check and adds nothing to m_times.
bool HeadEncoder::encode(const AVFrame *frame, QString *error)
{
    if (frame) {
        // Pictures before the mark had to be decoded as references for later ones but are not
        // encoded: with fromPts 3000, pictures at 1000 and 2000 stop here and 3000 is the first to
        // go on.
        const int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE || pts < m_fromPts)
            return true;
        AVFrame *f = const_cast<AVFrame *>(frame);
        f->pts = pts;
        // A decoded picture still carries its source type, which the encoder would take as a
        // request for that type.
        f->pict_type = AV_PICTURE_TYPE_NONE;
        m_times.push_back(pts);
    }
    int code = avcodec_send_frame(m_encoder.get(), frame);
    if (code < 0)
        return failWith(error, QStringLiteral("a picture could not be encoded"), code);
    for (;;) {
        ffmpeg::PacketPtr out = ffmpeg::makePacket();
        if (!out)
            return failWith(error, QStringLiteral("out of memory"));
        code = avcodec_receive_packet(m_encoder.get(), out.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return failWith(error, QStringLiteral("a picture could not be encoded"), code);
        // The encoder writes start codes; the copied stream may use lengths.
        if (!m_framing.annexB) {
            // Start codes and length fields can differ in size, so the reframed data needs a
            // packet of its own.
            const QByteArray framed = frameUnits(
                annexBUnits(QByteArray(reinterpret_cast<const char *>(out->data), out->size)),
                m_framing);
            ffmpeg::PacketPtr copy = ffmpeg::makePacket();
            if (!copy || av_new_packet(copy.get(), framed.size()) < 0)
                return failWith(error, QStringLiteral("out of memory"));
            memcpy(copy->data, framed.constData(), size_t(framed.size()));
            // Carries over the keyframe flag and the other properties, which av_new_packet leaves
            // at their defaults.
            av_packet_copy_props(copy.get(), out.get());
            out = std::move(copy);
        }
        // Without reordering, pictures leave in the order they came; their times are taken
        // from there rather than from the encoder, which may count in its own units.
        if (m_packets.size() < m_times.size())
            out->pts = out->dts = m_times[m_packets.size()];
        // Stored only after its time is set, since the count so far is the index: the third packet
        // sees a size of 2 and takes m_times[2].
        m_packets.push_back(std::move(out));
    }
}

// Call it once, after the last packet: both codecs are at their end afterwards and take no further
// input.
bool HeadEncoder::finish(QString *error)
{
    // A null packet starts draining; the pictures that then come out are still held against the
    // last fromPts.
    avcodec_send_packet(m_decoder.get(), nullptr);
    int code;
    while ((code = avcodec_receive_frame(m_decoder.get(), m_frame.get())) >= 0) {
        const bool ok = encode(m_frame.get(), error);
        av_frame_unref(m_frame.get());
        if (!ok)
            return false;
    }
    return encode(nullptr, error);
}
