#pragma once

#include "media/FFmpegPtr.h"

#include <atomic>
#include <cstdint>
#include <vector>

// One opened recording: its container, the chosen video, audio and subtitle streams with a
// decoder context each, packet reading with timestamps rebased to the start of the
// recording, the duration and seeking.
//
// Chosen streams: the last video stream that is not an attached picture (its decoder
// context exists even when the decoder did not open), and the last audio and subtitle
// streams whose decoders open. Users decode with the stream's context from
// videoCodecContext() and friends; the reader itself only flushes them on seek.
//
// One thread at a time uses a reader, except requestInterrupt(), which any thread may call
// to make a blocked open or read give up.
class StreamReader
{
public:
    StreamReader();
    // Closes the reader when its owner has not.
    virtual ~StreamReader();

    // 0 or more on success; FFmpeg's negative code on failure, after which the reader is
    // closed. `url` is a UTF-8 path.
    virtual int open(const char *url, AVDictionary **options = nullptr);
    virtual int openWithFormat(const char *url, const AVInputFormat *format,
                               AVDictionary **options);
    // Releases the decoders and the container; does nothing on a closed reader.
    virtual int close();
    // Seeks to `seconds` from the start; −1 for a target outside [0, duration()] or a closed
    // reader, else av_seek_frame's result. Flushes the video and audio decoders on success.
    virtual int seek(double seconds, int flags);

    virtual int openInput(const char *url, const AVInputFormat *format, AVDictionary **options);
    // 0 when the stream was taken or ignored, −1 when it was rejected.
    virtual int openStream(AVStream *stream);
    // Makes the video decoder context from the stream's parameters and opens it: 0 when it
    // opened, −1 otherwise (the context is kept either way).
    virtual int openVideoDecoder(AVStream *stream);
    // Makes a chosen stream's packet times count from the start of the recording.
    virtual void rebase(AVPacket *packet);

    AVStream *videoStream() const { return m_videoStream; }
    AVStream *audioStream() const { return m_audioStream; }
    AVStream *subtitleStream() const { return m_subtitleStream; }
    // The decoder context of each chosen stream, owned by the reader; null without the
    // stream. The video context may be unopened (no decoder): avcodec_is_open() tells.
    AVCodecContext *videoCodecContext() const { return m_videoContext.get(); }
    AVCodecContext *audioCodecContext() const { return m_audioContext.get(); }
    AVCodecContext *subtitleCodecContext() const { return m_subtitleContext.get(); }
    AVFormatContext *formatContext() const { return m_formatContext.get(); }

    // av_read_frame, then rebase() when rebasing is on. 0 or more for a packet, AVERROR_EOF
    // at the end, another negative code on error, −1 on a closed reader. The packet's
    // payload is the caller's to release with av_packet_unref.
    int readPacket(AVPacket *packet);
    bool isVideoPacket(const AVPacket *packet) const;
    bool isAudioPacket(const AVPacket *packet) const;
    bool isSubtitlePacket(const AVPacket *packet) const;
    // Threads the video decoder opens with (1, the default: none of its own). Takes effect
    // at the next open.
    void setVideoThreads(int count) { m_videoThreads = count > 1 ? count : 1; }
    int videoThreads() const { return m_videoThreads; }
    // Seconds; 0 before a file is open.
    double duration() const { return m_duration; }

    bool rebaseTimestamps() const { return m_rebaseTimestamps; }
    void setRebaseTimestamps(bool on) { m_rebaseTimestamps = on; }
    // Decode time of the stream's first packet, AV_NOPTS_VALUE until it is known.
    int64_t firstDts(int streamIndex) const;

    // Thread-safe: makes the container's blocking reads return AVERROR_EXIT from now on.
    void requestInterrupt() { m_interruptRequested = true; }
    bool isInterruptRequested() const
    {
        return m_interruptRequested || (m_stopFlag && m_stopFlag->load());
    }
    // Also interrupt when the owner's own stop flag is raised (a worker's stop request), from
    // the open onwards. The flag must outlive the reader's use; null: none.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }

    StreamReader(const StreamReader &) = delete;
    StreamReader &operator=(const StreamReader &) = delete;

private:
    double computeDuration() const;
    // A context for `decoder` (null: none) from the stream's parameters; null when that fails.
    static ffmpeg::CodecContextPtr makeContext(const AVStream *stream, const AVCodec *decoder);
    // The stream's decoder context made from its parameters and opened; null when it fails.
    static ffmpeg::CodecContextPtr openDecoder(const AVStream *stream);
    static int interruptCallback(void *opaque);
    void noteFirstDts(const AVPacket *packet);
    void learnFirstDts();
    bool streamMatches(const AVStream *stream, const AVPacket *packet) const;

    ffmpeg::FormatContextPtr m_formatContext;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    AVStream *m_subtitleStream = nullptr;
    ffmpeg::CodecContextPtr m_videoContext;
    ffmpeg::CodecContextPtr m_audioContext;
    ffmpeg::CodecContextPtr m_subtitleContext;
    double m_duration = 0;
    bool m_rebaseTimestamps = true;
    int m_videoThreads = 1;
    // Per stream index; the dts of the first packet read from it.
    std::vector<int64_t> m_firstDts;
    // Set once a seek has moved the read position, after which a packet is no longer known
    // to be its stream's first.
    bool m_sought = false;
    // Written by any thread, read by FFmpeg's I/O inside the reading thread.
    std::atomic<bool> m_interruptRequested{false};
    const std::atomic<bool> *m_stopFlag = nullptr;
};
