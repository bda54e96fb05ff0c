// ATC (unattributed, 2013–2015 firmware, "IQS…" or "2013….01" at 12): the receiver's ring
// buffer of 52-byte records from 44, the whole ring in every block. Each record is enciphered
// with its own two key bytes: bytes 0x00–0x14 and 0x18–0x1b XOR the byte at 0x14, bytes 0x1c
// and 0x20–0x32 XOR the byte at 0x1c; "ATC" at 0x15 and "001" at 0x1d stay plain. Deciphered:
// u8 hour − 1 at 0x0d, minute, second; i32 latitude and longitude × 1e7 at 0x10 and 0x18; i32
// speed × 100 m/s at 0x20; i16 course × 100 (−180..180) at 0x24; i32 altitude × 1000 at 0x28;
// u16 year, u8 month, day at 0x2c. All little-endian; time UTC.
//
// The newest record of a block is the fix written with it (the rest restate earlier seconds,
// some from before the recording), so each block gives that one.
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <cmath>

namespace {

constexpr int kFirst = 44;
constexpr int kRecord = 52;

QByteArray decipher(const QByteArray &r)
{
    QByteArray d = r;
    const char key1 = r[0x14], key2 = r[0x1c];
    for (int i = 0; i <= 0x14; ++i)
        d[i] = char(d[i] ^ key1);
    for (int i = 0x18; i <= 0x1b; ++i)
        d[i] = char(d[i] ^ key1);
    d[0x1c] = char(d[0x1c] ^ key2);
    for (int i = 0x20; i <= 0x32; ++i)
        d[i] = char(d[i] ^ key2);
    return d;
}

bool record(const QByteArray &r, TrackSample &s)
{
    if (r.mid(0x15, 3) != "ATC")
        return false;
    const QByteArray d = decipher(r);
    const int hour = (quint8(d[0x0d]) + 1) & 0xff;
    s = TrackSample();
    s.clockMs = clockFromFields(leField<quint16>(d, 0x2c), quint8(d[0x2e]), quint8(d[0x2f]), hour,
                                quint8(d[0x0e]), quint8(d[0x0f]));
    if (!s.hasClock())
        return false;
    s.clock = TrackClock::Utc;
    const double lat = leField<qint32>(d, 0x10) / 1e7, lon = leField<qint32>(d, 0x18) / 1e7;
    s.valid = std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    if (s.valid) {
        s.latitude = lat;
        s.longitude = lon;
    }
    const qint32 speed = leField<qint32>(d, 0x20);
    if (speed >= 0 && speed < 100000)
        s.speedKmh = speed / 100.0 * 3.6;
    double course = leField<qint16>(d, 0x24) / 100.0;
    if (course < 0)
        course += 360;
    if (course >= 0 && course <= 360)
        s.course = course;
    const double alt = leField<qint32>(d, 0x28) / 1000.0;
    if (alt >= -1000 && alt <= 20000)
        s.altitude = alt;
    return true;
}

} // namespace

bool decodeAtcBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    // The mark of any record tells the block, not only the first's: a ring's first slot may
    // still be empty.
    bool marked = false;
    TrackSample newest, s;
    bool any = false;
    for (int at = kFirst; at + kRecord <= b.size(); at += kRecord) {
        marked = marked || b.mid(at + 0x15, 3) == "ATC";
        if (record(b.mid(at, kRecord), s) && (!any || s.clockMs > newest.clockMs)) {
            newest = s;
            any = true;
        }
    }
    if (!marked)
        return false;
    if (!any)
        newest = TrackSample(); // the mark without a record that reads: a slot without a fix
    samples.append(newest);
    return true;
}
