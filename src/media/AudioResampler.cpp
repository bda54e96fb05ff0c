/*
 * Turns decoded audio frames into chunks of one fixed size in the output format. push() sends a
 * frame through swresample, or straight on when both formats agree, and store() puts the bytes
 * into a FIFO from which cutChunks() takes whole chunks for the queue that pop() reads. A frame in
 * a new input format makes switchInput() replace the converter on the way. At the end of a stream
 * flush() pads what is left to a full chunk, while reset() throws everything held away.
 */
#include "media/AudioResampler.h"

#include "config/DebugLog.h"
#include "media/FrameMemory.h"

#include <QDebug>

namespace {

// The layout to convert with: the mask when it names exactly `channels` channels.
AVChannelLayout layoutFor(uint64_t mask, int channels)
{
    AVChannelLayout layout{};
    // One channel without a mask is taken as front left; the library's default for one channel
    // would be front centre.
    if (mask == 0 && channels == 1)
        mask = AV_CH_FRONT_LEFT;
    // A mask of two speakers with a count of 2 is used as it is. The same mask with a count of 6
    // contradicts it, so the default six-channel layout is taken below.
    if (mask != 0 && av_popcount64(mask) == channels &&
        av_channel_layout_from_mask(&layout, mask) == 0)
        return layout;
    if (channels > 0)
        av_channel_layout_default(&layout, channels);
    return layout;
}

bool isInterleaved(AVSampleFormat format)
{
    return format != AV_SAMPLE_FMT_NONE && av_get_bytes_per_sample(format) > 0 &&
           !av_sample_fmt_is_planar(format);
}

} // namespace

AudioResampler::AudioResampler(int inSampleRate, uint64_t inChannelLayout, int inChannelCount,
                               AVSampleFormat inSampleFormat, int outSampleRate,
                               uint64_t outChannelLayout, int outChannelCount,
                               AVSampleFormat outSampleFormat)
    : inRate(inSampleRate), inLayout(layoutFor(inChannelLayout, inChannelCount)),
      inChannels(inChannelCount), inFormat(inSampleFormat), outRate(outSampleRate),
      outLayout(layoutFor(outChannelLayout, outChannelCount)), outChannels(outChannelCount),
      outFormat(outSampleFormat), chunks(std::make_unique<MediaQueue<SoundChunk>>())
{
    conversion = inRate != outRate || inChannels != outChannels || inFormat != outFormat ||
                 av_channel_layout_compare(&inLayout, &outLayout) != 0;
    qCDebug(lcDashcam, "%d, %lld, %d, %d", inRate, (long long)channelMask(inLayout), inChannels,
            inFormat);
    qCDebug(lcDashcam, "%d, %lld, %d, %d", outRate, (long long)channelMask(outLayout), outChannels,
            outFormat);

    // Returning from here or from the allocation check leaves outputReady false, and push() and
    // flush() then do nothing.
    if (!isInterleaved(outFormat) || outChannels <= 0 || outChannels > 64)
        return;
    bytesPerSample = av_get_bytes_per_sample(outFormat);
    // For 16-bit stereo a sample takes 2 * 2 = 4 bytes, so a chunk is four times chunkSampleCount
    // bytes.
    chunkByteCount = chunkSampleCount * bytesPerSample * outChannels;
    outBuffer.reset(static_cast<uint8_t *>(av_malloc(chunkByteCount)));
    // Two chunks are enough: cutChunks() leaves less than one behind, and store() is given at most
    // one at a time. The FIFO does not grow.
    fifo.reset(av_fifo_alloc2(2 * chunkByteCount, 1, 0));
    if (!outBuffer || !fifo)
        return;

    // Set apart from usable: if the first input format cannot be converted, a later frame in
    // another format can still get a working converter.
    outputReady = true;
    usable = setUpConversion();
}

bool AudioResampler::setUpConversion()
{
    // The old converter and any sound in it are lost here, which is why switchInput() drains
    // first. When the formats agree, swr stays empty and the method still succeeds.
    swr.reset();
    conversion = inRate != outRate || inChannels != outChannels || inFormat != outFormat ||
                 av_channel_layout_compare(&inLayout, &outLayout) != 0;
    if (!conversion)
        return true;
    SwrContext *context = nullptr;
    if (swr_alloc_set_opts2(&context, &outLayout, outFormat, outRate, &inLayout, inFormat, inRate,
                            0, nullptr) < 0 ||
        !context)
        return false;
    swr.reset(context);
    if (swr_init(swr.get()) < 0) {
        swr_close(swr.get());
        swr.reset();
        qCDebug(lcDashcam, "audio conversion cannot be set up: the sound is dropped");
        return false;
    }
    return true;
}

bool AudioResampler::matchesInput(const AVFrame *frame) const
{
    // A frame that gives no sample rate counts as unchanged.
    if (frame->format != inFormat || frame->ch_layout.nb_channels != inChannels ||
        (frame->sample_rate > 0 && frame->sample_rate != inRate))
        return false;
    // The frame's layout goes through layoutFor() just as inLayout did. A two-channel frame
    // without a speaker order therefore matches stereo and does not cause a switch.
    AVChannelLayout layout = layoutFor(channelMask(frame->ch_layout), inChannels);
    const bool same = av_channel_layout_compare(&layout, &inLayout) == 0;
    av_channel_layout_uninit(&layout);
    return same;
}

void AudioResampler::switchInput(const AVFrame *frame)
{
    // What the old converter still holds is the old format's sound: out with it first.
    if (usable && conversion)
        drain();
    if (frame->sample_rate > 0)
        inRate = frame->sample_rate;
    inChannels = frame->ch_layout.nb_channels;
    inFormat = AVSampleFormat(frame->format);
    av_channel_layout_uninit(&inLayout);
    inLayout = layoutFor(channelMask(frame->ch_layout), inChannels);
    qCDebug(lcDashcam, "sound format changed: %d, %lld, %d, %d", inRate,
            (long long)channelMask(inLayout), inChannels, inFormat);
    // On failure the new format has already been noted, so further frames of it match and are
    // dropped until another format arrives.
    usable = inChannels > 0 && inChannels <= 64 && inRate > 0 && setUpConversion();
}

AudioResampler::~AudioResampler()
{
    chunks->clear();
    // The layouts are plain C structs without a destructor, so they are released by hand.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
}

uint64_t AudioResampler::channelMask(const AVChannelLayout &layout)
{
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

void AudioResampler::push(const AVFrame *frame, double pts)
{
    if (!outputReady || !frame || frame->nb_samples <= 0 || !frame->extended_data)
        return;
    // The planes are read as the set-up format describes them, so a frame of another rate,
    // layout or sample format (a recording made of two segments) gets a converter of its own.
    if (!matchesInput(frame))
        switchInput(frame);
    if (!usable)
        return;
    // Set after switchInput(), so sound drained from the old converter keeps the previous frame's
    // time.
    currentPts = pts;
    if (!conversion) {
        // Already the device's format: interleaved, all in the first plane.
        const int frameBytesPerSample = bytesPerSample * outChannels;
        // Cut into pieces of at most one chunk to keep within the FIFO's room: a frame of two and
        // a half chunks is stored in three steps.
        for (int done = 0; done < frame->nb_samples; done += chunkSampleCount) {
            const int piece = qMin(chunkSampleCount, frame->nb_samples - done);
            store(frame->extended_data[0] + size_t(done) * frameBytesPerSample, piece);
        }
        return;
    }
    convert(frame->extended_data, frame->nb_samples);
    if (flushEveryFrame)
        drain();
}

void AudioResampler::convert(const uint8_t *const *input, int inputSamples)
{
    uint8_t *out[1] = {outBuffer.get()};
    // The result is the number of samples per channel written. Zero and negative error codes both
    // end the loop below.
    int n = swr_convert(swr.get(), out, chunkSampleCount, const_cast<const uint8_t **>(input),
                        inputSamples);
    // The converter holds what did not fit; asking again with no new samples hands it out
    // without ending the stream.
    while (n > 0) {
        store(outBuffer.get(), n);
        n = swr_convert(swr.get(), out, chunkSampleCount, const_cast<const uint8_t **>(input), 0);
    }
}

void AudioResampler::drain()
{
    uint8_t *out[1] = {outBuffer.get()};
    int n;
    // Null input tells swresample that the stream has ended, so it also gives out the samples it
    // was holding back for its filter.
    while ((n = swr_convert(swr.get(), out, chunkSampleCount, nullptr, 0)) > 0)
        store(outBuffer.get(), n);
}

void AudioResampler::store(const uint8_t *bytes, int samples)
{
    const size_t size = size_t(samples) * bytesPerSample * outChannels;
    // The write takes all the bytes or none, so a failed one leaves the FIFO whole and is not
    // counted in produced.
    if (av_fifo_write(fifo.get(), bytes, size) < 0)
        return;
    produced += samples;
    cutChunks(currentPts);
}

void AudioResampler::cutChunks(double pts)
{
    while (av_fifo_can_read(fifo.get()) >= size_t(chunkByteCount)) {
        SoundChunk chunk;
        chunk.bytes.resize(size_t(chunkByteCount));
        av_fifo_read(fifo.get(), chunk.bytes.data(), chunk.bytes.size());
        // A chunk carries the time of the frame that completed it. If a frame at 2.0 s fills one
        // and a half chunks, the first gets 2.0 and the half gets the time of the frame that fills
        // it up.
        chunk.pts = pts;
        chunks->push(std::move(chunk));
    }
}

void AudioResampler::flush(double pts)
{
    if (!outputReady)
        return;
    currentPts = pts;
    if (usable && conversion) {
        drain();
        // A drained converter starts a new stream; its settings stay.
        swr_init(swr.get());
    }
    const size_t left = av_fifo_can_read(fifo.get());
    if (left == 0)
        return;
    SoundChunk chunk;
    chunk.bytes.resize(size_t(chunkByteCount));
    av_fifo_read(fifo.get(), chunk.bytes.data(), left);
    const int leftSamples = int(left / (size_t(bytesPerSample) * outChannels));
    // Silence starts right behind the real bytes. With 100 stereo 16-bit samples left, that is at
    // byte 400, and chunkSampleCount - 100 samples follow.
    uint8_t *rest[1] = {chunk.bytes.data() + left};
    av_samples_set_silence(rest, 0, chunkSampleCount - leftSamples, outChannels, outFormat);
    chunk.pts = pts;
    chunks->push(std::move(chunk));
}

std::optional<SoundChunk> AudioResampler::pop()
{
    return chunks->pop();
}

void AudioResampler::reset()
{
    // Queue, FIFO and converter are all emptied, as sound left in one of them would come out after
    // the jump. The formats stay, so push() can go on at once.
    chunks->clear();
    if (fifo)
        av_fifo_reset2(fifo.get());
    // Samples the converter holds belong to the old position.
    if (swr)
        swr_init(swr.get());
    produced = 0;
}

int AudioResampler::queuedChunks() const
{
    return chunks->size();
}

void AudioResampler::setSignals(WakeSignal *gained, WakeSignal *lost)
{
    chunks->setSignals(gained, lost);
}
