#pragma once

#include "media/VcMediaData.h"

#include <cstdint>

// A chunk of converted audio. The engine fills only the first buffer (interleaved samples).
class VcAudioData : public VcMediaData
{
public:
    // A buffer of each positive size is allocated (contents undefined); others stay null.
    VcAudioData(int size0, int size1);
    ~VcAudioData() override;

    uint8_t *data[2] = {nullptr, nullptr}; // owned
    int size[2] = {0, 0};                  // bytes in each buffer
    double pts = 0; // seconds; time of the audio frame that completed the chunk
};
