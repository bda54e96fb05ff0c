/*
 * Decodes a fixed-size record at a given offset into a TrackSample, or refuses it.
 * readNovatekRecord handles records with status and hemisphere letters, readNovatekNoFix the
 * placeholder; both check the length with fits and get their time from recordClock. A refusal
 * leaves the sample untouched, so a caller can try several offsets in turn with one sample.
 */
#include "gps/NovatekRecord.h"

#include "gps/NmeaText.h"

#include <QtEndian>

#include <cmath>

namespace {

quint32 u32At(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

float f32At(const QByteArray &b, int at)
{
    return qFromLittleEndian<float>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

bool fits(const QByteArray &bytes, int at)
{
    // Subtracting from the size avoids the overflow that adding to a large `at` could cause.
    return at >= 0 && bytes.size() - at >= kNovatekRecordSize;
}

// The clock fields, or kNoClock when one is out of range.
qint64 recordClock(const QByteArray &b, int at, NovatekYear year, bool &absolute)
{
    const quint32 h = u32At(b, at), m = u32At(b, at + 4), s = u32At(b, at + 8);
    const quint32 y = u32At(b, at + 12), mo = u32At(b, at + 16), d = u32At(b, at + 20);
    // Year 24 means 2024 in both modes, while 2024 itself passes only under TwoDigitOrAbsolute.
    absolute = year == NovatekYear::TwoDigitOrAbsolute && y >= 2000 && y <= 2099;
    // The fields are compared while unsigned, so a huge value cannot turn negative in the int
    // casts below.
    if (h > 23 || m > 59 || s > 59 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
        (y >= 100 && !absolute))
        return TrackSample::kNoClock;
    return clockFromFields(absolute ? int(y) : 2000 + int(y), int(mo), int(d), int(h), int(m), s);
}

} // namespace

bool readNovatekRecord(const QByteArray &b, int at, NovatekYear year, TrackSample &sample)
{
    if (!fits(b, at))
        return false;
    const char status = b[at + 24], ns = b[at + 25], ew = b[at + 26];
    if ((status != 'A' && status != 'V') || (ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') ||
        b[at + 27] != '\0')
        return false;
    bool absolute = false;
    const qint64 clock = recordClock(b, at, year, absolute);
    if (clock == TrackSample::kNoClock)
        return false;
    double lat = nmeaDegrees(std::fabs(double(f32At(b, at + 28))));
    double lon = nmeaDegrees(std::fabs(double(f32At(b, at + 32))));
    // Written as negations so that the NaN nmeaDegrees returns for bad minutes refuses the record.
    if (!(std::fabs(lat) <= 90) || !(std::fabs(lon) <= 180))
        return false;
    if (ns == 'S')
        lat = -lat;
    if (ew == 'W')
        lon = -lon;

    sample = TrackSample();
    sample.clockMs = clock;
    sample.clock = absolute ? TrackClock::Local : TrackClock::Utc;
    sample.latitude = lat;
    sample.longitude = lon;
    const double knots = f32At(b, at + 36);
    // An implausible speed or course is left unset and does not cost the record its position.
    if (std::isfinite(knots) && knots >= 0 && knots < 2000)
        sample.speedKmh = knots * 1.852;
    const double course = f32At(b, at + 40);
    if (std::isfinite(course) && course >= 0 && course <= 360)
        sample.course = course;
    sample.valid = status == 'A' && !(lat == 0 && lon == 0);
    return true;
}

bool readNovatekNoFix(const QByteArray &b, int at, TrackSample &sample)
{
    // The explicit length 4 makes the closing NUL part of the comparison.
    if (!fits(b, at) || b.mid(at + 24, 4) != QByteArray("V00\0", 4))
        return false;
    sample = TrackSample();
    bool absolute = false;
    // An out-of-range clock does not refuse the placeholder; the sample then simply has no clock.
    sample.clockMs = recordClock(b, at, NovatekYear::TwoDigit, absolute);
    if (sample.hasClock())
        sample.clock = TrackClock::Utc;
    return true;
}
