#pragma once

#include "media/PlaybackState.h"

#include <cstdint>

class Worker;

// The sound thread's part: writes the converted sound to the device while the sound heard is
// not ahead of the picture shown (the pictures' clock runs on between two pictures), drops
// what would be heard too late, sends it through a tempo filter at speeds other than 1, and
// tells the presenter when the device has started playing. Counts the times the device ran dry.
// run() runs on the engine's sound thread.
class SoundWriter
{
public:
    explicit SoundWriter(PlaybackState &state);
    SoundWriter(const SoundWriter &) = delete;
    SoundWriter &operator=(const SoundWriter &) = delete;

    void run(const Worker &self);

private:
    // Seconds of sound written to the device but not yet heard.
    double bufferedAudioSeconds() const;
    // Notices the device's start; true once started.
    bool noticeAudioStart(int64_t heldAtStart, int64_t written);

    PlaybackState &_s;
};
