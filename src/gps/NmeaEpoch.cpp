/*
 * Joins the sentences of one receiver epoch into one fix. read() tries a line as RMC, GGA, VTG and
 * GSENSOR in turn: an RMC makes a new fix, the others complete the caller's last fix. A GGA that
 * does not match that fix waits in the two members for the next RMC, so lines must arrive in file
 * order through one object.
 */
#include "gps/NmeaEpoch.h"

#include "gps/NmeaText.h"

#include <QList>

#include <cmath>

namespace {

constexpr qint64 kDayMs = 86400000LL;

// The fields of a sentence whose head is "$" (optional) + talker + `kind`; a "*cc" tail cut.
bool fieldsOf(const QByteArray &sentence, const char *kind, QList<QByteArray> &fields)
{
    QByteArray text = sentence.trimmed();
    const int star = text.indexOf('*');
    if (star >= 0)
        text.truncate(star);
    if (text.startsWith('$'))
        text.remove(0, 1);
    static const char *const talkers[] = {"GP", "GN", "GL", "GA", "GB", "BD"};
    bool talker = false;
    for (const char *t : talkers)
        talker = talker || text.startsWith(t);
    // The comma belongs to the match, so the head ends right after the kind and fields[1] is the
    // first data field.
    if (!talker || text.mid(2, 4) != QByteArray(kind) + ',')
        return false;
    fields = text.split(',');
    return true;
}

double number(const QByteArray &field, bool &ok)
{
    const double v = field.toDouble(&ok);
    ok = ok && std::isfinite(v);
    return v;
}

} // namespace

bool parseGga(const QByteArray &sentence, qint64 &timeOfDayMs, double &altitude)
{
    QList<QByteArray> f;
    if (!fieldsOf(sentence, "GGA", f) || f.size() < 10)
        return false;
    bool ok = false;
    const double hhmmss = number(f[1], ok);
    if (!ok || f[1].size() < 6 || hhmmss < 0 || hhmmss >= 240000)
        return false;
    // 123519.5 gives hour 12, minute 1235 % 100 = 35 and second 19.5, so 45319500 ms.
    const int hour = int(hhmmss / 10000), minute = int(hhmmss / 100) % 100;
    const double second = hhmmss - hour * 10000 - minute * 100;
    if (minute > 59 || second >= 60)
        return false;
    timeOfDayMs = (hour * 3600LL + minute * 60LL) * 1000LL + qint64(std::llround(second * 1000));
    const double alt = number(f[9], ok);
    // From the deepest mine to well above any airliner: anything else is a broken field.
    altitude = ok && alt >= -1000 && alt <= 20000 ? alt : TrackSample::kUnknown;
    return true;
}

bool parseVtg(const QByteArray &sentence, double &course)
{
    QList<QByteArray> f;
    if (!fieldsOf(sentence, "VTG", f) || f.size() < 2)
        return false;
    bool ok = false;
    const double c = number(f[1], ok);
    course = ok && c >= 0 && c <= 360 ? c : TrackSample::kUnknown;
    return true;
}

NmeaEpoch::Line NmeaEpoch::read(const QByteArray &line, TrackSample &fix, TrackSample *last)
{
    if (parseRmc(line, fix)) {
        // Both times round seconds to milliseconds the same way, so an exact comparison joins
        // them.
        if (m_ggaTimeMs >= 0 && fix.clockMs % kDayMs == m_ggaTimeMs && !std::isfinite(fix.altitude))
            fix.altitude = m_ggaAltitude;
        // Cleared even without a match: a held altitude can reach only the next RMC, not a later
        // day's fix at the same time.
        m_ggaTimeMs = -1;
        return Line::Fix;
    }
    qint64 timeMs = 0;
    double value = 0;
    if (parseGga(line, timeMs, value)) {
        // The RMC of this epoch came first when the kept fix has the same time of day.
        if (last && last->hasClock() && last->clockMs % kDayMs == timeMs) {
            if (!std::isfinite(last->altitude))
                last->altitude = value;
        } else {
            m_ggaTimeMs = timeMs;
            m_ggaAltitude = value;
        }
        return Line::Extra;
    }
    if (parseVtg(line, value)) {
        // A VTG carries no time, so it only fills a course the last fix lacks.
        if (last && !std::isfinite(last->course))
            last->course = value;
        return Line::Extra;
    }
    if (line.startsWith("$GSENSOR")) {
        if (last)
            parseGsensor(line, *last);
        return Line::Extra;
    }
    return Line::Other;
}
