// Auto-Vox: RIFF-style chunks after the last box of the MP4 ("gpsa", "gps0", "gsen", "gsea":
// four characters, u32 LE length, the data), up to the file's end or a chunk named with NULs.
// "gps0" holds 40-byte little-endian records: "AITG", f64 DDmm latitude and longitude
// (unsigned), four unknown bytes, u16 knots at 0x18, u8 year − 1900, month, day, hour,
// minute, second at 0x1a, u8 course / 2 at 0x20, u8 2 = south at 0x21, 2 = west at 0x22,
// u32 milliseconds since the start of the recording at 0x24. Time: UTC.
#include "gps/BlockFields.h"
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"

#include <cmath>

namespace {

constexpr qint64 kMaxChunk = 0x2000000; // the largest chunk the form is seen to allow
constexpr int kMaxChunks = 4096;
constexpr int kRecord = 0x28;

bool isChunkName(const QByteArray &h)
{
    const QByteArray name = h.left(4);
    return h.size() == 8 && (name == "gpsa" || name == "gps0" || name == "gsen" || name == "gsea");
}

bool record(const QByteArray &b, int at, TrackSample &s)
{
    if (b.mid(at, 4) != "AITG" || at + kRecord > b.size())
        return false;
    s = TrackSample();
    s.clockMs =
        clockFromFields(1900 + quint8(b[at + 0x1a]), quint8(b[at + 0x1b]), quint8(b[at + 0x1c]),
                        quint8(b[at + 0x1d]), quint8(b[at + 0x1e]), quint8(b[at + 0x1f]));
    s.clock = s.hasClock() ? TrackClock::Utc : TrackClock::None;
    double lat = nmeaDegrees(std::fabs(leDoubleField(b, at + 4)));
    double lon = nmeaDegrees(std::fabs(leDoubleField(b, at + 12)));
    if (quint8(b[at + 0x21]) == 2)
        lat = -lat;
    if (quint8(b[at + 0x22]) == 2)
        lon = -lon;
    s.speedKmh = leField<quint16>(b, at + 0x18) * 1.852;
    s.course = quint8(b[at + 0x20]) * 2.0;
    if (s.course > 360)
        s.course = TrackSample::kUnknown;
    s.time = leField<quint32>(b, at + 0x24) / 1000.0;
    s.valid = std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
              std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    if (s.valid) {
        s.latitude = lat;
        s.longitude = lon;
    }
    return true;
}

// The box walk takes the first chunk for a box whose size is its name: that box is where the
// trailer starts; -1 when there is none.
qint64 trailerStart(ByteSource &source)
{
    for (const Mp4Box &box : mp4TopLevel(source))
        if (isChunkName(source.read(box.offset, 8)))
            return box.offset;
    return -1;
}

} // namespace

bool recogniseAutoVoxTrailer(ByteSource &source)
{
    return trailerStart(source) >= 0;
}

bool readAutoVoxTrailer(ByteSource &source, Track &track)
{
    track = Track();
    qint64 at = trailerStart(source);
    if (at < 0)
        return false;
    for (int n = 0; n < kMaxChunks; ++n) {
        const QByteArray h = source.read(at, 8);
        if (h.size() != 8 || h.left(4) == QByteArray(4, '\0'))
            break;
        const qint64 length = leField<quint32>(h, 4);
        if (length > kMaxChunk || at + 8 + length > source.size())
            break;
        if (h.left(4) == "gps0") {
            const QByteArray data = source.read(at + 8, length);
            TrackSample s;
            for (int r = 0; record(data, r, s); r += kRecord)
                track.samples.append(s);
        }
        at += 8 + length;
    }
    if (track.samples.isEmpty())
        return false;
    track.form = QStringLiteral("autovox-trailer");
    return true;
}
