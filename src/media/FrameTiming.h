#pragma once
// The presentation clock's step and the picture-queue limit the player derives from a stream.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

// Microseconds between two pictures for an average frame rate; 33,000 when the rate is unknown
// (a zero or negative numerator or denominator).
int64_t frameIntervalUs(AVRational averageFrameRate);

// Pictures the decoder may read ahead: twice the group-of-pictures size, kept within 30 to 60.
int frameCacheForGop(int gopSize);

// What the picture queue holds, for deciding whether the decoder reads on.
struct QueueLevels
{
    int pictures = 0;
    std::size_t bytes = 0;
    // The stream's frame interval and the playing speed: the time the pictures last.
    int64_t intervalUs = 33000;
    double speed = 1;
    // Sound decoded and not yet written; negative for a recording played without sound.
    int64_t soundUs = -1;
};

// The picture queue is full once its pictures last picturesAheadUs of playing and the sound
// queue holds soundAheadUs (sound that a file interleaves later than its pictures is read on
// for, so that the sound never runs dry while the pictures wait), or, whatever the sound, at
// `frameCache` pictures or `maxBytes`. Decoded pictures are most of what playing holds:
// reading no further ahead than the clock needs keeps it small.
constexpr int64_t picturesAheadUs = 200000;
constexpr int64_t soundAheadUs = 100000;
constexpr int minQueuedPictures = 3;
bool pictureQueueFull(const QueueLevels &levels, int frameCache, std::size_t maxBytes);
