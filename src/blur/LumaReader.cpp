/*
 * Decodes a recording without its sound and hands out its pictures as 8-bit brightness matrices.
 * open() has to succeed first, as seek() and next() return false until then. seek() also sets the
 * time below which next() passes pictures over.
 */
#include "blur/LumaReader.h"

#include "media/MediaPath.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

bool LumaReader::open(const QString &path, QString *error)
{
    const MediaPathCheck check = checkMediaPath(path);
    if (!check.ok()) {
        *error = check.reason;
        return false;
    }
    Decoder::Options options;
    options.sound = false;
    const int opened = m_decoder.open(path.toUtf8().constData(), options);
    if (opened < 0) {
        *error = QString::fromStdString(ffmpeg::errorText(opened));
        return false;
    }
    if (!m_decoder.hasPictures()) {
        *error = QStringLiteral("no decodable video");
        return false;
    }
    const AVRational rate = m_decoder.reader().videoStream()->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        m_interval = double(rate.den) / rate.num;
    m_width = m_decoder.reader().videoCodecContext()->width;
    m_height = m_decoder.reader().videoCodecContext()->height;
    m_opened = true;
    return true;
}

bool LumaReader::seek(double seconds)
{
    if (!m_opened)
        return false;
    // Half an interval early, so that a target picture stamped slightly before `seconds` is not
    // passed over: at 25 pictures a second, seeking to 2 accepts from 1.98.
    m_from = seconds - m_interval / 2;
    return m_decoder.seek(std::max(0.0, seconds), AVSEEK_FLAG_BACKWARD) >= 0;
}

bool LumaReader::next(double *seconds, cv::Mat *luma)
{
    if (!m_opened)
        return false;
    Decoder::Frame out;
    while (m_decoder.next(out) == 0) {
        const AVFrame *frame = out.frame.get();
        if (out.kind != Decoder::Frame::Picture || !frame || frame->width <= 0 ||
            frame->height <= 0 || !frame->data[0])
            continue;
        // An untimed picture is placed at the start, as the pictures before a seek's target.
        const double t = std::max(0.0, out.time);
        if (t < m_from)
            continue;
        // Every planar and semi-planar YUV form FFmpeg decodes to has brightness first, one
        // byte a pixel for 8-bit video; deeper video is seen through its high byte.
        const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
        const bool wide = format && format->comp[0].depth > 8;
        // This matrix only wraps the decoder's memory, with the line size as row step since rows
        // may be padded. The conversion or copy below gives the caller pixels of its own.
        const cv::Mat plane(frame->height, frame->width, wide ? CV_16UC1 : CV_8UC1, frame->data[0],
                            size_t(frame->linesize[0]));
        // For 10-bit video the factor is 1/4, so 940 becomes 235.
        if (wide)
            plane.convertTo(*luma, CV_8U, 1.0 / (1 << (format->comp[0].depth - 8)));
        else
            plane.copyTo(*luma);
        *seconds = t;
        return true;
    }
    return false;
}
