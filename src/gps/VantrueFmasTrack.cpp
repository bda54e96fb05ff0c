// Vantrue N2S: "gpmd" samples starting "FMAS\0\0\0\0" with "SAMM" at 80, at least 160 bytes:
// u16 LE year, u8 month, day, hour, minute, second at 96; three f32 accelerometer values at
// 108; the status letter at 120, then the E/W and N/S letters; the longitude as u8 degrees,
// u8 minutes, a zero byte and u16 hundredths of seconds at 123, the latitude as u8 degrees,
// u8 minutes and u16 hundredths of seconds at 128; u16 mph at 132 and u16 course at 134.
// The clock carries no zone mark: read as the camera's wall clock.
#include "gps/BlockFields.h"
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"
#include "gps/RecordTrack.h"

#include <cmath>

namespace {

constexpr int kFmasMin = 160;

// Degrees, minutes and hundredths of seconds; NaN when a part is out of range.
double dms(int degrees, int minutes, int centiseconds)
{
    if (minutes > 59 || centiseconds > 5999)
        return TrackSample::kUnknown;
    return degrees + (minutes + centiseconds / 6000.0) / 60;
}

bool fmas(const QByteArray &r, TrackSample &out)
{
    if (r.size() < kFmasMin || !r.startsWith(QByteArray("FMAS\0\0\0\0", 8)) ||
        r.mid(80, 4) != "SAMM")
        return false;
    out = TrackSample();
    out.clockMs = clockFromFields(leField<quint16>(r, 96), quint8(r[98]), quint8(r[99]),
                                  quint8(r[100]), quint8(r[101]), quint8(r[102]));
    out.clock = out.hasClock() ? TrackClock::Local : TrackClock::None;
    const char status = r[120], ew = r[121], ns = r[122];
    const double lon = dms(quint8(r[123]), quint8(r[124]), leField<quint16>(r, 126));
    const double lat = dms(quint8(r[128]), quint8(r[129]), leField<quint16>(r, 130));
    const double ax = leFloatField(r, 108), ay = leFloatField(r, 112), az = leFloatField(r, 116);
    if (std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az) && (ax || ay || az)) {
        out.hasAccel = true;
        out.accelX = ax;
        out.accelY = ay;
        out.accelZ = az;
    }
    out.valid = status == 'A' && (ns == 'N' || ns == 'S') && (ew == 'E' || ew == 'W') &&
                std::isfinite(lat) && std::isfinite(lon) && lat <= 90 && lon <= 180 &&
                !(lat == 0 && lon == 0);
    if (out.valid) {
        out.latitude = ns == 'S' ? -lat : lat;
        out.longitude = ew == 'W' ? -lon : lon;
        out.speedKmh = leField<quint16>(r, 132) * 1.609344;
        const int course = leField<quint16>(r, 134);
        if (course <= 360)
            out.course = course;
    }
    return true;
}

} // namespace

bool recogniseVantrueFmas(ByteSource &source)
{
    return recogniseRecordTrack(source, fourcc("gpmd"), fmas, 512);
}

bool readVantrueFmas(ByteSource &source, Track &track)
{
    return readRecordTrack(source, track, fourcc("gpmd"), "vantrue-fmas", fmas, 512);
}
