// Vantrue S1 ("horsontech" at 44): status and hemisphere letters at 60..62, then u32 year
// (two digits or absolute), month, day, hour, minute, second from 64, f32 longitude (before
// the latitude) at 88 and latitude at 92, both DDmm, f32 knots at 96, course at 100, altitude
// at 104, three i32 accelerometer counts (/1000 g) at 108. Time: UTC.
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <cmath>

bool decodeHorsontechBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    if (b.mid(44, 11) != QByteArray("horsontech\0", 11))
        return false;
    const char status = byteField(b, 60), ns = byteField(b, 61), ew = byteField(b, 62);
    if ((status != 'A' && status != 'V') || byteField(b, 63) != '\0')
        return true; // the camera's block, no record in it
    int year = int(leField<quint32>(b, 64));
    if (year < 2000)
        year += 2000;
    TrackSample s;
    s.clockMs = clockFromFields(year, int(leField<quint32>(b, 68)), int(leField<quint32>(b, 72)),
                                int(leField<quint32>(b, 76)), int(leField<quint32>(b, 80)),
                                int(leField<quint32>(b, 84)));
    if (!s.hasClock()) {
        samples.append(TrackSample());
        return true;
    }
    s.clock = TrackClock::Utc;
    const double lat = nmeaDegrees(std::fabs(leFloatField(b, 92)));
    const double lon = nmeaDegrees(std::fabs(leFloatField(b, 88)));
    const double knots = leFloatField(b, 96), course = leFloatField(b, 100),
                 alt = leFloatField(b, 104);
    if (std::isfinite(knots) && knots >= 0)
        s.speedKmh = knots * 1.852;
    if (course >= 0 && course <= 360)
        s.course = course;
    if (alt >= -1000 && alt <= 20000)
        s.altitude = alt;
    const qint32 x = leField<qint32>(b, 108), y = leField<qint32>(b, 112),
                 z = leField<qint32>(b, 116);
    if (x || y || z) {
        s.hasAccel = true;
        s.accelX = x / 1000.0;
        s.accelY = y / 1000.0;
        s.accelZ = z / 1000.0;
    }
    s.valid = status == 'A' && (ns == 'N' || ns == 'S') && (ew == 'E' || ew == 'W') &&
              std::isfinite(lat) && std::isfinite(lon) && lat <= 90 && lon <= 180;
    if (s.valid) {
        s.latitude = ns == 'S' ? -lat : lat;
        s.longitude = ew == 'W' ? -lon : lon;
    }
    samples.append(s);
    return true;
}
