#pragma once
// The pictures between an in mark and the next keyframe made anew with the stream's own codec
// and parameters, so that a copy can start exactly at the mark: the new pictures carry their
// parameter sets in themselves, framed as the copied stream's, and hand over to it at the
// keyframe.

#include "export/NalUnits.h"
#include "media/FFmpegPtr.h"

#include <QString>

#include <vector>

class HeadEncoder
{
public:
    // Whether `in`'s pictures can be made anew to join a copy of it; else why not.
    static bool canMatch(const AVCodecParameters *p, QString *why);

    // `p` as the check found the stream (its picture format known).
    bool open(const AVCodecParameters *p, AVRational timeBase, AVRational frameRate,
              QString *error);
    // A packet from the keyframe at or before the mark up to (not including) the next one;
    // pictures shown before `fromPts` (the stream's time base) are decoded only.
    bool addPacket(const AVPacket *packet, int64_t fromPts, QString *error);
    // Ends the head: what the decoder and encoder hold comes out.
    bool finish(QString *error);
    // The new pictures in decode order, times in the stream's time base.
    std::vector<ffmpeg::PacketPtr> &packets() { return m_packets; }

private:
    bool encode(const AVFrame *frame, QString *error);

    ffmpeg::CodecContextPtr m_decoder;
    ffmpeg::CodecContextPtr m_encoder;
    ffmpeg::FramePtr m_frame;
    NalFraming m_framing;
    int64_t m_fromPts = 0;
    std::vector<ffmpeg::PacketPtr> m_packets;
    std::vector<int64_t> m_times; // the encoded pictures' times, in order
};
