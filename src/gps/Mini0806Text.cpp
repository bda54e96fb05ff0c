/*
 * Turns one comma-separated text line into a TrackSample. Field count, status letter and numbers
 * are checked first, then a local sample is filled and copied out last, so a rejected line leaves
 * the caller's sample untouched. A bad hemisphere letter or position only clears the valid flag.
 */
#include "gps/Mini0806Text.h"

#include "gps/NmeaText.h"

#include <QList>

#include <cmath>

namespace {

bool number(const QByteArray &field, double &v)
{
    bool ok = false;
    v = field.toDouble(&ok);
    return ok && std::isfinite(v);
}

} // namespace

bool parseMini0806Line(const QByteArray &line, TrackSample &sample)
{
    QByteArray text = line.trimmed();
    // A semicolon left on the last field would make its number fail to parse.
    if (text.endsWith(';'))
        text.chop(1);
    const QList<QByteArray> f = text.split(',');
    if (f.size() != 12 || (f[0] != "A" && f[0] != "V") || f[1].size() != 6 || f[2].size() < 6 ||
        !f[8].endsWith('M'))
        return false;
    double date = 0, time = 0, lat = 0, lon = 0, kmh = 0, alt = 0, g[3] = {};
    if (!number(f[1], date) || !number(f[2], time) || !number(f[3], lat) || !number(f[5], lon) ||
        !number(f[7], kmh) || !number(f[8].left(f[8].size() - 1), alt) || !number(f[9], g[0]) ||
        !number(f[10], g[1]) || !number(f[11], g[2]) || time < 0 || time >= 240000)
        return false;
    // 250324 splits into day 25, month 3, year 24.
    const int d = int(date);
    const int hour = int(time / 10000), minute = int(time / 100) % 100;
    TrackSample s;
    s.clockMs = clockFromFields(2000 + d % 100, d / 100 % 100, d / 10000, hour, minute,
                                time - hour * 10000 - minute * 100);
    if (!s.hasClock())
        return false;
    s.clock = TrackClock::Utc;
    // The sign comes from the hemisphere letter alone; a minus in the field is dropped.
    double la = nmeaDegrees(std::fabs(lat)), lo = nmeaDegrees(std::fabs(lon));
    if (f[4] == "S")
        la = -la;
    if (f[6] == "W")
        lo = -lo;
    s.speedKmh = kmh >= 0 ? kmh : TrackSample::kUnknown;
    // An altitude outside this range keeps the sample's default and does not reject the line.
    if (alt >= -1000 && alt <= 20000)
        s.altitude = alt;
    s.hasAccel = true;
    s.accelX = g[0];
    s.accelY = g[1];
    s.accelZ = g[2];
    s.valid = f[0] == "A" && (f[4] == "N" || f[4] == "S") && (f[6] == "E" || f[6] == "W") &&
              std::isfinite(la) && std::isfinite(lo) && std::fabs(la) <= 90 &&
              std::fabs(lo) <= 180 && !(la == 0 && lo == 0);
    if (s.valid) {
        s.latitude = la;
        s.longitude = lo;
    }
    sample = s;
    return true;
}
