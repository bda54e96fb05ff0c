// Rove cameras, two generations.
//
// Rove Stealth 4K: "gpmd" samples of at least 282 bytes holding the XOR-0xAA fix text of the
// Azdome family ("00 00" then the enciphered "XKZD" head, date, N/S and E/W DDmm × 1e4, an
// altitude-like "±dddd" and three digits of km/h), see XorGpsText.h.
//
// Rove R2-4K: "ssmd" samples of 32 bytes: f64 DDmm latitude and longitude (signed: no letters),
// u16 knots at 20 and u8 year − 2000, month, day, hour, minute, second at 22. No fix flag: 0/0
// is a slot without a fix. Time: UTC.
#include "gps/BlockFields.h"
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"
#include "gps/RecordTrack.h"
#include "gps/XorGpsText.h"

#include <cmath>

namespace {

constexpr int kRoveTextMin = 282;
constexpr int kR24kRecord = 32;

bool roveText(const QByteArray &sample, TrackSample &out)
{
    if (sample.size() < kRoveTextMin || !sample.startsWith(QByteArray("\0\0\xf2\xe1\xf0\xee", 6)))
        return false;
    return parseXorGpsText(QByteArray(2, '\0') + xorAA(sample.mid(2)), out);
}

bool r24kRecord(const QByteArray &r, TrackSample &out)
{
    if (r.size() != kR24kRecord)
        return false;
    out = TrackSample();
    out.clockMs = clockFromFields(2000 + quint8(r[22]), quint8(r[23]), quint8(r[24]), quint8(r[25]),
                                  quint8(r[26]), quint8(r[27]));
    if (!out.hasClock())
        return false; // every record carries its date: without one this is another layout
    out.clock = TrackClock::Utc;
    const double lat = nmeaDegrees(leDoubleField(r, 0)), lon = nmeaDegrees(leDoubleField(r, 8));
    out.speedKmh = leField<quint16>(r, 20) * 1.852;
    out.valid = std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
                std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    if (out.valid) {
        out.latitude = lat;
        out.longitude = lon;
    }
    return true;
}

} // namespace

bool recogniseRoveGpmd(ByteSource &source)
{
    return recogniseRecordTrack(source, fourcc("gpmd"), roveText);
}

bool recogniseRoveSsmd(ByteSource &source)
{
    return recogniseRecordTrack(source, fourcc("ssmd"), r24kRecord, 64);
}

bool readRoveGpmd(ByteSource &source, Track &track)
{
    return readRecordTrack(source, track, fourcc("gpmd"), "rove-gpmd", roveText);
}

bool readRoveSsmd(ByteSource &source, Track &track)
{
    return readRecordTrack(source, track, fourcc("ssmd"), "rove-ssmd", r24kRecord, 64);
}
