// Garmin DriveAssist 51: a "uuid" box (at the top level or in the moov) whose payload starts
// with the UUID 9b630f8d-6374-40ec-8204-bc5ff5091728, then 20-byte big-endian records from
// payload offset 33: u32 seconds since 1904 (UTC), u16 mph, six unknown bytes, i32 latitude
// and longitude in semicircles (2^31 = 180°). No fix flag: 0/0 is a slot without a fix.
#include "gps/BlockFields.h"
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"

#include <cmath>

namespace {

const QByteArray kUuid("\x9b\x63\x0f\x8d\x63\x74\x40\xec\x82\x04\xbc\x5f\xf5\x09\x17\x28", 16);
constexpr int kFirst = 33;
constexpr int kRecord = 20;
constexpr qint64 kMaxPayload = 64 << 20; // 3 million records: days of recording
constexpr qint64 k1904To1970 = 2082844800LL;

bool garminBox(ByteSource &source, const Mp4Box &box, Mp4Box &found)
{
    if (box.type != fourcc("uuid") || source.read(box.payloadOffset(), 16) != kUuid)
        return false;
    found = box;
    return true;
}

// The box, at the top level or in the moov.
bool findGarminBox(ByteSource &source, Mp4Box &found)
{
    for (const Mp4Box &box : mp4TopLevel(source)) {
        if (garminBox(source, box, found))
            return true;
        if (box.type == fourcc("moov"))
            for (const Mp4Box &child : mp4Children(source, box))
                if (garminBox(source, child, found))
                    return true;
    }
    return false;
}

} // namespace

bool recogniseGarminUuid(ByteSource &source)
{
    Mp4Box box;
    return findGarminBox(source, box);
}

bool readGarminUuid(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box box;
    if (!findGarminBox(source, box))
        return false;
    const QByteArray payload = mp4Payload(source, box, kMaxPayload);
    for (int at = kFirst; at + kRecord <= payload.size(); at += kRecord) {
        TrackSample s;
        const qint64 seconds = qint64(beField<quint32>(payload, at)) - k1904To1970;
        if (seconds > 0) {
            s.clockMs = seconds * 1000;
            s.clock = TrackClock::Utc;
        }
        const double scale = 180.0 / 2147483648.0;
        const double lat = beField<qint32>(payload, at + 12) * scale;
        const double lon = beField<qint32>(payload, at + 16) * scale;
        s.speedKmh = beField<quint16>(payload, at + 4) * 1.609344;
        s.valid = std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
        if (s.valid) {
            s.latitude = lat;
            s.longitude = lon;
        }
        track.samples.append(s);
    }
    track.form = QStringLiteral("garmin-uuid");
    return !track.samples.isEmpty();
}
