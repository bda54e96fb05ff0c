// Unattributed freeGPS writers of 2013–2017, two layouts.
//
// Doubles (header text "20130815.01" at 12): u32 hour, minute, second at 44; "A|V\0" at 56;
// f64 DDmm latitude at 60 with "N|S\0" at 68; f64 DDmm longitude at 76 with "E|W\0" at 84;
// f64 knots at 92 and course at 100; u32 year − 2000, month, day at 108; three i32
// accelerometer counts (/1000 g) at 120.
//
// IQS ("IQS" at 12): Novatek's record at 44 with the position as i32 decimal degrees × 1e7
// (absolute, the letters give the sign), i32 speed in m/s × 100 at 80, f32 altitude in mm at
// 84, no course. Read as Novatek floats these integers are tiny numbers near 0/0. Time: UTC.
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <cmath>

namespace {

bool letter(const QByteArray &b, int at, char a, char c)
{
    const char l = byteField(b, at);
    return (l == a || l == c) && byteField(b, at + 1) == '\0';
}

qint64 clockAt(const QByteArray &b, int time, int date)
{
    return clockFromFields(2000 + int(leField<quint32>(b, date) % 100),
                           int(leField<quint32>(b, date + 4)), int(leField<quint32>(b, date + 8)),
                           int(leField<quint32>(b, time)), int(leField<quint32>(b, time + 4)),
                           int(leField<quint32>(b, time + 8)));
}

void place(TrackSample &s, bool fix, double lat, double lon, char ns, char ew)
{
    s.valid = fix && std::isfinite(lat) && std::isfinite(lon) && lat <= 90 && lon <= 180;
    if (s.valid) {
        s.latitude = ns == 'S' ? -lat : lat;
        s.longitude = ew == 'W' ? -lon : lon;
    }
}

} // namespace

bool decodeFreeGpsDoublesBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    if (!letter(b, 56, 'A', 'V') || !letter(b, 68, 'N', 'S') || !letter(b, 84, 'E', 'W') ||
        b.size() < 132 || leField<quint32>(b, 108) >= 100)
        return false;
    TrackSample s;
    s.clockMs = clockAt(b, 44, 108);
    if (!s.hasClock())
        return false;
    s.clock = TrackClock::Utc;
    const double knots = leDoubleField(b, 92), course = leDoubleField(b, 100);
    if (knots >= 0 && knots < 1000)
        s.speedKmh = knots * 1.852;
    if (course >= 0 && course <= 360)
        s.course = course;
    const qint32 x = leField<qint32>(b, 120), y = leField<qint32>(b, 124),
                 z = leField<qint32>(b, 128);
    if (x || y || z) {
        s.hasAccel = true;
        s.accelX = x / 1000.0;
        s.accelY = y / 1000.0;
        s.accelZ = z / 1000.0;
    }
    place(s, b[56] == 'A', nmeaDegrees(std::fabs(leDoubleField(b, 60))),
          nmeaDegrees(std::fabs(leDoubleField(b, 76))), b[68], b[84]);
    samples.append(s);
    return true;
}

bool decodeIqsBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    const char status = byteField(b, 68), ns = byteField(b, 69), ew = byteField(b, 70);
    if (b.mid(12, 3) != "IQS" || (status != 'A' && status != 'V') || (ns != 'N' && ns != 'S') ||
        (ew != 'E' && ew != 'W') || b.size() < 88)
        return false;
    TrackSample s;
    s.clockMs = clockAt(b, 44, 56);
    if (!s.hasClock())
        return false;
    s.clock = TrackClock::Utc;
    const qint32 speed = leField<qint32>(b, 80);
    if (speed >= 0)
        s.speedKmh = speed / 100.0 * 3.6;
    const double alt = leFloatField(b, 84) / 1000;
    if (alt >= -1000 && alt <= 20000)
        s.altitude = alt;
    place(s, status == 'A', std::abs(leField<qint32>(b, 72)) / 1e7,
          std::abs(leField<qint32>(b, 76)) / 1e7, ns, ew);
    samples.append(s);
    return true;
}
