#pragma once
// H.264 and HEVC units as MP4 stores them (each behind a big-endian length) or as a raw
// stream does (behind start codes), and the parameter sets a sample description holds. Used
// where pictures from another encoder, or from a clip with other parameter sets, join a
// copied stream: the sets they need travel in the pictures themselves.

#include <QByteArray>
#include <QVector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct NalFraming
{
    bool annexB = false; // start codes; else lengths of `lengthSize` bytes
    int lengthSize = 4;
};

// The framing and parameter sets of an avcC / hvcC record (or of raw extradata with start
// codes). False when `extradata` is neither, or is cut short.
bool parameterSets(AVCodecID codec, const QByteArray &extradata, NalFraming &framing,
                   QVector<QByteArray> &sets);

// The units of a raw stream chunk (start codes), without their start codes.
QVector<QByteArray> annexBUnits(const QByteArray &data);

// `units` joined in `framing`.
QByteArray frameUnits(const QVector<QByteArray> &units, const NalFraming &framing);
