/*
 * Opens a clip for reading and picks its picture and sound streams and its time origin. A first
 * open has FFmpeg analyse the file; layoutOf then keeps the findings, and a later open given that
 * layout checks it against the file and skips the analysis.
 */
#include "export/ClipInput.h"

#include "export/ExportError.h"

#include <QFile>
#include <QFileInfo>

// With `known`, the clip is taken as the check found it (its streams and first time) and not
// analysed again.
bool openClipInput(const QString &path, const std::atomic<bool> *cancel, ClipInput &in,
                   QString *error, const ClipLayout *known)
{
    if (!QFileInfo::exists(path))
        return failWith(error, QStringLiteral("%1 is no longer there").arg(path));
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return failWith(error, QStringLiteral("out of memory"));
    // Set before the open, which can itself block. For this reason the context is allocated here
    // and not left to avformat_open_input.
    raw->interrupt_callback.callback = cancelRaised;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(cancel);
    int code = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    // On failure avformat_open_input has already freed the context, so `in.format` takes ownership
    // only after this test.
    if (code < 0)
        return failWith(error, QStringLiteral("cannot open %1").arg(path), code);
    in.format.reset(raw);
    if (known) {
        // A video index must be present, in range and still a video stream; an audio index of -1
        // is allowed and means no sound.
        if (known->video < 0 || known->video >= int(raw->nb_streams) ||
            known->audio >= int(raw->nb_streams) ||
            raw->streams[known->video]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            return failWith(error, QStringLiteral("%1 changed during the export").arg(path));
        in.video = raw->streams[known->video];
        in.audio = known->audio >= 0 ? raw->streams[known->audio] : nullptr;
        in.origin = known->origin;
        return true;
    }
    code = avformat_find_stream_info(raw, nullptr);
    if (code < 0)
        return failWith(error, QStringLiteral("cannot read %1").arg(path), code);
    const int v = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // An attached picture is cover art that FFmpeg lists as a video stream.
    if (v < 0 || (raw->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return failWith(error, QStringLiteral("%1 has no pictures").arg(path));
    in.video = raw->streams[v];
    const int a = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    in.audio = a >= 0 ? raw->streams[a] : nullptr;
    in.origin = in.video->start_time != AV_NOPTS_VALUE ? in.video->start_time : 0;
    return true;
}

ClipLayout layoutOf(const ClipInput &in)
{
    ClipLayout layout;
    layout.video = in.video->index;
    layout.audio = in.audio ? in.audio->index : -1;
    layout.origin = in.origin;
    layout.reorders = in.video->codecpar->video_delay > 0;
    return layout;
}

int cancelRaised(void *cancel)
{
    // Without a cancel flag the callback returns 0, so reads are not interrupted.
    const auto *stop = static_cast<const std::atomic<bool> *>(cancel);
    return stop && stop->load() ? 1 : 0;
}
