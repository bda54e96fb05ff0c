#pragma once

#include "media/Decoder.h"

#include <QString>

#include <opencv2/core.hpp>

// The pictures of a recording as their brightness plane alone, in display order with their
// times: what following and finding regions look at (colour only costs there). The pictures
// come from the one decode path, Decoder, without the sound.
class LumaReader
{
public:
    // False with `error` set when the recording cannot be opened or has no decodable video.
    bool open(const QString &path, QString *error);
    // The next pictures are those from `seconds` on (the seek lands on the keyframe before and
    // the pictures before the target are decoded and passed over).
    bool seek(double seconds);
    // The next picture: its time in seconds from the start and its brightness plane (a copy the
    // caller keeps). False at the end or on a read error.
    bool next(double *seconds, cv::Mat *luma);

    int width() const { return m_width; }
    int height() const { return m_height; }
    // Seconds between pictures, from the stream's rate (1/30 when it states none).
    double interval() const { return m_interval; }
    // The recording's length in seconds, as its index gives it.
    double duration() const { return m_decoder.duration(); }

private:
    Decoder m_decoder;
    int m_width = 0;
    int m_height = 0;
    double m_interval = 1.0 / 30;
    double m_from = 0;
    bool m_opened = false;
};
