#pragma once

#include <cstdint>
#include <vector>

// Converted sound on its way from the converter to the sound writer: interleaved samples in the
// device's format, and the time of the frame that completed them (seconds).
struct SoundChunk
{
    std::vector<uint8_t> bytes;
    double pts = 0;
};
