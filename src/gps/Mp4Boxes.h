#pragma once
// ISO-BMFF box headers for the camera track readers: the children of a range of a ByteSource,
// each clamped to its parent, so no size taken from the file reaches past what holds it.

#include "gps/ByteSource.h"

#include <QVector>
#include <QtGlobal>

constexpr quint32 fourcc(const char (&s)[5])
{
    return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) |
           (quint32(quint8(s[2])) << 8) | quint32(quint8(s[3]));
}

struct Mp4Box
{
    quint32 type = 0;
    qint64 offset = 0;      // where the header starts
    qint64 headerSize = 0;  // 8, or 16 with a 64-bit size
    qint64 size = 0;        // the whole box, clamped to the parent's end
    bool truncated = false; // the header claimed more than the parent holds

    qint64 payloadOffset() const { return offset + headerSize; }
    qint64 payloadSize() const { return size - headerSize; }
    qint64 end() const { return offset + size; }
};

// The boxes in [begin, end) of `source`, in file order, at most `maxBoxes` of them. Size 0 runs
// to `end`; size 1 takes the 64-bit size that follows. The walk ends at a header that does not
// fit, a size below the header's own, or after a box that claimed more than the range holds
// (that one is returned, clamped and marked truncated).
QVector<Mp4Box> mp4Children(ByteSource &source, qint64 begin, qint64 end, int maxBoxes = 4096);
inline QVector<Mp4Box> mp4Children(ByteSource &source, const Mp4Box &parent, int maxBoxes = 4096)
{
    return mp4Children(source, parent.payloadOffset(), parent.end(), maxBoxes);
}
// The top-level boxes, walked once per source.
QVector<Mp4Box> mp4TopLevel(ByteSource &source);
inline QVector<Mp4Box> mp4TopLevel(ByteSource &source, int maxBoxes)
{
    return mp4Children(source, 0, source.size(), maxBoxes);
}

// The first child of `type` in [begin, end); false when there is none.
bool mp4FindChild(ByteSource &source, qint64 begin, qint64 end, quint32 type, Mp4Box &found);
// Follows a path of types from the top level, e.g. {moov, udta}; false when a step is missing.
bool mp4FindPath(ByteSource &source, const QVector<quint32> &path, Mp4Box &found);

// The payload of a box, at most `limit` bytes of it.
QByteArray mp4Payload(ByteSource &source, const Mp4Box &box, qint64 limit);
