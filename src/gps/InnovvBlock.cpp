// INNOVV (in MP4 freeGPS blocks from 12; the same records as its MPEG-TS PID 0x300): 32-byte
// records "A" + "N|S" + "E|W" + NUL, f32 DDmm latitude and longitude at +4 and +8, f32 knots
// at +12, course at +16, three i32 accelerometer counts at +20 (unscaled). No clock at all:
// the records are placed by the block's place in the recording.
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <cmath>

namespace {

constexpr int kRecord = 32;

bool isRecord(const QByteArray &b, int at)
{
    const char ns = byteField(b, at + 1), ew = byteField(b, at + 2);
    return at + kRecord <= b.size() && b[at] == 'A' && (ns == 'N' || ns == 'S') &&
           (ew == 'E' || ew == 'W') && b[at + 3] == '\0';
}

} // namespace

bool decodeInnovvRecords(const QByteArray &b, int first, QVector<TrackSample> &samples)
{
    if (!isRecord(b, first))
        return false;
    for (int at = first; isRecord(b, at); at += kRecord) {
        TrackSample s;
        const double lat = nmeaDegrees(std::fabs(leFloatField(b, at + 4)));
        const double lon = nmeaDegrees(std::fabs(leFloatField(b, at + 8)));
        const double knots = leFloatField(b, at + 12), course = leFloatField(b, at + 16);
        if (knots >= 0 && knots < 1000)
            s.speedKmh = knots * 1.852;
        if (course >= 0 && course <= 360)
            s.course = course;
        s.valid = std::isfinite(lat) && std::isfinite(lon) && lat <= 90 && lon <= 180;
        if (s.valid) {
            s.latitude = b[at + 1] == 'S' ? -lat : lat;
            s.longitude = b[at + 2] == 'W' ? -lon : lon;
        }
        samples.append(s);
    }
    return true;
}

bool decodeInnovvBlock(const QByteArray &block, QVector<TrackSample> &samples)
{
    return decodeInnovvRecords(block, 12, samples);
}
