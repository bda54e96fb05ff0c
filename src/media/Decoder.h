#pragma once

#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"

#include <atomic>
#include <memory>

// Reads and decodes one recording: the one decode path of every user (the engine, the other
// cameras, the clip preparer, the probe). It opens the recording with a StreamReader, chooses
// whether its sound is decoded too, and hands out decoded frames one at a time, in the order
// the decoders give them, each with its time in seconds from the recording's start: one origin
// for every stream, so the sound stays where it belongs against the pictures (camera MTS files
// start their video 80 ms after their sound). At the end of the file, or after a read error,
// both decoders are drained before the end is reported.
//
// One thread at a time, except requestInterrupt(), which any thread may call to make a
// blocked open or read give up.
class Decoder
{
public:
    struct Options
    {
        int videoThreads = 1; // the video decoder's own threads
        bool sound = true;    // decode the sound as well
        // Also interrupt when this flag is raised (a worker's stop request); null for none.
        // Must outlive the decoder's use.
        const std::atomic<bool> *stopFlag = nullptr;
    };

    struct Frame
    {
        enum Kind
        {
            Picture,
            Sound
        } kind = Picture;
        ffmpeg::FramePtr frame;
        double time = -1; // seconds from the recording's start; -1 when untimed
    };

    // 0 or more on success (the reader's result); FFmpeg's negative code on failure.
    int open(const char *path, const Options &options);
    // The next frame: 0 with `out` set; at the end, once both decoders are drained, the read's
    // result (AVERROR_EOF for the file's end, another negative code for a read error or an
    // interrupt), again on every later call until a seek.
    int next(Frame &out);
    // To the key picture at or before `seconds` (AVSEEK_FLAG_BACKWARD and friends in `flags`);
    // flushes the decoders and ends a drain. The reader's result.
    int seek(double seconds, int flags);
    void requestInterrupt() { _reader.requestInterrupt(); }
    // Whether a stop flag or an interrupt asks the decoder to give up.
    bool interrupted() const { return _reader.isInterruptRequested(); }
    // From now on interrupt (also) on `flag`; null: only on requestInterrupt().
    void setStopFlag(const std::atomic<bool> *flag) { _reader.setStopFlag(flag); }

    // A video stream whose decoder opened.
    bool hasPictures() const;
    // Whether the sound is decoded (Options::sound); frames already decoded stay.
    void setSound(bool on) { _sound = on; }
    // An audio stream decoded (Options::sound).
    bool hasSound() const { return _sound && _reader.audioStream(); }
    double duration() const { return _reader.duration(); }
    // Seconds subtracted from every stream's times: the recording's start.
    double timeOrigin() const { return _origin; }
    // The container, streams and decoder contexts, for what they tell (formats, rates, sizes).
    const StreamReader &reader() const { return _reader; }

private:
    double timeOf(const AVFrame *frame, const AVStream *stream) const;
    // One frame the decoder of `kind` holds; false when it has none now.
    bool receive(Frame::Kind kind, Frame &out);

    StreamReader _reader;
    bool _sound = false;
    double _origin = 0;
    ffmpeg::PacketPtr _packet;
    ffmpeg::FramePtr _spare; // for the next receive, kept when that gave nothing
    // The decoders may hold frames (a packet just sent, or the drain); drained at the end.
    bool _videoPending = false, _soundPending = false;
    bool _draining = false;
    int _readResult = 0;
};
