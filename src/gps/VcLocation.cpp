#include "gps/VcLocation.h"

#include "gps/Geodesy.h"
#include "gps/TextFields.h"

#include <QStringList>
#include <QVector>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Talkers of the recommended-minimum sentence: GPS-only receivers write "$GPRMC",
// multi-constellation ones one of the others.
const char *const rmcTags[] = {"$GPRMC", "$GNRMC", "$GLRMC", "$GARMC", "$GBRMC", "$BDRMC"};

// Truncates toward zero; a value that is not finite or does not fit an int counts as 0, as
// any other number that cannot be read.
qint32 truncatedInt(double v)
{
    if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0)
        return 0;
    return qint32(v);
}

// The field as a decimal number; 0 when it is not one (or is infinite or not a number).
double fieldNumber(const QString &field)
{
    bool ok = false;
    double v = field.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

const char *firstRmcSentence(const char *text)
{
    const char *first = nullptr;
    for (const char *tag : rmcTags) {
        const char *at = std::strstr(text, tag);
        if (at && (!first || at < first))
            first = at;
    }
    return first;
}

} // namespace

double VcLocation::minutesToDegrees(double value)
{
    if (!std::isfinite(value))
        return value;
    double degrees;
    if (std::fabs(value) < 9.2e18) {
        degrees = double(qint64(value) / 100);
    } else {
        // Beyond any integer: no meaningful coordinate, but still no undefined conversion.
        degrees = std::trunc(std::trunc(value) / 100);
    }
    return degrees + (value - 100 * degrees) / 60;
}

int VcLocation::parse(const char *text)
{
    if (!text)
        return -1;

    const char *rmc = firstRmcSentence(text);
    if (parseSentence(rmc ? QString::fromUtf8(rmc) : QString()) == 0)
        return 0;

    char status = 0, northSouth = 0, eastWest = 0;
    int d1 = 0, d2 = 0, d3 = 0;
    double time = 0, lat = 0, lon = 0, kmh = 0, gx = 0, gy = 0, gz = 0;
    int n = std::sscanf(text, "%c,%02d%02d%02d,%lf,%lf,%c,%lf,%c,%lf,%lf,%lf,%lf;", &status, &d1,
                        &d2, &d3, &time, &lat, &northSouth, &lon, &eastWest, &kmh, &gx, &gy, &gz);
    if (n != 13)
        return -1;

    valid = status == 'A' || status == 'a';
    date1 = d1;
    date2 = d2;
    date3 = d3;
    const qint32 t = truncatedInt(time);
    hour = t / 10000; // the compact form keeps hours beyond 99 as they are
    minute = (t / 100) % 100;
    second = t % 100;
    if (!valid)
        return -1;

    latitude = minutesToDegrees(lat);
    if (northSouth == 'S' || northSouth == 's')
        latitude = -latitude;
    longitude = minutesToDegrees(lon);
    if (eastWest == 'W' || eastWest == 'w')
        longitude = -longitude;
    speed = kmh;
    gsensorX = gx;
    gsensorY = gy;
    gsensorZ = gz;
    return 0;
}

int VcLocation::parseSentence(const QString &sentence)
{
    // A sentence and its sensor record are a few hundred characters; longer text is none.
    if (sentence.size() > kMaxTextLine)
        return -1;
    QString text = sentence;
    // Cameras pad with double spaces and break lines between the RMC sentence and the
    // "$GSENSOR" record; both count as field separators so the two read as one list.
    text.replace(QLatin1String("  "), QLatin1String(","));
    text.replace(QLatin1String("\r\n"), QLatin1String(","));
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() < 13)
        return -1;

    if (!fields[1].isEmpty()) {
        const qint32 t = truncatedInt(fieldNumber(fields[1]));
        hour = (t / 10000) % 100;
        minute = (t / 100) % 100;
        second = t % 100;
    } else {
        hour = minute = second = 0;
    }

    valid = fields[2].compare(QLatin1String("A"), Qt::CaseInsensitive) == 0;

    latitude = 0;
    if (!fields[3].isEmpty()) {
        latitude = minutesToDegrees(fieldNumber(fields[3]));
        if (fields[4].compare(QLatin1String("S"), Qt::CaseInsensitive) == 0)
            latitude = -latitude;
    }
    longitude = 0;
    if (!fields[5].isEmpty()) {
        longitude = minutesToDegrees(fieldNumber(fields[5]));
        if (fields[6].compare(QLatin1String("W"), Qt::CaseInsensitive) == 0)
            longitude = -longitude;
    }
    speed = fields[7].isEmpty() ? 0.0 : fieldNumber(fields[7]) * kKnotsToKmh;

    if (!fields[9].isEmpty()) {
        bool ok = false;
        int d = fields[9].toInt(&ok, 10);
        if (!ok)
            d = 0;
        date1 = (d / 10000) % 100;
        date2 = (d / 100) % 100;
        date3 = d % 100;
    } else {
        date1 = date2 = date3 = 0;
    }

    gsensorX = gsensorY = gsensorZ = 0;
    const int k = fields.indexOf(QStringLiteral("$GSENSOR"));
    if (k >= 1 && k + 6 < fields.size()) {
        gsensorX = fieldNumber(fields[k + 2]);
        gsensorY = fieldNumber(fields[k + 4]);
        QString z = fields[k + 6];
        z.chop(1); // the record's closing semicolon
        gsensorZ = fieldNumber(z);
    }
    return 0;
}

bool sameTimestamp(const VcLocation &a, const VcLocation &b)
{
    return a.date1 == b.date1 && a.date2 == b.date2 && a.date3 == b.date3 && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}
