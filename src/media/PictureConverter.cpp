#include "media/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cmath>
#include <cstddef>

namespace {

// Full-range motion-JPEG pictures in 4:2:0 or 4:2:2, the formats cameras write, are packed
// without the scaler: every other chroma row (what point sampling picks) and the range mapped
// to the limited range through two tables. Null for any other format.
VcYUV420P *packFullRange(const AVFrame *frame)
{
    int chromaRowStep;
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
        chromaRowStep = 1;
        break;
    case AV_PIX_FMT_YUVJ422P:
        chromaRowStep = 2;
        break;
    default:
        return nullptr;
    }
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 2> t{};
        for (int i = 0; i < 256; ++i) {
            t[0][size_t(i)] = uint8_t(16 + (i * 219 + 127) / 255);
            t[1][size_t(i)] = uint8_t(std::lround(128 + (i - 128) * 224 / 255.0));
        }
        return t;
    }();
    if (frame->linesize[1] <= 0 || frame->linesize[2] <= 0)
        return nullptr;
    const int w = frame->width, h = frame->height;
    auto *picture =
        new VcYUV420P(frame->data[0], frame->data[1], frame->data[2], w, h, frame->linesize[0],
                      frame->linesize[1] * chromaRowStep, frame->linesize[2] * chromaRowStep);
    const size_t sizes[3] = {size_t(w) * size_t(h), size_t(w / 2) * size_t(h / 2),
                             size_t(w / 2) * size_t(h / 2)};
    for (int plane = 0; plane < 3; ++plane) {
        const auto &table = tables[plane == 0 ? 0 : 1];
        uint8_t *bytes = picture->planes[plane];
        for (size_t i = 0; i < sizes[plane]; ++i)
            bytes[i] = table[bytes[i]];
    }
    return picture;
}

// The full-range "J" formats are asked for as their plain twins with the range set
// explicitly: handed over as they are, the scaler logs a warning for every context made.
SwsContext *makeScaler(AVPixelFormat format, int width, int height)
{
    bool fullRange = false;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        format = AV_PIX_FMT_YUV420P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ422P:
        format = AV_PIX_FMT_YUV422P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ444P:
        format = AV_PIX_FMT_YUV444P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ440P:
        format = AV_PIX_FMT_YUV440P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ411P:
        format = AV_PIX_FMT_YUV411P;
        fullRange = true;
        break;
    default:
        break;
    }
    SwsContext *context = sws_getContext(width, height, format, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    if (!context)
        return nullptr;
    int *inverse = nullptr, *table = nullptr, srcRange = 0, dstRange = 0;
    int brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(context, &inverse, &srcRange, &table, &dstRange, &brightness,
                                 &contrast, &saturation) >= 0)
        sws_setColorspaceDetails(context, inverse, fullRange ? 1 : srcRange, table, 0, brightness,
                                 contrast, saturation);
    return context;
}

} // namespace

PicturePtr PictureConverter::convert(const AVFrame *frame, double pts)
{
    std::unique_ptr<VcYUV420P> picture;
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0)
        return nullptr;
    if (VcYUV420P::canReference(frame)) {
        // The decoder's own buffer, referenced: no copy.
        picture = std::make_unique<VcYUV420P>(frame);
        if (!picture->planes[0])
            return nullptr;
    } else if (frame->format == AV_PIX_FMT_YUV420P) {
        picture =
            std::make_unique<VcYUV420P>(frame->data[0], frame->data[1], frame->data[2], w, h,
                                        frame->linesize[0], frame->linesize[1], frame->linesize[2]);
    } else if (VcYUV420P *packed = packFullRange(frame)) {
        picture.reset(packed);
    } else {
        if (!_scaler || w != _scalerWidth || h != _scalerHeight || frame->format != _scalerFormat) {
            _scaler.reset(makeScaler(AVPixelFormat(frame->format), w, h));
            _scalerWidth = w;
            _scalerHeight = h;
            _scalerFormat = frame->format;
        }
        if (!_scaler)
            return nullptr;
        // The scaler writes chroma rows of (w + 1) / 2 bytes, so the target is allocated by
        // FFmpeg for the true size; the picture then keeps the packed w / 2 columns.
        ffmpeg::FramePtr target = ffmpeg::makeFrame();
        if (!target)
            return nullptr;
        target->format = AV_PIX_FMT_YUV420P;
        target->width = w;
        target->height = h;
        if (av_frame_get_buffer(target.get(), 0) < 0)
            return nullptr;
        sws_scale(_scaler.get(), frame->data, frame->linesize, 0, h, target->data,
                  target->linesize);
        picture = std::make_unique<VcYUV420P>(target->data[0], target->data[1], target->data[2], w,
                                              h, target->linesize[0], target->linesize[1],
                                              target->linesize[2]);
    }
    picture->pts = pts;
    return PicturePtr(std::move(picture));
}

void PictureConverter::reset()
{
    _scaler.reset();
    _scalerWidth = _scalerHeight = 0;
    _scalerFormat = -1;
}
