// Akaso, plaintext: u32 hour, minute, second at 44; status "A\0\0\0" at 56; f32 DDmm latitude
// at 60 with "N|S\0\0\0" at 64; f32 DDmm longitude at 68 with "E|W\0\0\0" at 72; f32 speed
// already in km/h at 76; f32 course at 80, written half a turn off (the peer reader adds 180°
// too); u32 year (absolute, or two digits in an older firmware), month, day at 84. Time: UTC.
//
// Akaso V1 and Redtiger F7N write a Novatek-like record (u32 clock from 44, "A|V", "N|S",
// "E|W" at 68) whose position is enciphered as two doubles at 76 and 84 that nobody has
// deciphered: their blocks are recognised by the five NUL bytes after the letters and kept
// as slots with their clock, never as fixes (read as Novatek floats they give 0/0 "fixes").
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <cmath>

namespace {

bool letterWord(const QByteArray &b, int at, char a, char c)
{
    const char l = byteField(b, at);
    return (l == a || l == c) && byteField(b, at + 1) == '\0' && byteField(b, at + 2) == '\0' &&
           byteField(b, at + 3) == '\0';
}

qint64 clockAt(const QByteArray &b, int time, int date, bool twoDigitYear)
{
    int year = int(leField<quint32>(b, date));
    if (twoDigitYear && year < 100)
        year += 2000;
    return clockFromFields(year, int(leField<quint32>(b, date + 4)),
                           int(leField<quint32>(b, date + 8)), int(leField<quint32>(b, time)),
                           int(leField<quint32>(b, time + 4)), int(leField<quint32>(b, time + 8)));
}

} // namespace

bool decodeAkasoBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    if (!letterWord(b, 56, 'A', 'V') || !letterWord(b, 64, 'N', 'S') ||
        !letterWord(b, 72, 'E', 'W'))
        return false;
    TrackSample s;
    s.clockMs = clockAt(b, 44, 84, true);
    if (!s.hasClock())
        return false; // the letters by chance
    s.clock = TrackClock::Utc;
    const double lat = nmeaDegrees(std::fabs(leFloatField(b, 60)));
    const double lon = nmeaDegrees(std::fabs(leFloatField(b, 68)));
    const double kmh = leFloatField(b, 76), course = leFloatField(b, 80);
    if (std::isfinite(kmh) && kmh >= 0)
        s.speedKmh = kmh;
    if (course >= 0 && course <= 360)
        s.course = std::fmod(course + 180, 360);
    s.valid = b[56] == 'A' && std::isfinite(lat) && std::isfinite(lon) && lat <= 90 && lon <= 180;
    if (s.valid) {
        s.latitude = b[64] == 'S' ? -lat : lat;
        s.longitude = b[72] == 'W' ? -lon : lon;
    }
    samples.append(s);
    return true;
}

bool decodeAkasoEncryptedBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    // A Novatek record at 44 has its letters there too, but its latitude would be exactly 0.0.
    const char status = byteField(b, 68), ns = byteField(b, 69), ew = byteField(b, 70);
    if ((status != 'A' && status != 'V') || (ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') ||
        b.mid(71, 5) != QByteArray(5, '\0'))
        return false;
    const quint32 month = leField<quint32>(b, 60), day = leField<quint32>(b, 64);
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    TrackSample slot;
    slot.clockMs = clockAt(b, 44, 56, true);
    slot.clock = slot.hasClock() ? TrackClock::Utc : TrackClock::None;
    samples.append(slot);
    return true;
}
