#pragma once

#include "media/FFmpegPtr.h"

#include <cstdint>
#include <vector>

// Plays interleaved sound faster or slower with its pitch kept: FFmpeg's "atempo" filter,
// chained in steps within [0.5, 2] (4x is two steps of 2, 0.25x two of 0.5), which is where
// one atempo sounds cleanest. Audio thread only; made again for another speed or after a seek.
class TempoFilter
{
public:
    // `format` is an interleaved sample format (the device's).
    TempoFilter(int sampleRate, AVSampleFormat format, int channels, double tempo);
    TempoFilter(const TempoFilter &) = delete;
    TempoFilter &operator=(const TempoFilter &) = delete;

    bool isValid() const { return sink != nullptr; }
    double tempo() const { return factor; }
    // Feeds `bytes` bytes of whole sample frames and appends what the filter hands out to
    // `out`. False when the filter fails (the bytes are then dropped).
    bool process(const uint8_t *data, int bytes, std::vector<uint8_t> &out);
    // Sample frames fed in and handed out since construction.
    int64_t samplesIn() const { return fedSamples; }
    int64_t samplesOut() const { return gotSamples; }

    // The factors of the chain for a tempo: {2, 2} for 4, {0.5, 0.5} for 0.25, {1.5} for 1.5.
    static std::vector<double> steps(double tempo);

private:
    bool collect(std::vector<uint8_t> &out);

    ffmpeg::FilterGraphPtr graph;
    AVFilterContext *source = nullptr; // owned by the graph
    AVFilterContext *sink = nullptr;   // owned by the graph; null when it could not be built
    ffmpeg::FramePtr frame;            // reused for input and output
    int rate;
    AVSampleFormat sampleFormat;
    int channelCount;
    int frameBytes; // bytes of one sample frame
    double factor;
    int64_t fedSamples = 0;
    int64_t gotSamples = 0;
};
