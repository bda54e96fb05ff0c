#include "media/StreamReader.h"

#include "config/DebugLog.h"
#include "media/MediaPath.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

// Packets read at most, before a seek, to learn the first decode time of the chosen streams
// when nothing has been read yet.
constexpr int kFirstDtsProbePackets = 500;

double seconds(int64_t value, AVRational timeBase)
{
    if (timeBase.den == 0)
        return 0;
    return double(value) * double(timeBase.num) / double(timeBase.den);
}

// Times come from the file: hostile values must wrap, not overflow.
int64_t minusWrapping(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}

} // namespace

StreamReader::StreamReader() = default;

StreamReader::~StreamReader()
{
    close();
}

int StreamReader::open(const char *url, AVDictionary **options)
{
    // Before FFmpeg sees it: opening a named pipe would block for ever.
    if (const int refused = mediaPathError(url)) {
        close();
        return refused;
    }
    return openWithFormat(url, nullptr, options);
}

int StreamReader::openWithFormat(const char *url, const AVInputFormat *format,
                                 AVDictionary **options)
{
    // A reader is opened once; a second open starts from a clean state.
    close();
    m_formatContext.reset(avformat_alloc_context());
    if (!m_formatContext)
        return AVERROR(ENOMEM);
    // Installed before the container is opened, so that even probing can be cut short.
    m_formatContext->interrupt_callback.callback = &StreamReader::interruptCallback;
    m_formatContext->interrupt_callback.opaque = this;
    const int result = openInput(url, format, options);
    if (result < 0)
        close();
    return result;
}

int StreamReader::openInput(const char *url, const AVInputFormat *format, AVDictionary **options)
{
    m_duration = 0;
    if (!url)
        url = "";
    AVFormatContext *context = m_formatContext.release();
    int result = avformat_open_input(&context, url, format, options);
    m_formatContext.reset(context); // null when the open failed: FFmpeg has freed it
    if (result < 0) {
        qCDebug(lcDashcam, "avformat_open_input(%s) = %x, %s", url, unsigned(result),
                ffmpeg::errorText(result).c_str());
        return result;
    }
    // The per-stream option array of stream probing is not the container's options.
    result = avformat_find_stream_info(m_formatContext.get(), nullptr);
    if (result < 0)
        return result;
    // The container listing is a debug line too.
    if (lcDashcam().isDebugEnabled())
        av_dump_format(m_formatContext.get(), -1, url, 0);

    m_firstDts.assign(m_formatContext->nb_streams, AV_NOPTS_VALUE);
    for (unsigned i = 0; i < m_formatContext->nb_streams; ++i)
        openStream(m_formatContext->streams[i]);
    m_duration = computeDuration();
    return result;
}

int StreamReader::close()
{
    m_videoContext.reset();
    m_videoStream = nullptr;
    m_audioContext.reset();
    m_audioStream = nullptr;
    m_subtitleContext.reset();
    m_subtitleStream = nullptr;
    m_formatContext.reset();
    m_firstDts.clear();
    m_sought = false;
    return 0;
}

ffmpeg::CodecContextPtr StreamReader::makeContext(const AVStream *stream, const AVCodec *decoder)
{
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    // Subtitle decoders time their cues by the packet time base.
    context->pkt_timebase = stream->time_base;
    return context;
}

ffmpeg::CodecContextPtr StreamReader::openDecoder(const AVStream *stream)
{
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return nullptr;
    ffmpeg::CodecContextPtr context = makeContext(stream, decoder);
    if (!context || avcodec_open2(context.get(), decoder, nullptr) < 0)
        return nullptr;
    return context;
}

int StreamReader::openStream(AVStream *stream)
{
    if (!stream || !stream->codecpar)
        return -1;
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // A cover image stored as a video stream is not the recording's picture.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            return 0;
        openVideoDecoder(stream);
        m_videoStream = stream;
        return 0;
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_SUBTITLE: {
        ffmpeg::CodecContextPtr context = openDecoder(stream);
        if (!context)
            return -1;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_audioContext = std::move(context);
            m_audioStream = stream;
        } else {
            m_subtitleContext = std::move(context);
            m_subtitleStream = stream;
        }
        return 0;
    }
    default:
        return 0;
    }
}

int StreamReader::openVideoDecoder(AVStream *stream)
{
    if (!stream || !stream->codecpar)
        return -1;
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    // The context exists even without a decoder, so that the picture size is known.
    ffmpeg::CodecContextPtr context = makeContext(stream, decoder);
    if (!context) {
        m_videoContext.reset();
        return -1;
    }
    if (m_videoThreads > 1) {
        // Frame threads keep a slow picture (a key picture, 4K) from holding up the ones
        // after it; slice threads help codecs and streams without frame threading.
        context->thread_count = m_videoThreads;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    const int result = decoder ? avcodec_open2(context.get(), decoder, nullptr) : -1;
    m_videoContext = std::move(context);
    return result < 0 ? -1 : 0;
}

double StreamReader::computeDuration() const
{
    // A stream that does not know its length leaves the choice to the next source.
    for (const AVStream *stream : {m_videoStream, m_audioStream}) {
        if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            return seconds(stream->duration, stream->time_base);
    }
    if (m_formatContext && m_formatContext->duration != AV_NOPTS_VALUE &&
        m_formatContext->duration >= 0)
        return double(m_formatContext->duration) / AV_TIME_BASE;
    return 0;
}

bool StreamReader::streamMatches(const AVStream *stream, const AVPacket *packet) const
{
    return packet && stream && packet->stream_index == stream->index;
}

bool StreamReader::isVideoPacket(const AVPacket *packet) const
{
    return streamMatches(m_videoStream, packet);
}

bool StreamReader::isAudioPacket(const AVPacket *packet) const
{
    return streamMatches(m_audioStream, packet);
}

bool StreamReader::isSubtitlePacket(const AVPacket *packet) const
{
    return streamMatches(m_subtitleStream, packet);
}

int64_t StreamReader::firstDts(int streamIndex) const
{
    if (streamIndex < 0 || size_t(streamIndex) >= m_firstDts.size())
        return AV_NOPTS_VALUE;
    return m_firstDts[size_t(streamIndex)];
}

void StreamReader::noteFirstDts(const AVPacket *packet)
{
    if (m_sought || packet->dts == AV_NOPTS_VALUE || packet->stream_index < 0 ||
        size_t(packet->stream_index) >= m_firstDts.size())
        return;
    int64_t &first = m_firstDts[size_t(packet->stream_index)];
    if (first == AV_NOPTS_VALUE)
        first = packet->dts;
}

int StreamReader::readPacket(AVPacket *packet)
{
    if (!packet)
        return -1;
    // A packet still holding an earlier payload would leak it.
    av_packet_unref(packet);
    if (!m_formatContext)
        return -1;
    const int result = av_read_frame(m_formatContext.get(), packet);
    if (result >= 0)
        noteFirstDts(packet);
    if (m_rebaseTimestamps)
        rebase(packet);
    return result;
}

void StreamReader::rebase(AVPacket *packet)
{
    if (!packet)
        return;
    AVStream *stream = nullptr;
    for (AVStream *candidate : {m_videoStream, m_audioStream, m_subtitleStream}) {
        if (streamMatches(candidate, packet)) {
            stream = candidate;
            break;
        }
    }
    if (!stream)
        return;
    if (packet->pts == AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    if (stream->start_time == AV_NOPTS_VALUE)
        return;
    // A missing time stays missing rather than turning into a huge negative one.
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts = minusWrapping(packet->pts, stream->start_time);
    const int64_t first = firstDts(stream->index);
    if (packet->dts != AV_NOPTS_VALUE && first != AV_NOPTS_VALUE)
        packet->dts = minusWrapping(packet->dts, first);
}

void StreamReader::learnFirstDts()
{
    auto missing = [this] {
        for (const AVStream *s : {m_videoStream, m_audioStream, m_subtitleStream})
            if (s && firstDts(s->index) == AV_NOPTS_VALUE)
                return true;
        return false;
    };
    if (!missing())
        return;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    for (int i = 0; packet && i < kFirstDtsProbePackets && missing(); ++i) {
        if (av_read_frame(m_formatContext.get(), packet.get()) < 0)
            break;
        noteFirstDts(packet.get());
        av_packet_unref(packet.get());
    }
    // A stream silent that long counts its decode times from its start time.
    for (const AVStream *s : {m_videoStream, m_audioStream, m_subtitleStream})
        if (s && firstDts(s->index) == AV_NOPTS_VALUE && s->start_time != AV_NOPTS_VALUE)
            m_firstDts[size_t(s->index)] = s->start_time;
}

int StreamReader::seek(double seconds, int flags)
{
    if (!m_formatContext || std::isnan(seconds) || seconds < 0 || seconds > m_duration)
        return -1;
    // Until a first packet has been read, the read position still tells where streams begin.
    if (!m_sought) {
        learnFirstDts();
        m_sought = true;
    }
    // Beyond this the microsecond count no longer fits its 64 bits.
    if (seconds * 1000000.0 >= 9.0e18)
        return -1;
    int64_t timestamp = int64_t(seconds * 1000000.0);
    // Targets count from the start of the recording; FFmpeg's count from its clock's zero.
    const int64_t start = m_formatContext->start_time;
    if (start != AV_NOPTS_VALUE && start > 0) {
        if (start > std::numeric_limits<int64_t>::max() - timestamp)
            return -1;
        timestamp += start;
    }
    const int result = av_seek_frame(m_formatContext.get(), -1, timestamp, flags);
    if (result < 0)
        return result;
    if (m_videoContext && avcodec_is_open(m_videoContext.get()))
        avcodec_flush_buffers(m_videoContext.get());
    if (m_audioContext)
        avcodec_flush_buffers(m_audioContext.get());
    return result;
}

int StreamReader::interruptCallback(void *opaque)
{
    return static_cast<StreamReader *>(opaque)->isInterruptRequested() ? 1 : 0;
}
