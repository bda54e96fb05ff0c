#include "trips/ClipProbe.h"

#include "media/FFmpegPtr.h"

#include <QDateTime>
#include <QFile>

namespace {

int interrupted(void *opaque)
{
    const auto *stop = static_cast<const std::atomic<bool> *>(opaque);
    return stop && stop->load() ? 1 : 0;
}

} // namespace

WallMs parseCreationTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 19 || t.size() > 40)
        return kNoStart;
    QDateTime when = QDateTime::fromString(t.left(19), Qt::ISODate);
    if (!when.isValid())
        when = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return kNoStart;
    // A clock never set writes 1904 or 1970; neither is a drive.
    if (when.date().year() < 1990)
        return kNoStart;
    when.setTimeSpec(Qt::UTC);
    return when.toMSecsSinceEpoch();
}

ClipProbe probeClip(const QString &path, const std::atomic<bool> *stop)
{
    ClipProbe probe;
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        probe.error = QStringLiteral("out of memory");
        return probe;
    }
    raw->interrupt_callback.callback = interrupted;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(stop);
    const QByteArray file = QFile::encodeName(path);
    const int rc = avformat_open_input(&raw, file.constData(), nullptr, nullptr);
    if (rc < 0) {
        // avformat_open_input frees the context on failure.
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        probe.error = QString::fromUtf8(text);
        probe.contentFault = rc == AVERROR_INVALIDDATA || rc == AVERROR_EOF ||
                             rc == AVERROR_DEMUXER_NOT_FOUND || rc == AVERROR_PATCHWELCOME;
        return probe;
    }
    ffmpeg::FormatContextPtr context(raw);
    // MP4, MOV and AVI state their length in the header; streams that do not (MPEG-TS) are
    // read a little further, which is the only place a packet may be decoded.
    if (context->duration == AV_NOPTS_VALUE || context->duration <= 0) {
        context->probesize = 2 * 1024 * 1024;
        context->max_analyze_duration = 2 * AV_TIME_BASE;
        avformat_find_stream_info(context.get(), nullptr);
    }
    if (stop && stop->load())
        return probe;
    probe.opened = true;
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        probe.duration = context->duration / double(AV_TIME_BASE);
    if (const AVDictionaryEntry *tag = av_dict_get(context->metadata, "creation_time", nullptr, 0))
        probe.creation = parseCreationTime(QString::fromUtf8(tag->value));
    return probe;
}
