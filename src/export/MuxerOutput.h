#pragma once

#include "media/FFmpegPtr.h"

#include <QString>

#include <atomic>
#include <memory>

// The container an export writes: made for its format with the job's cancel flag interrupting
// its writes, given its streams by the owner, then opened and started (the header written), and
// at the end finished (the trailer written, the file closed). Whatever it made is freed on
// every path; the file itself is the caller's to remove on failure.
class MuxerOutput
{
public:
    // "mp4" or "mov"; false with `error` when FFmpeg has no such muxer.
    bool make(const QString &format, const std::atomic<bool> *cancel, QString *error);
    AVFormatContext *context() const { return m_context.get(); }
    // Opens `path` for writing and writes the header; the streams are all added by now.
    bool start(const QString &path, QString *error);
    // The trailer, then the file closed: false when either fails (a full disk shows here).
    bool finish(QString *error);

private:
    struct Closer
    {
        void operator()(AVFormatContext *c) const;
    };
    std::unique_ptr<AVFormatContext, Closer> m_context;
    QString m_path;
};
