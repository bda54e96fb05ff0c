/*
 * Builds a 4:2:0 picture either by copying three planes or by taking a reference to a decoder
 * frame. The private `frame` pointer records which it was: when it is set, the planes point into
 * the frame and go with the reference; when it is null, the destructor frees each plane by itself.
 */
#include "media/VcYUV420P.h"

#include "media/FrameMemory.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

VcYUV420P::VcYUV420P(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
                     int yStride, int uStride, int vStride)
{
    this->width = width;
    this->height = height;
    planes[0] = copyPlane(y, yStride, width, height);
    planes[1] = copyPlane(u, uStride, width / 2, height / 2);
    planes[2] = copyPlane(v, vStride, width / 2, height / 2);
    // copyPlane keeps the shorter of the row and the stride's magnitude.
    const int rows[3] = {width, width / 2, width / 2};
    const int given[3] = {yStride, uStride, vStride};
    for (int i = 0; i < 3; ++i) {
        // Example: a row of 960 with stride -1024 gives 960, with stride 900 it gives 900.
        const int stride = std::abs(given[i]);
        strides[i] = std::max(0, std::min(rows[i], stride));
    }
}

VcYUV420P::VcYUV420P(const AVFrame *source) : frame(av_frame_alloc())
{
    // On failure av_frame_free() also nulls `frame`, leaving a picture of size 0 with null planes.
    if (!frame || av_frame_ref(frame, source) < 0) {
        av_frame_free(&frame);
        return;
    }
    width = frame->width;
    height = frame->height;
    for (int i = 0; i < 3; ++i) {
        planes[i] = frame->data[i];
        strides[i] = frame->linesize[i];
    }
}

VcYUV420P::~VcYUV420P()
{
    if (frame) {
        av_frame_free(&frame);
        return;
    }
    for (uint8_t *plane : planes)
        freePlane(plane);
}

bool VcYUV420P::canReference(const AVFrame *frame)
{
    // Without a reference-counted buffer av_frame_ref() would copy the pixels.
    return frame && frame->format == AV_PIX_FMT_YUV420P && frame->buf[0] && frame->width > 0 &&
           frame->height > 0 && frame->linesize[0] >= frame->width &&
           frame->linesize[1] >= frame->width / 2 && frame->linesize[2] >= frame->width / 2;
}

size_t VcYUV420P::byteSize() const
{
    // Packed 1920 x 1080: 1920 * 1080 + (960 + 960) * 540 = 3110400.
    return size_t(strides[0]) * size_t(height) +
           (size_t(strides[1]) + size_t(strides[2])) * size_t(height / 2);
}

bool VcYUV420P::isPacked() const
{
    return strides[0] == width && strides[1] == width / 2 && strides[2] == width / 2;
}
