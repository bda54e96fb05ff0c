/*
 * Turns one fix into a checksummed RMC line. Coordinates are packed as degrees and minutes, values
 * the fix lacks leave empty fields between their commas, and the checksum comes last.
 */
#include "export/NmeaSentence.h"

#include <QDateTime>

#include <cmath>

namespace {

QByteArray packed(double degrees, int degreeDigits)
{
    const double a = std::fabs(degrees);
    int whole = int(a);
    double minutes = (a - whole) * 60;
    // Rounding to four decimals can make 60 minutes.
    if (std::round(minutes * 10000) >= 600000) {
        // Carries into the degrees: 7 degrees 59.99996 minutes would otherwise print as
        // "0760.0000" instead of "0800.0000".
        ++whole;
        minutes = 0;
    }
    return QByteArray::number(whole).rightJustified(degreeDigits, '0') +
           QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
}

} // namespace

QByteArray rmcSentence(const TrackSample &s)
{
    const bool position = std::isfinite(s.latitude) && std::isfinite(s.longitude);
    QByteArray time, date;
    if (s.hasClock()) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC);
        time = at.toString(QStringLiteral("HHmmss.zzz")).toLatin1();
        date = at.toString(QStringLiteral("ddMMyy")).toLatin1();
    }
    QByteArray body = "GPRMC," + time + ',' + (s.valid && position ? "A" : "V") + ',';
    if (position) {
        body += packed(s.latitude, 2) + ',' + (s.latitude < 0 ? "S" : "N") + ',';
        body += packed(s.longitude, 3) + ',' + (s.longitude < 0 ? "W" : "E") + ',';
    } else {
        body += ",,,,";
    }
    // A knot is 1.852 km/h, so 100 km/h gives "54.00".
    body += (std::isfinite(s.speedKmh) ? QByteArray::number(s.speedKmh / 1.852, 'f', 2)
                                       : QByteArray()) +
            ',';
    body += (std::isfinite(s.course) ? QByteArray::number(s.course, 'f', 2) : QByteArray()) + ',';
    body += date + ",,,A";
    // XOR over what stands between '$' and '*', so the body must be complete by now.
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}
