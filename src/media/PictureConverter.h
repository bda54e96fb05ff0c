#pragma once

#include "media/FFmpegPtr.h"
#include "media/VcYUV420P.h"

struct AVFrame;

// Turns a decoded frame into the planar 4:2:0 picture the views draw, by the cheapest way its
// format allows: a 4:2:0 decoder frame referenced (no copy), other 4:2:0 frames copied, the
// full-range motion-JPEG 4:2:0 and 4:2:2 that cameras write packed through two tables, and any
// other format through the scaler (point sampling, unchanged size; the context kept while the
// format and size stay the same). One converter per decoding thread: not synchronised.
class PictureConverter
{
public:
    // The picture of `frame`, shown at `pts` seconds; null when it cannot be converted.
    PicturePtr convert(const AVFrame *frame, double pts);
    // Frees the scaler's context.
    void reset();

private:
    ffmpeg::SwsContextPtr _scaler;
    int _scalerWidth = 0, _scalerHeight = 0, _scalerFormat = -1;
};
