/*
 * Turns NMEA text into track samples. parseNmeaLines cuts the text into lines and feeds them to
 * one NmeaEpoch, which calls back into parseRmc and parseGsensor here. parseRmc builds its clock
 * with clockFromFields and its position with nmeaDegrees. Unusable numbers become the unknown
 * markers, and a sentence without a usable time and date is refused.
 */
#include "gps/NmeaText.h"
#include "gps/TextFields.h"

#include "gps/NmeaEpoch.h"

#include <QDate>
#include <QList>

#include <cmath>

namespace {

bool toDouble(const QByteArray &field, double &value)
{
    bool ok = false;
    value = field.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool isRmcHead(const QByteArray &head)
{
    static const char *const talkers[] = {"GP", "GN", "GL", "GA", "GB", "BD"};
    QByteArray h = head.startsWith('$') ? head.mid(1) : head;
    if (h.size() != 5 || !h.endsWith("RMC"))
        return false;
    for (const char *t : talkers)
        if (h.startsWith(t))
            return true;
    return false;
}

} // namespace

double nmeaDegrees(double packed)
{
    if (!std::isfinite(packed))
        return TrackSample::kUnknown;
    // 4807.038 splits into 48 degrees and 7.038 minutes, giving 48.1173. The split works on the
    // magnitude and the sign returns at the end.
    const double a = std::fabs(packed);
    const double degrees = std::trunc(a / 100);
    const double minutes = a - 100 * degrees;
    if (minutes >= 60)
        return TrackSample::kUnknown;
    const double value = degrees + minutes / 60;
    return packed < 0 ? -value : value;
}

qint64 clockFromFields(int year, int month, int day, int hour, int minute, double second)
{
    // A year a record can hold in four digits: beyond it the day count overflows the clock.
    if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || !(second >= 0 && second < 60))
        return TrackSample::kNoClock;
    // The range checks let 31 February through; QDate rejects it.
    const QDate date(year, month, day);
    if (!date.isValid())
        return TrackSample::kNoClock;
    // Whole days plus time of day, so seconds that round up to 60000 ms simply carry into the next
    // minute.
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    return days * 86400000LL + (hour * 3600LL + minute * 60LL) * 1000LL +
           qint64(std::llround(second * 1000));
}

bool parseRmc(const QByteArray &sentence, TrackSample &sample)
{
    QByteArray text = sentence.trimmed();
    const int star = text.indexOf('*');
    if (star >= 0)
        text.truncate(star);
    const QList<QByteArray> f = splitFields(text, ',');
    if (f.size() < 10 || !isRmcHead(f[0]))
        return false;
    const QByteArray &time = f[1];
    const QByteArray &date = f[9];
    double hhmmss = 0;
    // Bounded before the fields are cut out of it as integers.
    if (time.size() < 6 || date.size() != 6 || !toDouble(time, hhmmss) || hhmmss < 0 ||
        hhmmss >= 240000)
        return false;
    bool ok = false;
    const int ddmmyy = date.toInt(&ok);
    if (!ok || ddmmyy < 0)
        return false;
    const int hour = int(hhmmss / 10000);
    const int minute = int(hhmmss / 100) % 100;
    const double second = hhmmss - hour * 10000 - minute * 100;
    // 230394 gives day 23, month 3 and yy 94. Years 70 to 99 fall in the 1900s and 00 to 69 in the
    // 2000s, so the clock is not negative.
    const int day = ddmmyy / 10000;
    const int month = ddmmyy / 100 % 100;
    const int yy = ddmmyy % 100;
    const qint64 clock =
        clockFromFields(yy >= 70 ? 1900 + yy : 2000 + yy, month, day, hour, minute, second);
    if (clock == TrackSample::kNoClock)
        return false;

    // Reset only once the clock holds: a refused sentence leaves the caller's sample untouched,
    // and an accepted one carries nothing over from before.
    sample = TrackSample();
    sample.clockMs = clock;
    sample.clock = TrackClock::Utc;
    double lat = 0, lon = 0;
    const bool havePosition = toDouble(f[3], lat) && toDouble(f[5], lon);
    if (havePosition) {
        // The hemisphere letter alone decides the sign; one written in the number is dropped.
        lat = nmeaDegrees(std::fabs(lat));
        lon = nmeaDegrees(std::fabs(lon));
        if (f[4] == "S")
            lat = -lat;
        if (f[6] == "W")
            lon = -lon;
        sample.latitude = lat;
        sample.longitude = lon;
    }
    double knots = 0, course = 0;
    if (toDouble(f[7], knots) && knots >= 0)
        sample.speedKmh = knots * 1.852;
    if (toDouble(f[8], course))
        sample.course = course;
    // Without a fix the sample is still returned with its clock, only marked not valid. Minutes of
    // 60 or more arrive here as NaN and fail the finite test.
    sample.valid = f[2] == "A" && havePosition && std::isfinite(lat) && std::isfinite(lon) &&
                   std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    return true;
}

bool parseGsensor(const QByteArray &line, TrackSample &sample)
{
    QByteArray text = line.trimmed();
    const int star = text.indexOf('*');
    if (star >= 0)
        text.truncate(star);
    const QList<QByteArray> f = splitFields(text, ',');
    if (f.size() < 4)
        return false;
    double scale = 0;
    // A raw 512 becomes 0.5 g. The whole head is compared, so other words starting with "$GSENSOR"
    // are refused.
    if (f[0] == "$GSENSOR")
        scale = 1.0 / 1024;
    else if (f[0] == "$GSENSORD")
        scale = 1.0;
    else
        return false;
    double x = 0, y = 0, z = 0;
    // All three axes must parse before the sample is touched, so it cannot end up with a partial
    // reading.
    if (!toDouble(f[1], x) || !toDouble(f[2], y) || !toDouble(f[3], z))
        return false;
    sample.hasAccel = true;
    sample.accelX = x * scale;
    sample.accelY = y * scale;
    sample.accelZ = z * scale;
    return true;
}

QVector<TrackSample> parseNmeaLines(const QByteArray &text, int maxSamples)
{
    QVector<TrackSample> samples;
    NmeaEpoch epoch;
    int start = 0;
    const int n = text.size();
    while (start < n && samples.size() < maxSamples) {
        int end = start;
        while (end < n && text[end] != '\n' && text[end] != '\r')
            ++end;
        // An overlong line is skipped whole, before it is copied or parsed.
        if (end - start > kMaxTextLine) {
            start = end + 1;
            continue;
        }
        const QByteArray line = text.mid(start, end - start);
        TrackSample sample;
        // The pointer to the last sample is used only during this call; the append that follows
        // may move the vector's storage.
        if (epoch.read(line, sample, samples.isEmpty() ? nullptr : &samples.last()) ==
            NmeaEpoch::Line::Fix)
            samples.append(sample);
        // Steps over one line end character, so CR LF yields an empty line between, which read()
        // answers with Other.
        start = end + 1;
    }
    return samples;
}
