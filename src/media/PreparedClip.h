#pragma once

#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"

#include <memory>
#include <vector>

// A recording opened ahead by ClipPreparer, for the engine to take over. Its decoder has
// consumed the video packets read so far (pictures it holds back come out with the next ones);
// `pictures` are those it gave.
struct PreparedClip
{
    std::unique_ptr<StreamReader> reader;
    // The reader's open result.
    int openResult = 0;
    std::vector<ffmpeg::FramePtr> pictures;
    // Sound packets read before the first picture, in order, not yet decoded.
    std::vector<ffmpeg::PacketPtr> sound;
};
