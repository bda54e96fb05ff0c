/*
 * Turns the sound of successive clips into one continuous AAC stream in an output container.
 * Decoded frames are resampled to the encoder's rate and layout, queued per channel in m_pending,
 * cut into encoder-sized frames and written as packets. m_produced counts the samples queued so
 * far and is compared with times in seconds on the output's time line, to decide where silence is
 * added or sound dropped. open comes first, then for each clip beginClip, its packets or frames,
 * and endClip; finish comes last.
 */
#include "export/SoundEncoder.h"

#include "export/ExportError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

// Adds a stream to out, so it must run before the container's header is written.
bool SoundEncoder::open(AVFormatContext *out, int sampleRate, const AVChannelLayout &layout,
                        QString *error)
{
    const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return failWith(error, QStringLiteral("no AAC encoder"));
    m_out = out;
    m_encoder.reset(avcodec_alloc_context3(aac));
    m_decoded = ffmpeg::makeFrame();
    m_packet = ffmpeg::makePacket();
    if (!m_encoder || !m_decoded || !m_packet)
        return failWith(error, QStringLiteral("out of memory"));
    m_encoder->sample_rate = sampleRate > 0 ? sampleRate : 48000;
    // A layout with no channels or more than eight falls back to stereo.
    if (layout.nb_channels > 0 && layout.nb_channels <= 8)
        av_channel_layout_copy(&m_encoder->ch_layout, &layout);
    else
        av_channel_layout_default(&m_encoder->ch_layout, 2);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->bit_rate = 64000 * m_encoder->ch_layout.nb_channels;
    // One tick is one sample, so drain can use plain sample counts as timestamps.
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    // Has to be set before avcodec_open2, which then puts the codec's setup data in the extradata
    // that is copied to the stream below.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(m_encoder.get(), aac, nullptr);
    if (code < 0)
        return failWith(error, QStringLiteral("the AAC encoder did not open"), code);
    m_stream = avformat_new_stream(out, nullptr);
    if (!m_stream)
        return failWith(error, QStringLiteral("out of memory"));
    m_stream->time_base = m_encoder->time_base;
    code = avcodec_parameters_from_context(m_stream->codecpar, m_encoder.get());
    if (code < 0)
        return failWith(error, QStringLiteral("the AAC stream could not be made"), code);
    // One queue per output channel; push takes its channel count from here.
    m_pending.assign(size_t(m_encoder->ch_layout.nb_channels), {});
    return true;
}

// seconds is the clip's start in the output. At 48000 Hz and a frame of 1024, a start of 10 s
// expects sample 480000: with 479500 produced nothing is added, with 470000 there are 10000
// samples of silence, and with 482000 the clip loses its first 2000.
bool SoundEncoder::beginClip(AVStream *in, double seconds, QString *error)
{
    m_decoder.reset();
    m_resampler.reset();
    const int64_t expected = std::llround(seconds * m_encoder->sample_rate);
    const int64_t frame = m_encoder->frame_size;
    m_dropAhead = 0;
    m_endSample = -1;
    // Within a frame of the pictures: a short clip's sound gets silence, a long one's is cut
    // from the start of the next.
    if (m_produced + frame < expected && !pushSilence(expected - m_produced, error))
        return false;
    if (m_produced > expected + frame)
        m_dropAhead = m_produced - expected;
    // A clip without a sound stream leaves m_decoder null, so addPacket ignores its packets;
    // addFrame still works, as it makes its own resampler.
    if (!in)
        return true;
    const AVCodec *codec = avcodec_find_decoder(in->codecpar->codec_id);
    if (!codec)
        return failWith(error, QStringLiteral("no decoder for the sound of a clip"));
    m_decoder.reset(avcodec_alloc_context3(codec));
    if (!m_decoder)
        return failWith(error, QStringLiteral("out of memory"));
    int code = avcodec_parameters_to_context(m_decoder.get(), in->codecpar);
    if (code >= 0)
        code = avcodec_open2(m_decoder.get(), codec, nullptr);
    if (code < 0)
        return failWith(error, QStringLiteral("the sound of a clip cannot be decoded"), code);
    if (!makeResampler(m_decoder->ch_layout, m_decoder->sample_fmt, m_decoder->sample_rate))
        return failWith(error, QStringLiteral("the sound of a clip cannot be converted"));
    return true;
}

bool SoundEncoder::makeResampler(const AVChannelLayout &layout, int format, int rate)
{
    m_resampler.reset();
    SwrContext *swr = nullptr;
    AVChannelLayout inLayout;
    // An unspecified layout carries only a channel count, so the usual layout for that count
    // stands in, mono at the least.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels == 0)
        av_channel_layout_default(&inLayout, std::max(1, layout.nb_channels));
    else
        av_channel_layout_copy(&inLayout, &layout);
    int code =
        swr_alloc_set_opts2(&swr, &m_encoder->ch_layout, AV_SAMPLE_FMT_FLTP, m_encoder->sample_rate,
                            &inLayout, AVSampleFormat(format), rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // Ownership is taken before the check, so a context that fails to initialise is freed too.
    m_resampler.reset(swr);
    if (code < 0 || swr_init(swr) < 0) {
        m_resampler.reset();
        return false;
    }
    m_inFormat = format;
    m_inRate = rate;
    // The count as given, not the one substituted above, because addFrame compares it with the
    // frame's own.
    m_inChannels = layout.nb_channels;
    return true;
}

bool SoundEncoder::addFrame(const AVFrame *frame, QString *error)
{
    if (!frame || frame->nb_samples <= 0 || frame->sample_rate <= 0)
        return true; // nothing to hear
    // Made for the first frame of a clip, and again should a clip change its format midway.
    if ((!m_resampler || frame->format != m_inFormat || frame->sample_rate != m_inRate ||
         frame->ch_layout.nb_channels != m_inChannels) &&
        !makeResampler(frame->ch_layout, frame->format, frame->sample_rate))
        return failWith(error, QStringLiteral("the sound of a clip cannot be converted"));
    return push(frame, error);
}

bool SoundEncoder::addPacket(const AVPacket *packet, QString *error)
{
    if (!m_decoder)
        return true;
    int code = avcodec_send_packet(m_decoder.get(), packet);
    // A damaged sound packet costs its few milliseconds, not the export.
    if (code < 0 && code != AVERROR(EAGAIN))
        return true;
    // A packet may give no frame or several. The loop ends when the decoder wants more input, and
    // a decoding error ends it without failing the export.
    while ((code = avcodec_receive_frame(m_decoder.get(), m_decoded.get())) >= 0) {
        const bool ok = push(m_decoded.get(), error);
        av_frame_unref(m_decoded.get());
        if (!ok)
            return false;
    }
    return true;
}

// Pads to the exact sample, without beginClip's tolerance of a frame, and never shortens what is
// already there.
bool SoundEncoder::fillTo(double seconds, QString *error)
{
    const int64_t expected = std::llround(seconds * m_encoder->sample_rate);
    return expected <= m_produced || pushSilence(expected - m_produced, error);
}

bool SoundEncoder::endClip(double seconds, QString *error)
{
    // Limits only the frames still held in the decoder; sound queued earlier that runs past the
    // end is made up for by the next beginClip.
    m_endSample = std::llround(seconds * m_encoder->sample_rate);
    if (m_decoder) {
        // A null packet starts draining, after which the decoder takes no more packets.
        avcodec_send_packet(m_decoder.get(), nullptr);
        while (avcodec_receive_frame(m_decoder.get(), m_decoded.get()) >= 0) {
            const bool ok = push(m_decoded.get(), error);
            av_frame_unref(m_decoded.get());
            if (!ok)
                return false;
        }
    }
    m_decoder.reset();
    m_resampler.reset();
    m_endSample = -1;
    return true;
}

bool SoundEncoder::push(const AVFrame *frame, QString *error)
{
    const int channels = int(m_pending.size());
    // An upper bound that includes samples the resampler still holds from earlier calls.
    const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
    if (capacity <= 0)
        return true;
    std::vector<std::vector<float>> converted(static_cast<size_t>(channels),
                                              std::vector<float>(static_cast<size_t>(capacity)));
    std::vector<uint8_t *> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] = reinterpret_cast<uint8_t *>(converted[size_t(c)].data());
    const int got =
        swr_convert(m_resampler.get(), planes.data(), capacity,
                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (got < 0)
        return failWith(error, QStringLiteral("the sound of a clip cannot be converted"), got);
    int64_t from = 0, count = got;
    // The drop may span frames: with 2000 to drop and 1024 converted samples a time, the first
    // goes whole, and the second loses 976 and keeps 48.
    const int64_t drop = std::min<int64_t>(m_dropAhead, count);
    from += drop;
    count -= drop;
    m_dropAhead -= drop;
    if (m_endSample >= 0)
        count = std::max<int64_t>(0, std::min(count, m_endSample - m_produced));
    for (int c = 0; c < channels; ++c) {
        const std::vector<float> &src = converted[size_t(c)];
        m_pending[size_t(c)].insert(m_pending[size_t(c)].end(), src.begin() + from,
                                    src.begin() + from + count);
    }
    // Only kept samples count, so dropping brings the sound back in line with the pictures.
    m_produced += count;
    return drain(false, error);
}

bool SoundEncoder::pushSilence(int64_t samples, QString *error)
{
    // Bounded: a silent stretch is encoded as it grows, not held whole.
    while (samples > 0) {
        const int64_t step = std::min<int64_t>(samples, 48000);
        // All channels must grow alike, since drain measures only the first.
        for (std::vector<float> &channel : m_pending)
            channel.insert(channel.end(), size_t(step), 0.0f);
        m_produced += step;
        samples -= step;
        if (!drain(false, error))
            return false;
    }
    return true;
}

// Without all, less than a full frame stays queued: 2500 samples at 1024 give two frames and leave
// 452. With all, those 452 go out as a short frame, which the encoder accepts only as its last.
bool SoundEncoder::drain(bool all, QString *error)
{
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    while (!m_pending.empty() && !m_pending[0].empty() &&
           (int(m_pending[0].size()) >= frameSize || all)) {
        const int n = std::min<int>(frameSize, int(m_pending[0].size()));
        ffmpeg::FramePtr frame = ffmpeg::makeFrame();
        if (!frame)
            return failWith(error, QStringLiteral("out of memory"));
        frame->nb_samples = n;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        int code = av_frame_get_buffer(frame.get(), 0);
        if (code < 0)
            return failWith(error, QStringLiteral("out of memory"), code);
        for (size_t c = 0; c < m_pending.size(); ++c) {
            std::copy(m_pending[c].begin(), m_pending[c].begin() + n,
                      reinterpret_cast<float *>(frame->extended_data[c]));
            m_pending[c].erase(m_pending[c].begin(), m_pending[c].begin() + n);
        }
        frame->pts = m_encoded;
        m_encoded += n;
        code = avcodec_send_frame(m_encoder.get(), frame.get());
        if (code < 0)
            return failWith(error, QStringLiteral("the sound could not be encoded"), code);
        // Packets are taken after each frame, so the encoder has room for the next.
        if (!write(error))
            return false;
    }
    return true;
}

bool SoundEncoder::write(QString *error)
{
    int code;
    while ((code = avcodec_receive_packet(m_encoder.get(), m_packet.get())) >= 0) {
        // The muxer may have changed the stream's time base when the header was written.
        av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        code = av_interleaved_write_frame(m_out, m_packet.get());
        if (code < 0)
            return failWith(error, QStringLiteral("could not write the sound"), code);
    }
    // EAGAIN means the encoder wants another frame, EOF that its flush is complete; both are
    // normal ends.
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF ||
           failWith(error, QStringLiteral("the sound could not be encoded"), code);
}

bool SoundEncoder::finish(QString *error)
{
    if (!m_encoder)
        return true;
    // The remainder must go in before the null frame, after which the encoder accepts nothing
    // more.
    if (!drain(true, error))
        return false;
    avcodec_send_frame(m_encoder.get(), nullptr);
    return write(error);
}
