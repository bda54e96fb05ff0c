/*
 * Wraps an FFmpeg output context through its life: make() allocates it, the owner adds streams
 * through context(), start() opens the file and writes the header, and finish() writes the trailer
 * and closes. Each step needs the one before it.
 */
#include "export/MuxerOutput.h"

#include "export/ClipInput.h"
#include "export/ExportError.h"

#include <QFile>

// Closes a file still open when the object goes away early. After finish() the pointer is null,
// and avio_closep then does nothing.
void MuxerOutput::Closer::operator()(AVFormatContext *c) const
{
    if (c && !(c->oformat->flags & AVFMT_NOFILE))
        avio_closep(&c->pb);
    avformat_free_context(c);
}

bool MuxerOutput::make(const QString &format, const std::atomic<bool> *cancel, QString *error)
{
    AVFormatContext *raw = nullptr;
    const int code =
        avformat_alloc_output_context2(&raw, nullptr, format.toLatin1().constData(), nullptr);
    if (code < 0 || !raw)
        return failWith(error, QStringLiteral("cannot make the %1 output").arg(format), code);
    m_context.reset(raw);
    // FFmpeg polls this during blocking I/O, so the flag behind `cancel` must outlive the context.
    raw->interrupt_callback.callback = cancelRaised;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(cancel);
    return true;
}

bool MuxerOutput::start(const QString &path, QString *error)
{
    AVFormatContext *c = m_context.get();
    if (!c)
        return failWith(error, QStringLiteral("no output made"));
    m_path = path;
    int code = avio_open2(&c->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE,
                          &c->interrupt_callback, nullptr);
    if (code < 0)
        return failWith(error, QStringLiteral("cannot write %1").arg(path), code);
    // The index goes to the front later, together with the GPS track.
    code = avformat_write_header(c, nullptr);
    if (code < 0)
        return failWith(error, QStringLiteral("cannot start the output"), code);
    return true;
}

bool MuxerOutput::finish(QString *error)
{
    AVFormatContext *c = m_context.get();
    if (!c || !c->pb)
        return failWith(error, QStringLiteral("the output was not started"));
    int code = av_write_trailer(c);
    if (code < 0)
        return failWith(error, QStringLiteral("could not finish the output"), code);
    // Closing writes out what is still buffered, so its result counts as much as the trailer's.
    code = avio_closep(&c->pb);
    if (code < 0)
        return failWith(error, QStringLiteral("could not write %1").arg(m_path), code);
    return true;
}
