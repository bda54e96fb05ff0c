#pragma once

#include "media/FFmpegPtr.h"
#include "media/MediaQueue.h"
#include "media/SoundChunk.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/fifo.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>
#include <memory>
#include <optional>

// Converts decoded audio frames to the sound device's interleaved format, rate and layout and
// cuts the result into chunks of exactly chunkSamples() samples, queued for the audio thread.
// push(), flush() and reset() run on the decode thread (or on the GUI thread while it is
// stopped); pop() runs on the audio thread. Only the chunk queue is shared.
//
// The converter keeps its state from one frame to the next, so resampled sound stays one
// continuous signal; it is drained only by flush() at the end of the stream, and its held
// samples are dropped by reset().
class AudioResampler
{
public:
    // Channel layouts are FFmpeg channel masks. A mask that does not describe the channel count
    // (0 from a decoder that reports none) becomes front left for one channel, FFmpeg's default
    // layout for more.
    AudioResampler(int inSampleRate, uint64_t inChannelLayout, int inChannels,
                   AVSampleFormat inSampleFormat, int outSampleRate, uint64_t outChannelLayout,
                   int outChannels, AVSampleFormat outSampleFormat);
    ~AudioResampler();
    AudioResampler(const AudioResampler &) = delete;
    AudioResampler &operator=(const AudioResampler &) = delete;

    // Converts one frame and queues every chunk it completes, each stamped with `pts`
    // (seconds). A frame of another rate, layout or sample format than the last one rebuilds
    // the conversion for it (after handing out what the old one held); every frame while a
    // needed conversion could not be set up is dropped.
    void push(const AVFrame *frame, double pts);
    // End of the stream: hands out what the converter still holds and queues the last partial
    // chunk filled up with silence, stamped with `pts`.
    void flush(double pts);
    // The oldest chunk; none when none is ready.
    std::optional<SoundChunk> pop();
    // Drops the queued chunks, the bytes not yet cut and the samples held by the converter;
    // the settings stay.
    void reset();

    // False when sound cannot be produced: a needed conversion context failed, or the output
    // format is not an interleaved sample format.
    bool canConvert() const { return usable; }
    bool needsConversion() const { return conversion; }
    int chunkSamples() const { return chunkSampleCount; }
    int chunkBytes() const { return chunkByteCount; }
    int outSampleRate() const { return outRate; }
    AVSampleFormat outSampleFormat() const { return outFormat; }
    int outChannelCount() const { return outChannels; }
    int queuedChunks() const;
    // Signals for the chunk queue (MediaQueue::setSignals).
    void setSignals(WakeSignal *gained, WakeSignal *lost);
    // Samples per channel produced since construction or the last reset (chunk padding not
    // counted).
    int64_t producedSamples() const { return produced; }

    // Drains the converter after every frame as well, as earlier versions did. Kept only to
    // measure what that does to resampled sound; never used in playback.
    void setFlushEveryFrame(bool on) { flushEveryFrame = on; }

    // The mask of a layout in FFmpeg's native channel order, 0 for any other order.
    static uint64_t channelMask(const AVChannelLayout &layout);

private:
    // The conversion from the current input format; false when it cannot be set up.
    bool setUpConversion();
    bool matchesInput(const AVFrame *frame) const;
    void switchInput(const AVFrame *frame);
    void convert(const uint8_t *const *input, int inputSamples);
    void drain();
    void store(const uint8_t *bytes, int samples);
    void cutChunks(double pts);

    int inRate;
    AVChannelLayout inLayout{};
    int inChannels;
    AVSampleFormat inFormat;
    int outRate;
    AVChannelLayout outLayout{};
    int outChannels;
    AVSampleFormat outFormat;
    bool conversion = false;
    bool usable = false;      // the current input can be converted
    bool outputReady = false; // the output format and buffers are set up (for good)
    bool flushEveryFrame = false;
    int bytesPerSample = 0;
    int chunkSampleCount = 1024;
    int chunkByteCount = 0;
    int64_t produced = 0;
    double currentPts = 0;

    struct FifoDeleter
    {
        void operator()(AVFifo *fifo) const { av_fifo_freep2(&fifo); }
    };
    ffmpeg::BufferPtr outBuffer;                    // chunkBytes: one call's converted samples
    std::unique_ptr<AVFifo, FifoDeleter> fifo;      // converted bytes not yet cut into a chunk
    ffmpeg::SwrContextPtr swr;                      // null: no conversion needed, or set-up failed
    std::unique_ptr<MediaQueue<SoundChunk>> chunks; // shared with the audio thread
};
