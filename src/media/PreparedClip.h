#pragma once

#include "media/Decoder.h"

#include <memory>
#include <vector>

// A recording opened ahead by ClipPreparer, for the engine to take over: its decoder, and the
// frames it gave up to and including the first picture (the sound decoded on the way), in the
// order it gave them.
struct PreparedClip
{
    std::unique_ptr<Decoder> decoder;
    // The decoder's open result.
    int openResult = 0;
    std::vector<Decoder::Frame> frames;
};
