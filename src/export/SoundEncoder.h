#pragma once
// The sound of a range made anew as AAC, for clips whose sound cannot share one stream: each
// clip's sound is decoded, brought to one rate and layout, and laid end to end, each clip
// starting within one sound frame of its pictures (silence fills a clip without sound).

#include "media/FFmpegPtr.h"

#include <QString>

#include <cstdint>
#include <vector>

class SoundEncoder
{
public:
    // Adds the AAC stream to `out` (before its header is written).
    bool open(AVFormatContext *out, int sampleRate, const AVChannelLayout &layout, QString *error);
    AVStream *stream() const { return m_stream; }

    // The next clip's sound starts at `seconds` of the output (its pictures' start); `in` is
    // its sound stream when its packets are given (addPacket), else null: a clip whose sound
    // comes decoded (addFrame) or that has none.
    bool beginClip(AVStream *in, double seconds, QString *error);
    // A packet of the current clip's sound stream.
    bool addPacket(const AVPacket *packet, QString *error);
    // A decoded frame of the current clip's sound, in the format its decoder gives.
    bool addFrame(const AVFrame *frame, QString *error);
    // Silence up to `seconds` of the output, for a clip without sound.
    bool fillTo(double seconds, QString *error);
    // Ends the current clip's sound at `seconds` of the output: what runs past it is cut.
    bool endClip(double seconds, QString *error);
    // The rest of the sound, then the encoder's own delay.
    bool finish(QString *error);

    int64_t samplesWritten() const { return m_produced; }

private:
    bool makeResampler(const AVChannelLayout &layout, int format, int rate);
    bool push(const AVFrame *frame, QString *error);
    bool pushSilence(int64_t samples, QString *error);
    bool drain(bool all, QString *error);
    bool write(QString *error);

    AVFormatContext *m_out = nullptr;
    AVStream *m_stream = nullptr;
    ffmpeg::CodecContextPtr m_encoder;
    ffmpeg::CodecContextPtr m_decoder;
    ffmpeg::SwrContextPtr m_resampler;
    int m_inFormat = -1, m_inRate = 0, m_inChannels = 0; // what the resampler takes
    ffmpeg::FramePtr m_decoded;
    ffmpeg::PacketPtr m_packet;
    // Resampled sound waiting for a whole encoder frame: one buffer per channel.
    std::vector<std::vector<float>> m_pending;
    int64_t m_produced = 0;   // samples handed to the encoder or pending
    int64_t m_dropAhead = 0;  // samples of the new clip to drop, where the last one ran long
    int64_t m_endSample = -1; // the current clip's end; samples past it are dropped
    int64_t m_encoded = 0;    // samples given to the encoder (its next frame's pts)
};
