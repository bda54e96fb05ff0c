/*
 * Turns a recording's packets into timed frames with a pull loop: next() first asks the decoders
 * for a finished frame, and reads and sends another packet only when neither has one. The pending
 * flags, shared by next(), receive() and seek(), tell which decoder is worth asking. A failed read
 * starts a drain, and its code is kept and returned once both decoders have run empty. Until
 * open() has made the packet, next() returns -1.
 */
#include "media/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

int Decoder::open(const char *path, const Options &options)
{
    _reader.setVideoThreads(options.videoThreads);
    _reader.setStopFlag(options.stopFlag);
    const int r = _reader.open(path, nullptr);
    if (r < 0)
        return r;
    _reader.setRebaseTimestamps(false);
    _sound = options.sound;
    const int64_t start = _reader.formatContext()->start_time;
    // The container's start time is in AV_TIME_BASE units, so 1400000 gives an origin of 1.4
    // seconds; an unknown, zero or negative start leaves times unshifted.
    _origin = start != AV_NOPTS_VALUE && start > 0 ? start / double(AV_TIME_BASE) : 0;
    _packet = ffmpeg::makePacket();
    if (!_packet) {
        _reader.close();
        return AVERROR(ENOMEM);
    }
    return r;
}

bool Decoder::hasPictures() const
{
    return _reader.videoStream() && _reader.videoCodecContext() &&
           avcodec_is_open(_reader.videoCodecContext());
}

double Decoder::timeOf(const AVFrame *frame, const AVStream *stream) const
{
    const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    // With a time base of 1/90000 and an origin of 1.4, a pts of 216000 is 2.4 - 1.4 = 1 second.
    return pts == AV_NOPTS_VALUE ? -1 : pts * av_q2d(stream->time_base) - _origin;
}

bool Decoder::receive(Frame::Kind kind, Frame &out)
{
    bool &pending = kind == Frame::Picture ? _videoPending : _soundPending;
    if (!pending)
        return false;
    AVCodecContext *context =
        kind == Frame::Picture ? _reader.videoCodecContext() : _reader.audioCodecContext();
    // Handing out a frame empties _spare, so a new one is allocated only after a success.
    if (!_spare)
        _spare = ffmpeg::makeFrame();
    if (!_spare || avcodec_receive_frame(context, _spare.get()) < 0) {
        // Wants more input, or drained.
        pending = false;
        return false;
    }
    out.kind = kind;
    out.time = timeOf(_spare.get(),
                      kind == Frame::Picture ? _reader.videoStream() : _reader.audioStream());
    out.frame = std::move(_spare);
    return true;
}

int Decoder::next(Frame &out)
{
    if (!_packet)
        return -1;
    for (;;) {
        // Every frame a packet completes comes out before the next packet is sent: one left in
        // the decoder would make the next send fail.
        if (receive(Frame::Picture, out) || receive(Frame::Sound, out))
            return 0;
        if (_draining)
            return _readResult;
        // Looked at between packets too: a local file's reads may never ask the interrupt.
        const int r =
            _reader.isInterruptRequested() ? AVERROR_EXIT : _reader.readPacket(_packet.get());
        if (r < 0) {
            _readResult = r;
            // Set before looping, so no further read happens; the null packets below make the
            // decoders release the frames they still hold back.
            _draining = true;
            if (hasPictures())
                _videoPending = avcodec_send_packet(_reader.videoCodecContext(), nullptr) >= 0;
            if (hasSound())
                _soundPending = avcodec_send_packet(_reader.audioCodecContext(), nullptr) >= 0;
            continue;
        }
        ffmpeg::PacketUnref release(_packet.get());
        if (hasPictures() && _reader.isVideoPacket(_packet.get())) {
            const int sent = avcodec_send_packet(_reader.videoCodecContext(), _packet.get());
            // A packet the decoder rejects leaves the flag false, so the loop simply reads the
            // next one.
            _videoPending = sent >= 0 || sent == AVERROR_EOF;
        } else if (hasSound() && _reader.isAudioPacket(_packet.get())) {
            const int sent = avcodec_send_packet(_reader.audioCodecContext(), _packet.get());
            _soundPending = sent >= 0 || sent == AVERROR_EOF;
        }
    }
}

int Decoder::seek(double seconds, int flags)
{
    const int r = _reader.seek(seconds, flags);
    if (r >= 0) {
        // The reader flushed the decoders, which also ends their draining.
        _draining = false;
        _readResult = 0;
        _videoPending = _soundPending = false;
    }
    return r;
}
