// Nextbase 512G: after a Novatek-like header, 32-byte records, all big-endian:
//   +0 "$S", +2 u16 speed (m/s × 100), +4 i16 course (° × 100, −180..180), +6 u16 year,
//   +8 u8 month, day, hour, minute, +12 u16 second × 10, +14 u8, +15 i32 latitude and
//   +19 i32 longitude (degrees × 1e7, signed), +23 u8, then zeros to +32.
// There is no fix flag: a record of 0/0 is a slot without a fix. Time: UTC.
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <QtEndian>

#include <cmath>

namespace {

constexpr int kFirst = 44;
constexpr int kRecord = 32;

template <typename T> T be(const QByteArray &b, int at)
{
    return qFromBigEndian<T>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// The record at `at`, when its magic and date hold.
bool record(const QByteArray &b, int at, TrackSample &s)
{
    if (at + kRecord > b.size() || b[at] != '$' || b[at + 1] != 'S')
        return false;
    const int year = be<quint16>(b, at + 6), month = quint8(b[at + 8]), day = quint8(b[at + 9]),
              hour = quint8(b[at + 10]), minute = quint8(b[at + 11]);
    const int tenths = be<quint16>(b, at + 12);
    if (year < 2000 || year > 2200)
        return false;
    s = TrackSample();
    s.clockMs = clockFromFields(year, month, day, hour, minute, tenths / 10.0);
    if (!s.hasClock())
        return false;
    s.clock = TrackClock::Utc;
    const double lat = be<qint32>(b, at + 15) / 1e7, lon = be<qint32>(b, at + 19) / 1e7;
    s.speedKmh = be<quint16>(b, at + 2) / 100.0 * 3.6;
    double course = be<qint16>(b, at + 4) / 100.0;
    if (course < 0)
        course += 360;
    if (course >= 0 && course <= 360)
        s.course = course;
    s.valid = std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    if (s.valid) {
        s.latitude = lat;
        s.longitude = lon;
    }
    return true;
}

} // namespace

int decodeSRecords(const QByteArray &bytes, int first, QVector<TrackSample> &samples)
{
    int n = 0;
    TrackSample s;
    for (int at = first; record(bytes, at, s); at += kRecord, ++n)
        samples.append(s);
    return n;
}

bool decodeNextbase512gBlock(const QByteArray &block, QVector<TrackSample> &samples)
{
    return decodeSRecords(block, kFirst, samples) > 0;
}
