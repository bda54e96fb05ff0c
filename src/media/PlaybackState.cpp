/*
 * Samples both queues' fill levels into one QueueLevels, from which pictureQueueFull decides.
 */
#include "media/PlaybackState.h"

#include "media/AudioResampler.h"
#include "media/FrameTiming.h"

bool PlaybackState::picturesFull() const
{
    if (!pictures)
        return false;
    QueueLevels levels;
    levels.pictures = pictures->size();
    levels.bytes = pictures->bytes();
    levels.intervalUs = intervalUs;
    levels.speed = speed;
    // A rate of 0 would divide by zero; 10 chunks of 1024 samples at 48000 Hz give 213333 us.
    if (converter && converter->outSampleRate() > 0)
        levels.soundUs = int64_t(converter->queuedChunks()) * converter->chunkSamples() * 1000000 /
                         converter->outSampleRate();
    return pictureQueueFull(levels, frameCache, maxQueuedBytes);
}
