/*
 * Packs fixes into GPMF payloads for a timed-metadata track. gpmfSamples picks the usable fixes
 * and splits them into runs of about a second; gpsStream writes a run as one GPS stream, and
 * device wraps it with the device's id and name. gpmfRecord lays out each record's bytes at every
 * level.
 */
#include "export/GpmfWriter.h"

#include <QDateTime>
#include <QtEndian>

#include <cmath>

namespace {

QByteArray be32(qint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, reinterpret_cast<uchar *>(b.data()));
    return b;
}

// Clamps before the cast, since converting a double outside the int range is undefined. A value
// that is not finite becomes 0.
qint32 scaled(double v, double scale)
{
    if (!std::isfinite(v))
        return 0;
    const double s = std::round(v * scale);
    return qint32(std::max(-2147483647.0, std::min(2147483647.0, s)));
}

QByteArray device(const QByteArray &stream)
{
    QByteArray name = "dashcam-player export";
    QByteArray body =
        gpmfRecord("DVID", 'L', 4, 1, be32(1)) + gpmfRecord("DVNM", 'c', 1, name.size(), name);
    if (!stream.isEmpty())
        body += gpmfRecord("STRM", 0, 1, stream.size(), stream);
    return gpmfRecord("DEVC", 0, 1, body.size(), body);
}

// `rows` must not be empty: the clock time is taken from its first row.
QByteArray gpsStream(const QVector<TrackSample> &rows)
{
    const QByteArray name = "GPS (Lat., Long., Alt., 2D speed, 3D speed)";
    QByteArray s = gpmfRecord("STNM", 'c', 1, name.size(), name);
    s += gpmfRecord("GPSF", 'L', 4, 1, be32(3));
    if (rows.first().hasClock()) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(rows.first().clockMs, Qt::UTC);
        s += gpmfRecord("GPSU", 'U', 16, 1,
                        at.toString(QStringLiteral("yyMMddHHmmss.zzz")).toLatin1());
    }
    // Five units of three bytes each. The length is given because the zero bytes padding "m" would
    // otherwise end the string early.
    s += gpmfRecord("UNIT", 'c', 3, 5, QByteArray("degdegm\0\0m/sm/s", 15));
    QByteArray scale;
    // These divisors must match, in order, the factors used on the rows below.
    for (qint32 v : {10000000, 10000000, 1000, 1000, 100})
        scale += be32(v);
    s += gpmfRecord("SCAL", 'l', 4, 5, scale);
    QByteArray data;
    for (const TrackSample &r : rows) {
        // A fix has one speed, which fills both speed columns: 36 km/h is 10 m/s, stored as 10000
        // and 1000.
        const double speed = std::isfinite(r.speedKmh) ? r.speedKmh / 3.6 : 0;
        data += be32(scaled(r.latitude, 1e7)) + be32(scaled(r.longitude, 1e7)) +
                be32(scaled(r.altitude, 1000)) + be32(scaled(speed, 1000)) +
                be32(scaled(speed, 100));
    }
    s += gpmfRecord("GPS5", 'l', 20, rows.size(), data);
    return s;
}

} // namespace

// The value is cut or zero-filled to structSize * repeat bytes, then padded to a multiple of four
// that the header does not count: 15 bytes of units take 8 + 15 + 1 = 24.
QByteArray gpmfRecord(const char *key, char type, int structSize, int repeat,
                      const QByteArray &value)
{
    QByteArray b(key, 4);
    b.append(type);
    b.append(char(structSize));
    b.append(char((repeat >> 8) & 0xFF));
    b.append(char(repeat & 0xFF));
    b.append(value.left(structSize * repeat));
    b.append(QByteArray(structSize * repeat - std::min(value.size(), structSize * repeat), '\0'));
    while (b.size() % 4)
        b.append('\0');
    return b;
}

QVector<GpmfSample> gpmfSamples(const Track &fixes, double length)
{
    QVector<TrackSample> valid;
    for (const TrackSample &s : fixes.samples)
        if (s.valid && s.hasTime() && s.time >= 0 && s.time < length)
            valid.append(s);
    QVector<GpmfSample> samples;
    if (valid.isEmpty())
        return samples;
    // A payload without a stream fills the time before the first fix.
    if (valid.first().time > 0.0005)
        samples.append({0, valid.first().time, device(QByteArray())});
    // A run holds the fixes of about a second; its rows must be evenly spaced, so a run ends
    // where the spacing changes.
    int i = 0;
    while (i < valid.size()) {
        int j = i + 1;
        const double step = j < valid.size() ? valid[j].time - valid[i].time : 0;
        // At ten fixes a second, a run from 0 takes the rows up to 0.9; at one a second, each fix
        // is its own run.
        while (j < valid.size() && valid[j].time - valid[i].time < 0.999 &&
               std::fabs((valid[j].time - valid[j - 1].time) - step) < 0.002)
            ++j;
        const double start = valid[i].time;
        // A run lasts until the next fix, even over a gap. The last one lasts at least a second,
        // unless the output ends sooner.
        const double end = j < valid.size()
                               ? valid[j].time
                               : std::min(length, start + std::max(step * (j - i), 1.0));
        samples.append(
            {start, std::max(end - start, 0.001), device(gpsStream(valid.mid(i, j - i)))});
        i = j;
    }
    return samples;
}
