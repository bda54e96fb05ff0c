#include "video/StillImageWriter.h"

#include "config/DebugLog.h"
#include "config/OutputFile.h"
#include "media/Decoder.h"
#include "media/FFmpegPtr.h"
#include "media/MediaPath.h"
#include "media/StreamReader.h"

#include <QFileInfo>

#include <cstring>

namespace {

bool isFullRangeFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P;
}

// Whether the encoder can take the frame as it stands: a format it lists, holding the
// full-range samples a JPEG file stores.
bool encodesDirectly(const AVCodec *encoder, const AVFrame *frame)
{
    const auto format = AVPixelFormat(frame->format);
    if (!isFullRangeFormat(format) && frame->color_range != AVCOL_RANGE_JPEG)
        return false;
    for (const AVPixelFormat *f = encoder->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

// The frame in full-range 4:2:0 of the same size; null on failure.
ffmpeg::FramePtr toYuvj420p(const AVFrame *frame, int quality)
{
    ffmpeg::SwsContextPtr scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_YUVJ420P, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler)
        return nullptr;
    if (frame->color_range == AVCOL_RANGE_JPEG) {
        // Formats without a full-range twin say their range only in the frame.
        int *inverse = nullptr, *table = nullptr;
        int sourceRange = 0, destinationRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler.get(), &inverse, &sourceRange, &table,
                                     &destinationRange, &brightness, &contrast, &saturation) >= 0)
            sws_setColorspaceDetails(scaler.get(), inverse, 1, table, destinationRange, brightness,
                                     contrast, saturation);
    }
    ffmpeg::FramePtr converted = ffmpeg::makeFrame();
    if (!converted)
        return nullptr;
    converted->width = frame->width;
    converted->height = frame->height;
    converted->format = AV_PIX_FMT_YUVJ420P;
    converted->pts = 1;
    converted->quality = quality;
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        return nullptr;
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, converted->data,
                  converted->linesize) <= 0)
        return nullptr;
    return converted;
}

// The whole JPEG file in one packet; a negative code on failure.
int encode(const AVFrame *frame, ffmpeg::PacketPtr &packet)
{
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!encoder)
        return AVERROR_ENCODER_NOT_FOUND;
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(encoder));
    packet = ffmpeg::makePacket();
    if (!context || !packet)
        return AVERROR(ENOMEM);
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    context->codec_id = AV_CODEC_ID_MJPEG;
    context->bit_rate = 32000;
    context->width = frame->width;
    context->height = frame->height;
    context->time_base = AVRational{1, 30};
    // A fixed quantiser at the encoder's best default quality.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = context->qmin * FF_QP2LAMBDA;
    context->mb_lmin = context->qmin * FF_QP2LAMBDA;
    context->mb_lmax = context->qmax * FF_QP2LAMBDA;
    context->color_range = AVCOL_RANGE_JPEG;

    ffmpeg::FramePtr converted;
    const AVFrame *input = frame;
    if (encodesDirectly(encoder, frame)) {
        context->pix_fmt = AVPixelFormat(frame->format);
    } else {
        context->pix_fmt = AV_PIX_FMT_YUVJ420P;
        converted = toYuvj420p(frame, context->global_quality);
        if (!converted)
            return AVERROR(EINVAL);
        input = converted.get();
    }
    int result = avcodec_open2(context.get(), encoder, nullptr);
    if (result < 0)
        return result;
    result = avcodec_send_frame(context.get(), input);
    if (result < 0)
        return result;
    result = avcodec_receive_packet(context.get(), packet.get());
    return result < 0 ? result : 0;
}

} // namespace

int writeJpeg(const AVFrame *frame, const QString &path, const QStringList &inputs)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0])
        return AVERROR(EINVAL);
    ffmpeg::PacketPtr packet;
    const int result = encode(frame, packet);
    if (result < 0)
        return result;
    // The new picture replaces the old file whole, and a failed write leaves the old one.
    OutputFile file(path);
    QString error;
    if (!file.open(inputs, true, &error)) {
        qCDebug(lcDashcam) << "picture not written:" << error;
        return -1;
    }
    const auto data = reinterpret_cast<const char *>(packet->data);
    if (file.device()->write(data, packet->size) != packet->size || !file.commit(&error)) {
        qCDebug(lcDashcam) << "picture not written:" << error;
        return -1;
    }
    return 0;
}

namespace {

// An odd-sized picture's packed chroma planes lack the last column or row that a 4:2:0
// picture of that size has; the copy repeats the last one so nothing reads past the planes.
ffmpeg::FramePtr paddedCopy(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width,
                            int height)
{
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!frame)
        return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int row = 0; row < height; ++row)
        memcpy(frame->data[0] + row * frame->linesize[0], y + size_t(row) * width, width);
    const int cw = width / 2, ch = height / 2;
    const int fullW = (width + 1) / 2, fullH = (height + 1) / 2;
    const uint8_t *planes[2] = {u, v};
    for (int p = 0; p < 2; ++p) {
        uint8_t *target = frame->data[p + 1];
        const int stride = frame->linesize[p + 1];
        for (int row = 0; row < fullH; ++row) {
            const int from = row < ch ? row : ch - 1;
            uint8_t *line = target + row * stride;
            if (from < 0 || cw == 0) {
                memset(line, 128, fullW); // no chroma at all: grey
                continue;
            }
            memcpy(line, planes[p] + size_t(from) * cw, cw);
            for (int col = cw; col < fullW; ++col)
                line[col] = line[cw - 1];
        }
    }
    return frame;
}

} // namespace

int writeImageJpeg(const QImage &image, const QString &path, const QStringList &inputs)
{
    if (image.isNull())
        return AVERROR(EINVAL);
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!frame || rgb.isNull())
        return AVERROR(ENOMEM);
    // Borrowed as above; Format_RGB32 is FFmpeg's native-endian RGB32.
    frame->data[0] = const_cast<uint8_t *>(rgb.constBits());
    frame->linesize[0] = int(rgb.bytesPerLine());
    frame->width = rgb.width();
    frame->height = rgb.height();
    frame->format = AV_PIX_FMT_RGB32;
    const int result = writeJpeg(frame.get(), path, inputs);
    frame->data[0] = nullptr;
    return result;
}

int writeYUV420PJpeg(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
                     const QString &path, const QStringList &inputs)
{
    if (!y || !u || !v || width <= 0 || height <= 0)
        return AVERROR(EINVAL);
    if ((width | height) & 1) {
        ffmpeg::FramePtr padded = paddedCopy(y, u, v, width, height);
        return padded ? writeJpeg(padded.get(), path, inputs) : AVERROR(ENOMEM);
    }
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!frame)
        return AVERROR(ENOMEM);
    // The frame only borrows the planes: it owns no buffer, so freeing it leaves them alone.
    frame->data[0] = const_cast<uint8_t *>(y);
    frame->data[1] = const_cast<uint8_t *>(u);
    frame->data[2] = const_cast<uint8_t *>(v);
    frame->linesize[0] = width;
    frame->linesize[1] = width / 2;
    frame->linesize[2] = width / 2;
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    const int result = writeJpeg(frame.get(), path, inputs);
    for (auto &plane : frame->data)
        plane = nullptr;
    return result;
}

namespace {

bool stopRequested(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Decodes until the first picture and writes it; returns writeJpeg()'s result, or 1 when no
// picture came (stopped, end of file, or nothing decodable).
int writeFirstPicture(Decoder &decoder, const QString &thumb, const QString &recording,
                      const std::atomic<bool> *stop)
{
    if (!decoder.hasPictures())
        return 1; // nothing could ever decode; reading the file would only waste time
    Decoder::Frame frame;
    while (!stopRequested(stop) && decoder.next(frame) >= 0)
        if (frame.kind == Decoder::Frame::Picture)
            return writeJpeg(frame.frame.get(), thumb, {recording});
    return 1;
}

} // namespace

int probeVideo(const char *path, VcVideoDetails &details, const std::atomic<bool> *stop)
{
    // Checked here as well as in the reader: nothing of the probe may block on a named pipe.
    if (const int refused = mediaPathError(path))
        return refused;
    Decoder decoder;
    Decoder::Options options;
    options.sound = false;
    // Opening a file on slow media can read for long; a stop raised meanwhile cuts that short
    // too. A stop raised beforehand only spares the picture: the details are still read.
    if (stop && !stop->load())
        options.stopFlag = stop;
    const int opened = decoder.open(path, options);
    if (opened < 0)
        return opened;
    const StreamReader &reader = decoder.reader();
    details.duration = reader.duration();
    details.width = 0;
    details.height = 0;
    details.fps = 0;
    details.pictureFound = false;
    if (const AVStream *video = reader.videoStream()) {
        const AVCodecContext *context = reader.videoCodecContext();
        if (context) {
            details.width = context->width;
            details.height = context->height;
        }
        if (video->avg_frame_rate.den != 0)
            details.fps = double(video->avg_frame_rate.num) / double(video->avg_frame_rate.den);
    }
    int result = opened;
    if (reader.videoStream() && !QFileInfo::exists(details.thumb)) {
        const int written =
            writeFirstPicture(decoder, details.thumb, QString::fromUtf8(path), stop);
        if (written <= 0)
            result = written;
        // A picture that decoded but could not be written is still a picture.
        details.pictureFound = written <= 0;
    } else if (reader.videoStream()) {
        details.pictureFound = true; // its thumbnail was made from one before
    }
    return result;
}
