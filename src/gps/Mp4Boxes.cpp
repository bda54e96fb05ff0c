/*
 * Walks box headers over a byte range; lookup by type, lookup by path and the top-level list all
 * rest on that walk. Each path step narrows the range to the payload of the box just found. The
 * top-level list is kept in the source's memo, so later calls skip the walk.
 */
#include "gps/Mp4Boxes.h"

#include <QtEndian>

QVector<Mp4Box> mp4Children(ByteSource &source, qint64 begin, qint64 end, int maxBoxes)
{
    QVector<Mp4Box> boxes;
    end = qMin(end, source.size());
    qint64 at = qMax<qint64>(begin, 0);
    while (at + 8 <= end && boxes.size() < maxBoxes) {
        // Sixteen bytes cover the 64-bit size too; near the end of the source, eight are enough
        // for a plain header.
        const QByteArray header = source.read(at, 16);
        if (header.size() < 8)
            break;
        const auto *p = reinterpret_cast<const uchar *>(header.constData());
        Mp4Box box;
        box.offset = at;
        box.type = qFromBigEndian<quint32>(p + 4);
        box.headerSize = 8;
        quint64 size = qFromBigEndian<quint32>(p);
        if (size == 1) {
            if (header.size() < 16)
                break;
            size = qFromBigEndian<quint64>(p + 8);
            box.headerSize = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        // Sizes below the header are refused, so each pass moves forward by at least eight bytes.
        if (size < quint64(box.headerSize))
            break;
        // With 50 bytes left, a claimed 80 is stored as 50 and marked truncated. Comparing
        // unsigned keeps a huge 64-bit size from turning negative.
        const quint64 room = quint64(end - at);
        box.truncated = size > room;
        box.size = qint64(qMin(size, room));
        boxes.append(box);
        if (box.truncated)
            break;
        at += box.size;
    }
    return boxes;
}

bool mp4FindChild(ByteSource &source, qint64 begin, qint64 end, quint32 type, Mp4Box &found)
{
    for (const Mp4Box &box : mp4Children(source, begin, end)) {
        if (box.type == type) {
            found = box;
            return true;
        }
    }
    return false;
}

// After a failed step, found may still hold the last box matched on the way.
bool mp4FindPath(ByteSource &source, const QVector<quint32> &path, Mp4Box &found)
{
    qint64 begin = 0;
    qint64 end = source.size();
    for (quint32 type : path) {
        if (!mp4FindChild(source, begin, end, type, found))
            return false;
        begin = found.payloadOffset();
        end = found.end();
    }
    return !path.isEmpty();
}

QByteArray mp4Payload(ByteSource &source, const Mp4Box &box, qint64 limit)
{
    return source.read(box.payloadOffset(), qMin(box.payloadSize(), limit));
}

namespace {

struct TopLevelMemo : ByteSourceMemo
{
    QVector<Mp4Box> boxes;
};

} // namespace

QVector<Mp4Box> mp4TopLevel(ByteSource &source)
{
    if (auto *memo = static_cast<TopLevelMemo *>(source.memo(kMemoTopLevelBoxes)))
        return memo->boxes;
    auto memo = std::make_unique<TopLevelMemo>();
    memo->boxes = mp4Children(source, 0, source.size());
    // Copied before the move, which leaves memo null.
    QVector<Mp4Box> boxes = memo->boxes;
    source.setMemo(kMemoTopLevelBoxes, std::move(memo));
    return boxes;
}
