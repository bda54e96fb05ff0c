/*
 * Reads one fixed-layout fix record into a TrackSample. The bytes go through xorAA first, then
 * parseXorGpsText takes each field from a fixed offset. digits checks bounds and characters before
 * number converts, so short records lose optional fields instead of being read past their end.
 */
#include "gps/XorGpsText.h"

#include "gps/NmeaText.h"

#include <cmath>

namespace {

bool digits(const QByteArray &t, int at, int count)
{
    if (at < 0 || at + count > t.size())
        return false;
    for (int i = 0; i < count; ++i)
        if (t[at + i] < '0' || t[at + i] > '9')
            return false;
    return true;
}

// Needs digits to have passed for the same range; the longest field, nine digits, still fits an
// int.
int number(const QByteArray &t, int at, int count)
{
    return t.mid(at, count).toInt();
}

// "±ddd±ddd±ddd" at `at`, in g / 100.
bool accelAt(const QByteArray &t, int at, TrackSample &sample)
{
    // Collected first, so a malformed third axis leaves the sample untouched. "-098" gives -0.98.
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const int p = at + 4 * i;
        if (p >= t.size() || (t[p] != '+' && t[p] != '-') || !digits(t, p + 1, 3))
            return false;
        v[i] = number(t, p + 1, 3) / 100.0 * (t[p] == '-' ? -1 : 1);
    }
    sample.hasAccel = true;
    sample.accelX = v[0];
    sample.accelY = v[1];
    sample.accelZ = v[2];
    return true;
}

} // namespace

// XOR is its own inverse, so the same call encodes and decodes; the argument keeps its bytes.
QByteArray xorAA(const QByteArray &bytes)
{
    QByteArray out = bytes;
    for (char &c : out)
        c = char(c ^ 0xaa);
    return out;
}

bool parseXorGpsText(const QByteArray &p, TrackSample &sample)
{
    if (p.size() < 22 || p.mid(2, 6) != QByteArray("XKZD\xfe\xfe") || !digits(p, 8, 14))
        return false;
    const qint64 ms = clockFromFields(number(p, 8, 4), number(p, 12, 2), number(p, 14, 2),
                                      number(p, 16, 2), number(p, 18, 2), number(p, 20, 2));
    if (ms == TrackSample::kNoClock)
        return false;
    // Reset only once head and date have passed: on false the caller's sample is unchanged.
    sample = TrackSample();
    sample.clockMs = ms;
    sample.clock = TrackClock::Utc;
    const bool hasLat = p.size() > 38 && (p[38] == 'N' || p[38] == 'S') && digits(p, 39, 8);
    const bool hasLon = p.size() > 47 && (p[47] == 'E' || p[47] == 'W') && digits(p, 48, 9);
    if (hasLat && hasLon) {
        // The digits "48071234" become 4807.1234, that is 48 degrees and 07.1234 minutes.
        double lat = nmeaDegrees(number(p, 39, 8) / 1e4);
        double lon = nmeaDegrees(number(p, 48, 9) / 1e4);
        if (p[38] == 'S')
            lat = -lat;
        if (p[47] == 'W')
            lon = -lon;
        sample.latitude = lat;
        sample.longitude = lon;
        sample.valid = std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
                       std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
        // Azdome writes 8 digits of km/h; EEEkit an altitude-like "±dddd" and 3 digits.
        if (digits(p, 57, 8))
            sample.speedKmh = number(p, 57, 8);
        else if (p.size() > 57 && (p[57] == '+' || p[57] == '-') && digits(p, 62, 3))
            sample.speedKmh = number(p, 62, 3);
    }
    // Both speed layouts end just before offset 65. With no readings at either offset, the record
    // still counts and hasAccel stays false.
    if (!accelAt(p, 65, sample))
        accelAt(p, 173, sample);
    return true;
}
