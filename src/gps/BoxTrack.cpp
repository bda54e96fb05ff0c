#include "gps/TrackLoader.h"

#include "config/DebugLog.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

constexpr int kRecordSize = 32;
// Records are decoded in chunks, so even a box as large as the file needs no more memory.
constexpr qint64 kChunkSize = kRecordSize * 2048;
// A day of recording at 10 Hz is under a million records: reading stops there, so a size field
// of 0xFFFFFFFF in a large file cannot turn the rest of it into a track.
constexpr int kMaxRecords = 1000000;

bool inRange(double v, double limit)
{
    // Written so that a stored NaN is out of range too.
    return v >= -limit && v <= limit;
}

VcLocation decodeRecord(const uchar *p)
{
    const double rawLatitude = qFromLittleEndian<double>(p);
    const double rawLongitude = qFromLittleEndian<double>(p + 8);

    VcLocation l;
    l.latitude = VcLocation::minutesToDegrees(rawLatitude);
    l.longitude = VcLocation::minutesToDegrees(rawLongitude);
    l.speed = qFromLittleEndian<quint16>(p + 20);
    l.date1 = p[22];
    l.date2 = p[23];
    l.date3 = p[24];
    l.hour = p[25];
    l.minute = p[26];
    l.second = p[27];
    l.valid = inRange(l.latitude, 90) && inRange(l.longitude, 180);
    return l;
}

// The payload has just been reached; `length` is bounded by what the file holds.
void readRecords(QFile &file, qint64 length, QVector<VcLocation> &track)
{
    track.clear();
    QByteArray pending;
    length = qMin<qint64>(length, qint64(kMaxRecords) * kRecordSize);
    while (length > 0) {
        const QByteArray chunk = file.read(qMin(length, kChunkSize));
        if (chunk.isEmpty())
            break;
        length -= chunk.size();
        pending += chunk;
        const int whole = pending.size() / kRecordSize * kRecordSize;
        const uchar *p = reinterpret_cast<const uchar *>(pending.constData());
        for (int at = 0; at < whole; at += kRecordSize)
            track.append(decodeRecord(p + at));
        pending.remove(0, whole);
    }
    // A final part shorter than a record is ignored.
}

} // namespace

bool readBoxTrack(const QString &path, QVector<VcLocation> &track)
{
    track.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    const qint64 fileSize = file.size();
    qint64 position = 0;
    for (;;) {
        uchar header[8];
        if (file.read(reinterpret_cast<char *>(header), 8) != 8)
            break;
        // Sizes 0 (to the end of the file) and 1 (a 64-bit size follows) are not supported
        // and end the walk, as does any size too small for its own header. An empty box of
        // 8 bytes is stepped over: FFmpeg's MP4 muxer writes one ("free") after "ftyp". So
        // every step moves forward by at least 8 bytes.
        const quint32 size = qFromBigEndian<quint32>(header);
        if (size < 8)
            break;

        char type[5] = {};
        for (int i = 0; i < 4; ++i)
            type[i] = header[4 + i] >= 0x20 && header[4 + i] < 0x7f ? char(header[4 + i]) : '?';
        qCDebug(lcDashcam, "data = %s", type);

        if (std::memcmp(header + 4, "gps0", 4) == 0) {
            // A size field may claim more than the file holds: read only what is there.
            const qint64 available = qMax<qint64>(0, fileSize - (position + 8));
            readRecords(file, qMin<qint64>(size - 8, available), track);
            break; // later "gps0" boxes are never read
        }

        position += size;
        // Nothing starts at or past the end; this also stops a walk over a device that
        // reports no size and never runs dry.
        const bool positioned = position < fileSize && file.seek(position);
        qCDebug(lcDashcam, "seek %lld = %s", static_cast<long long>(position),
                positioned ? "true" : "false");
        // Reading on from wherever a failed seek left the file could land inside a box.
        if (!positioned)
            break;
    }
    file.close();
    return !track.isEmpty();
}
