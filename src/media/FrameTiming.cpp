/*
 * Derives the frame interval and the read-ahead limit from stream properties, with fallbacks for
 * unusable values.
 */
#include "media/FrameTiming.h"

int64_t frameIntervalUs(AVRational averageFrameRate)
{
    if (averageFrameRate.num <= 0 || averageFrameRate.den <= 0)
        return 33000;
    // The fraction is cut off: 30000/1001 gives 33366.
    return int64_t(1000000.0 / (double(averageFrameRate.num) / double(averageFrameRate.den)));
}

int frameCacheForGop(int gopSize)
{
    // A size of 10 gives 30, 25 gives 50 and 40 gives 60.
    const int cache = 2 * gopSize;
    if (cache <= 29)
        return 30;
    if (cache > 60)
        return 60;
    return cache;
}
