/*
 * Writes recorded tracks as text to an output device, in a format picked by a short name. The
 * dispatcher hands the whole list to one writer; the JSON lines and CSV writers build each record
 * in memory and send it through one checked write. Their first failed write ends the job with
 * false, and what went out before it stays in the device. Both share the number and clock
 * formatting, so their digits agree, but an unknown value is null in one and empty in the other.
 */
#include "gps/TrackExport.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

// Case is ignored; an unknown name returns false and leaves `format` as it was.
bool trackFormatFromName(const QString &name, TrackFormat &format)
{
    const QString n = name.toLower();
    if (n == "json")
        format = TrackFormat::Json;
    else if (n == "csv")
        format = TrackFormat::Csv;
    else if (n == "gpx")
        format = TrackFormat::Gpx;
    else if (n == "kml")
        format = TrackFormat::Kml;
    else if (n == "geojson")
        format = TrackFormat::GeoJson;
    else
        return false;
    return true;
}

bool writeTracks(TrackFormat format, const QVector<NamedTrack> &tracks, QIODevice &out)
{
    switch (format) {
    case TrackFormat::Json:
        return writeJsonLines(tracks, out);
    case TrackFormat::Csv:
        return writeCsv(tracks, out);
    case TrackFormat::Gpx:
        return writeGpx(tracks, out);
    case TrackFormat::Kml:
        return writeKml(tracks, out);
    case TrackFormat::GeoJson:
        return writeGeoJson(tracks, out);
    }
    // Reached only by a value outside the enumerators above; nothing has been written then.
    return false;
}

namespace {

// Shortest text for a number at `decimals` places: "50.0002", "0", "-117.3273512".
QByteArray number(double v, int decimals)
{
    QByteArray text = QByteArray::number(v, 'f', decimals);
    // Without a point the zeros are significant: "100" must not become "1". With one, "12.000"
    // shrinks to "12." and then to "12".
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // A small negative rounds to this: -0.0001 at 3 places gives "-0.000", trimmed to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

// Unknown numbers are `none` ("null" in JSON, empty in CSV).
QByteArray field(double v, int decimals, const QByteArray &none)
{
    return std::isfinite(v) ? number(v, decimals) : none;
}

// ISO 8601: UTC with its "Z"; a wall clock (local, or local written as UTC) without a zone, the
// clock field saying which it is.
QByteArray clockText(const TrackSample &s)
{
    if (!s.hasClock() || s.clock == TrackClock::None)
        return QByteArray();
    // Wall clocks are stored as if UTC too, so reading them as UTC returns their digits unshifted
    // by the computer's zone.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC);
    QByteArray text =
        t.toString(t.time().msec() ? "yyyy-MM-ddTHH:mm:ss.zzz" : "yyyy-MM-ddTHH:mm:ss").toLatin1();
    if (s.clock == TrackClock::Utc)
        text += 'Z';
    return text;
}

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\')
            out += '\\' + QByteArray(1, char(u));
        else if (u < 0x20)
            out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += QString(c).toUtf8();
    }
    return out + '"';
}

QByteArray csvField(const QString &text)
{
    if (!text.contains(QRegularExpression("[\",\r\n]")))
        return text.toUtf8();
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, so a"b becomes "a""b".
    quoted.replace('"', "\"\"");
    return ('"' + quoted + '"').toUtf8();
}

// The name is not escaped, so it must hold no quote, backslash or control character.
QByteArray nameOrNull(const QByteArray &name)
{
    return name.isEmpty() ? QByteArray("null") : '"' + name + '"';
}

// Negative is unknown, zero off, anything else on.
QByteArray switchField(int state)
{
    return state < 0 ? "null" : state ? "true" : "false";
}

// What the car reports of itself, for the forms that carry it; absent for the others.
QByteArray carFields(const TrackSample &s)
{
    return ",\"gear\":" + nameOrNull(carGearName(s.gear())) +
           ",\"accelerator_pedal\":" + field(s.pedal(), 3, "null") +
           ",\"brake\":" + switchField(s.carSwitch(Brake)) +
           ",\"blinker_left\":" + switchField(s.carSwitch(BlinkerLeft)) +
           ",\"blinker_right\":" + switchField(s.carSwitch(BlinkerRight)) +
           ",\"steering_deg\":" + field(s.steeringDeg, 2, "null") +
           ",\"autopilot\":" + nameOrNull(carAutopilotName(s.autopilot()));
}

// The same fields as CSV columns: switches 1/0 as `valid` is, unknown empty.
QByteArray csvSwitch(int state)
{
    return state < 0 ? "" : state ? "1" : "0";
}

QByteArray csvCarFields(const TrackSample &s)
{
    // Seven commas for the seven car columns, each led by its own comma, keep this row as wide as
    // the others.
    if (!s.hasCarState())
        return ",,,,,,,";
    return ',' + carGearName(s.gear()) + ',' + field(s.pedal(), 3, "") + ',' +
           csvSwitch(s.carSwitch(Brake)) + ',' + csvSwitch(s.carSwitch(BlinkerLeft)) + ',' +
           csvSwitch(s.carSwitch(BlinkerRight)) + ',' + field(s.steeringDeg, 2, "") + ',' +
           carAutopilotName(s.autopilot());
}

bool anyCarState(const QVector<NamedTrack> &tracks)
{
    for (const NamedTrack &named : tracks)
        for (const TrackSample &s : named.track.samples)
            if (s.hasCarState())
                return true;
    return false;
}

bool put(QIODevice &out, const QByteArray &bytes)
{
    // A short write counts as failure, as does the -1 of an error.
    return out.write(bytes) == bytes.size();
}

} // namespace

// Sample lines do not name their file: they belong to the next summary line, which is written even
// for a track without samples.
bool writeJsonLines(const QVector<NamedTrack> &tracks, QIODevice &out)
{
    for (const NamedTrack &named : tracks) {
        int timed = 0;
        for (const TrackSample &s : named.track.samples) {
            const QByteArray utc = clockText(s);
            QByteArray line = "{\"t\":" + field(s.time, 3, "null");
            line += ",\"utc\":" + (utc.isEmpty() ? QByteArray("null") : '"' + utc + '"');
            // Without a clock value the label falls back to None, matching the null "utc".
            line += ",\"clock\":\"" +
                    QByteArray(trackClockName(s.hasClock() ? s.clock : TrackClock::None)) + '"';
            // Seven decimals of a degree are about a centimetre. Positions are written even when
            // "valid" is false.
            line += ",\"lat\":" + field(s.latitude, 7, "null");
            line += ",\"lon\":" + field(s.longitude, 7, "null");
            line += QByteArray(",\"valid\":") + (s.valid ? "true" : "false");
            line += ",\"speed_kmh\":" + field(s.speedKmh, 3, "null");
            line += ",\"course\":" + field(s.course, 2, "null");
            line += ",\"alt\":" + field(s.altitude, 2, "null");
            // One unknown axis makes the whole array null, while the CSV leaves only that axis
            // empty.
            if (s.hasAccel && std::isfinite(s.accelX) && std::isfinite(s.accelY) &&
                std::isfinite(s.accelZ))
                line += ",\"accel\":[" + number(s.accelX, 4) + ',' + number(s.accelY, 4) + ',' +
                        number(s.accelZ, 4) + ']';
            else
                line += ",\"accel\":null";
            // Without car state these keys are missing altogether, not null.
            if (s.hasCarState())
                line += carFields(s);
            line += "}\n";
            timed += s.hasTime() ? 1 : 0;
            if (!put(out, line))
                return false;
        }
        // The file's last line: which form the samples came from, and how many there were.
        const QByteArray summary =
            "{\"file\":" + jsonString(named.path) + ",\"form\":" + jsonString(named.track.form) +
            ",\"samples\":" + QByteArray::number(named.track.samples.size()) +
            ",\"valid_fixes\":" + QByteArray::number(named.track.validCount()) +
            ",\"timed\":" + QByteArray::number(timed) + "}\n";
        if (!put(out, summary))
            return false;
    }
    return true;
}

// One header serves all tracks, so each row repeats its file and form; a track without samples
// leaves no row.
bool writeCsv(const QVector<NamedTrack> &tracks, QIODevice &out)
{
    // The car's columns come after the old ones, and only in a document that has any: the
    // header and rows of every other recording stay as scripts already read them.
    const bool car = anyCarState(tracks);
    QByteArray header = "file,form,t,utc,clock,lat,lon,valid,speed_kmh,course,alt,accel_x,"
                        "accel_y,accel_z";
    if (car)
        header += ",gear,accelerator_pedal,brake,blinker_left,blinker_right,steering_deg,autopilot";
    if (!put(out, header + '\n'))
        return false;
    for (const NamedTrack &named : tracks) {
        const QByteArray head = csvField(named.path) + ',' + csvField(named.track.form) + ',';
        for (const TrackSample &s : named.track.samples) {
            QByteArray line = head + field(s.time, 3, "") + ',' + clockText(s) + ',' +
                              trackClockName(s.hasClock() ? s.clock : TrackClock::None) + ',' +
                              field(s.latitude, 7, "") + ',' + field(s.longitude, 7, "") + ',' +
                              (s.valid ? "1" : "0") + ',' + field(s.speedKmh, 3, "") + ',' +
                              field(s.course, 2, "") + ',' + field(s.altitude, 2, "") + ',';
            // The row already ends with the comma after the altitude, so three empty columns take
            // only two more.
            if (s.hasAccel)
                line += field(s.accelX, 4, "") + ',' + field(s.accelY, 4, "") + ',' +
                        field(s.accelZ, 4, "");
            else
                line += ",,";
            // Tests the whole document's flag, not the sample's, so that every row matches the
            // header.
            if (car)
                line += csvCarFields(s);
            if (!put(out, line + '\n'))
                return false;
        }
    }
    return true;
}
