/*
 * Pure arithmetic without shared state: a frame interval, a read-ahead limit, and the test that
 * weighs queued pictures and sound against such limits.
 */
#include "media/FrameTiming.h"

int64_t frameIntervalUs(AVRational averageFrameRate)
{
    if (averageFrameRate.num <= 0 || averageFrameRate.den <= 0)
        return 33000;
    return int64_t(1000000.0 / (double(averageFrameRate.num) / double(averageFrameRate.den)));
}

int frameCacheForGop(int gopSize)
{
    const int cache = 2 * gopSize;
    if (cache <= 29)
        return 30;
    if (cache > 60)
        return 60;
    return cache;
}

bool pictureQueueFull(const QueueLevels &levels, int frameCache, std::size_t maxBytes)
{
    if (levels.pictures > frameCache || levels.bytes >= maxBytes)
        return true;
    if (levels.pictures < minQueuedPictures)
        return false;
    const double speed = levels.speed > 0 ? levels.speed : 1;
    // At 33000 us and normal speed, 6 pictures last 198000 us, so reading goes on; 7 are enough.
    // Double speed needs 13.
    if (double(levels.pictures) * double(levels.intervalUs) / speed < double(picturesAheadUs))
        return false;
    return levels.soundUs < 0 || levels.soundUs >= soundAheadUs;
}
