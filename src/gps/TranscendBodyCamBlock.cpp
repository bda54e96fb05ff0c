// Transcend Drive Body Camera 70: Novatek's layout-A record at 44 (u32 clock, "A|V", "N|S",
// "E|W", NUL, four f32), but the position in decimal degrees and the speed in km/h where
// Novatek writes DDmm and knots. Nothing in the block names the camera; the values tell it:
// a DDmm latitude under 100 and longitude under 180 is within a degree of 0° N 0° E, the open
// sea of the Gulf of Guinea, while decimal degrees are always under 90 and 180. So a fix whose
// both values are that small is this camera's, and every other record stays Novatek's. (A true
// position in that patch of sea would be misread; no car drives there.) Time: UTC.
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <cmath>

bool decodeTranscendBodyCamBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    constexpr int at = 44;
    const char status = byteField(b, at + 24), ns = byteField(b, at + 25),
               ew = byteField(b, at + 26);
    if (status != 'A' || (ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') ||
        b.size() < at + 44 || b[at + 27] != '\0')
        return false;
    const double lat = std::fabs(leFloatField(b, at + 28)),
                 lon = std::fabs(leFloatField(b, at + 32));
    if (!(lat < 90 && lon < 180) || (lat == 0 && lon == 0))
        return false;
    const quint32 h = leField<quint32>(b, at), m = leField<quint32>(b, at + 4),
                  s = leField<quint32>(b, at + 8), y = leField<quint32>(b, at + 12);
    if (h > 23 || m > 59 || s > 59 || y >= 100)
        return false;
    TrackSample sample;
    sample.clockMs = clockFromFields(2000 + int(y), int(leField<quint32>(b, at + 16)),
                                     int(leField<quint32>(b, at + 20)), int(h), int(m), s);
    if (!sample.hasClock())
        return false;
    sample.clock = TrackClock::Utc;
    sample.latitude = ns == 'S' ? -lat : lat;
    sample.longitude = ew == 'W' ? -lon : lon;
    sample.valid = true;
    const double kmh = leFloatField(b, at + 36), course = leFloatField(b, at + 40);
    if (std::isfinite(kmh) && kmh >= 0 && kmh < 1000)
        sample.speedKmh = kmh;
    if (std::isfinite(course) && course >= 0 && course <= 360)
        sample.course = course;
    samples.append(sample);
    return true;
}
