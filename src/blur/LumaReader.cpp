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
    const int opened = m_reader.open(path.toUtf8().constData());
    if (opened < 0) {
        *error = QString::fromStdString(ffmpeg::errorText(opened));
        return false;
    }
    AVCodecContext *decoder = m_reader.videoCodecContext();
    if (!m_reader.videoStream() || !decoder || !avcodec_is_open(decoder)) {
        *error = QStringLiteral("no decodable video");
        return false;
    }
    const AVRational rate = m_reader.videoStream()->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        m_interval = double(rate.den) / rate.num;
    m_width = decoder->width;
    m_height = decoder->height;
    m_packet = ffmpeg::makePacket();
    m_frame = ffmpeg::makeFrame();
    if (!m_packet || !m_frame) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    return true;
}

bool LumaReader::seek(double seconds)
{
    m_from = seconds - m_interval / 2;
    m_draining = false;
    m_ended = false;
    if (seconds <= 0)
        return m_reader.seek(0, AVSEEK_FLAG_BACKWARD) >= 0;
    return m_reader.seek(seconds, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool LumaReader::receive(double *seconds, cv::Mat *luma)
{
    AVCodecContext *decoder = m_reader.videoCodecContext();
    while (avcodec_receive_frame(decoder, m_frame.get()) >= 0) {
        const AVStream *stream = m_reader.videoStream();
        const int64_t pts = m_frame->best_effort_timestamp;
        const double t = pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(stream->time_base);
        if (t < m_from || m_frame->width <= 0 || m_frame->height <= 0 || !m_frame->data[0]) {
            av_frame_unref(m_frame.get());
            continue;
        }
        // Every planar and semi-planar YUV form FFmpeg decodes to has brightness first, one
        // byte a pixel for 8-bit video; deeper video is seen through its high byte.
        const AVPixFmtDescriptor *format = av_pix_fmt_desc_get(AVPixelFormat(m_frame->format));
        const bool wide = format && format->comp[0].depth > 8;
        cv::Mat plane(m_frame->height, m_frame->width, wide ? CV_16UC1 : CV_8UC1, m_frame->data[0],
                      size_t(m_frame->linesize[0]));
        if (wide)
            plane.convertTo(*luma, CV_8U, 1.0 / (1 << (format->comp[0].depth - 8)));
        else
            plane.copyTo(*luma);
        av_frame_unref(m_frame.get());
        *seconds = t;
        return true;
    }
    return false;
}

bool LumaReader::next(double *seconds, cv::Mat *luma)
{
    AVCodecContext *decoder = m_reader.videoCodecContext();
    if (!decoder || m_ended)
        return false;
    for (;;) {
        if (receive(seconds, luma))
            return true;
        if (m_draining) {
            m_ended = true;
            return false;
        }
        const int read = m_reader.readPacket(m_packet.get());
        if (read < 0) {
            // The decoder holds pictures back for reordering: the end gives them up.
            avcodec_send_packet(decoder, nullptr);
            m_draining = true;
            continue;
        }
        ffmpeg::PacketUnref release(m_packet.get());
        if (m_reader.isVideoPacket(m_packet.get()))
            avcodec_send_packet(decoder, m_packet.get());
    }
}
