#pragma once
// The range's fixes as NMEA sentences in a 3GPP timed-text track, one cue a fix lasting until
// the next, written through FFmpeg's muxer.

#include "export/RangeMuxer.h"
#include "media/FFmpegPtr.h"

#include <QString>

class NmeaTextTrack
{
public:
    // Adds the text stream to `out`, before its header is written.
    bool open(AVFormatContext *out, QString *error);
    // The fixes of one clip's part, now that its place in the output is known; `clipTrack`
    // holds sample times in the clip, `clipTo` is where the part ends in the clip.
    bool writeSpan(const Track &clipTrack, const SpanTiming &timing, double clipTo, QString *error);

private:
    AVFormatContext *m_out = nullptr;
    AVStream *m_stream = nullptr;
    double m_lastEnd = 0; // cues never overlap: a text track shows one at a time
};
