#pragma once
// The presentation clock's step and the picture-queue limit the player derives from a stream.

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

// Microseconds between two pictures for an average frame rate; 33,000 when the rate is unknown
// (a zero or negative numerator or denominator).
int64_t frameIntervalUs(AVRational averageFrameRate);

// Pictures the decoder may read ahead: twice the group-of-pictures size, kept within 30 to 60.
int frameCacheForGop(int gopSize);
