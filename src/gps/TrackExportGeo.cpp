// GPX 1.1, KML 2.2 and GeoJSON (RFC 7946) for other programs. Positions go out as the camera
// wrote them (WGS-84, no datum correction), seven decimals (about a centimetre). Samples
// without a fix are left out and end the line segment they interrupt, so a map program draws a
// gap, not a straight line across it. Date and time are written only where they are known to
// be UTC; a camera's wall clock of unknown zone goes into an extension field instead.
#include "gps/TrackExport.h"

#include "gps/TrackTimeline.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// Goes out as the GPX creator and as the name of the KML document.
const char kCreator[] = "dashcam-player";
// Identifies the extension fields in GPX. Programs match on this text and not on the prefix, so
// changing it hides the fields from readers that know the old one.
const char kExtensionNs[] = "urn:dashcam-player:track:1";

// A NaN coordinate fails the comparison, so it is refused here without a test of its own.
bool placeable(const TrackSample &s)
{
    return s.valid && std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180;
}

// Keeps trailing zeros, so 50.0002 at 7 places is "50.0002000". NaN would come out as the text
// "nan"; callers test a value that may be unknown first.
QString number(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

bool known(double v)
{
    return std::isfinite(v);
}

// The upper bound is the last millisecond of year 9999, as a later year would not fit the
// four-digit year of isoTime. Zero and negative values, that is 1970's first instant and anything
// before it, count as no clock.
bool plausibleClock(const TrackSample &s)
{
    return s.hasClock() && s.clockMs > 0 && s.clockMs < 253402300799999LL;
}

// ISO 8601 with milliseconds: "…Z" for UTC, without a zone for a wall clock.
QString isoTime(const TrackSample &s)
{
    // No zone shift takes place, so a wall clock keeps its digits. The caller checks the clock
    // first, through utcTime, wallTime or plausibleClock.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC);
    const QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return s.clock == TrackClock::Utc ? text + 'Z' : text;
}

// Never true together with wallTime for the same sample, so a time is written either as UTC or as
// a wall clock. A sample whose clock is None gets neither.
bool utcTime(const TrackSample &s)
{
    return plausibleClock(s) && s.clock == TrackClock::Utc;
}

bool wallTime(const TrackSample &s)
{
    return plausibleClock(s) && (s.clock == TrackClock::Local || s.clock == TrackClock::LocalAsUtc);
}

// Text XML 1.0 can carry: control characters other than tab and line ends (a file name may
// hold them) become U+FFFD.
QString xmlText(QString text)
{
    // Works on its own copy and swaps one character for one. Markup characters such as < and & are
    // left alone, because QXmlStreamWriter escapes them.
    for (QChar &c : text)
        if ((c.unicode() < 0x20 && c != '\t' && c != '\n' && c != '\r') || c.unicode() == 0xFFFE ||
            c.unicode() == 0xFFFF)
            c = QChar(0xFFFD);
    return text;
}

QString trackName(const NamedTrack &t)
{
    // Only the last part of the path is used; an empty path, or one ending in a slash, has none
    // and gets the stand-by name.
    const QString name = QFileInfo(t.path).fileName();
    return name.isEmpty() ? QStringLiteral("track") : xmlText(name);
}

// Runs of placeable samples, split where the time line says the line breaks.
QVector<QVector<int>> segments(const Track &track)
{
    // Holds indices into track.samples, not copies, so the result fits only the track it was made
    // from. With sample 2 not placeable and a break flagged at 3, samples 0 to 4 give {0, 1} and
    // {3, 4}.
    QVector<QVector<int>> out;
    const QVector<bool> breaks = lineBreaks(track);
    QVector<int> current;
    for (int i = 0; i < track.samples.size(); ++i) {
        // Passed over before its break flag is looked at, so a flag splits the line only when it
        // stands on a placeable sample.
        if (!placeable(track.samples[i]))
            continue;
        // The sample with the flag starts the new run. The test for an empty run keeps a flag on
        // the first placeable sample from adding an empty segment.
        if (breaks[i] && !current.isEmpty()) {
            out << current;
            current.clear();
        }
        current << i;
    }
    // The last run has no break after it to store it.
    if (!current.isEmpty())
        out << current;
    return out;
}

// KML wants longitude first and no space inside a position, because spaces separate positions. An
// unknown altitude is left out, giving two numbers instead of three.
QString coordinates(const TrackSample &s)
{
    QString c = number(s.longitude, 7) + ',' + number(s.latitude, 7);
    if (known(s.altitude))
        c += ',' + number(s.altitude, 1);
    return c;
}

// Writes in pieces so that an hour at 10 Hz never sits whole in memory twice.
class Output
{
public:
    // Keeps a reference, so the device must outlive this object.
    explicit Output(QIODevice &device) : out(device) {}
    // Writes what is left, but the result is lost here; a caller that needs to know of a failure
    // calls flush() itself.
    ~Output() { flush(); }
    Output &operator<<(const QString &text)
    {
        // Text is added whole and flushed only afterwards, so a character made of two UTF-16 units
        // within one piece is never cut apart by the conversion to UTF-8.
        buffer += text;
        if (buffer.size() > 1 << 16)
            flush();
        return *this;
    }
    bool flush()
    {
        if (!buffer.isEmpty()) {
            const QByteArray bytes = buffer.toUtf8();
            // Once a write has failed, `ok` stays false and the && skips all later writes, so
            // nothing follows the gap. The buffer is still emptied, which keeps memory bounded
            // while the caller goes on adding text.
            ok = ok && out.write(bytes) == bytes.size();
            buffer.clear();
        }
        return ok;
    }

private:
    QIODevice &out;
    QString buffer;
    bool ok = true;
};

QString jsonString(const QString &text)
{
    // QJsonDocument takes an array or an object but no lone string, so the text is wrapped in an
    // array for Qt to escape: ["a"] loses its first and last byte and leaves "a". This needs the
    // compact form, as the indented one adds line breaks around the string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonNumber(double v, int decimals)
{
    return known(v) ? number(v, decimals) : QStringLiteral("null");
}

} // namespace

bool writeGpx(const QVector<NamedTrack> &tracks, QIODevice &out)
{
    // Writes straight to the device and remembers a failure, so the loops below run on without
    // checks and the result is read once at the end.
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("gpx"));
    // Namespaces and attributes belong to the element just opened, so they must come before the
    // first child. Declared on the root, the prefix serves every point below.
    xml.writeDefaultNamespace(QStringLiteral("http://www.topografix.com/GPX/1/1"));
    xml.writeNamespace(QString::fromLatin1(kExtensionNs), QStringLiteral("dc"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("creator"), QString::fromLatin1(kCreator));
    const QString ns = QString::fromLatin1(kExtensionNs);
    for (const NamedTrack &t : tracks) {
        // trk: name, src, then the segments (the schema's order).
        xml.writeStartElement(QStringLiteral("trk"));
        xml.writeTextElement(QStringLiteral("name"), trackName(t));
        if (!t.track.form.isEmpty())
            xml.writeTextElement(QStringLiteral("src"), xmlText(t.track.form));
        // A run of a single point is kept as a segment of its own; a track with no placeable
        // sample gives a trk without segments.
        for (const QVector<int> &segment : segments(t.track)) {
            xml.writeStartElement(QStringLiteral("trkseg"));
            for (int i : segment) {
                const TrackSample &s = t.track.samples[i];
                xml.writeStartElement(QStringLiteral("trkpt"));
                // The position is held in attributes, so it must be written before any child. The
                // children then follow the schema's order: ele, time, extensions.
                xml.writeAttribute(QStringLiteral("lat"), number(s.latitude, 7));
                xml.writeAttribute(QStringLiteral("lon"), number(s.longitude, 7));
                if (known(s.altitude))
                    xml.writeTextElement(QStringLiteral("ele"), number(s.altitude, 1));
                if (utcTime(s))
                    xml.writeTextElement(QStringLiteral("time"), isoTime(s));
                // GPX 1.1 has no speed or course of its own.
                const bool speed = known(s.speedKmh), course = known(s.course);
                const bool wall = wallTime(s), placed = s.hasTime();
                // Tested up front so that a point with nothing extra gets no empty extensions
                // element.
                if (speed || course || wall || placed) {
                    xml.writeStartElement(QStringLiteral("extensions"));
                    // Metres per second here, from the sample's km/h: 90 / 3.6 gives "25.000". The
                    // KML and GeoJSON writers keep km/h.
                    if (speed)
                        xml.writeTextElement(ns, QStringLiteral("speed"),
                                             number(s.speedKmh / 3.6, 3));
                    if (course)
                        xml.writeTextElement(ns, QStringLiteral("course"), number(s.course, 1));
                    if (wall)
                        xml.writeTextElement(ns, QStringLiteral("localtime"), isoTime(s));
                    if (placed)
                        xml.writeTextElement(ns, QStringLiteral("t"), number(s.time, 3));
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Covers every write since the start; on false the device may hold part of a document.
    return !xml.hasError();
}

// Each recording becomes a folder holding its route first and then one Placemark for each fix. As
// in writeGpx, device errors gather in the XML writer until the end.
bool writeKml(const QVector<NamedTrack> &tracks, QIODevice &out)
{
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kml"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    xml.writeStartElement(QStringLiteral("Document"));
    // Feature children in the schema's order: name, description, TimeStamp, styleUrl, Style,
    // ExtendedData, then a Placemark's geometry.
    xml.writeTextElement(QStringLiteral("name"), QString::fromLatin1(kCreator));
    // Shared by all routes, which refer to it as "#route"; the id and those references must change
    // together.
    xml.writeStartElement(QStringLiteral("Style"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("route"));
    xml.writeStartElement(QStringLiteral("LineStyle"));
    // KML orders a colour as alpha, blue, green, red: ff is opaque, then db blue, 56 green and 1a
    // red, which is #1a56db in web notation.
    xml.writeTextElement(QStringLiteral("color"), QStringLiteral("ffdb561a"));
    xml.writeTextElement(QStringLiteral("width"), QStringLiteral("4"));
    xml.writeEndElement();
    xml.writeEndElement();
    for (const NamedTrack &t : tracks) {
        xml.writeStartElement(QStringLiteral("Folder"));
        xml.writeTextElement(QStringLiteral("name"), trackName(t));
        if (!t.track.form.isEmpty())
            xml.writeTextElement(QStringLiteral("description"), xmlText(t.track.form));
        const QVector<QVector<int>> parts = segments(t.track);
        // Without a placeable sample there is no route Placemark, but the folder with its name
        // still appears.
        if (!parts.isEmpty()) {
            xml.writeStartElement(QStringLiteral("Placemark"));
            xml.writeTextElement(QStringLiteral("name"), QStringLiteral("route"));
            xml.writeTextElement(QStringLiteral("styleUrl"), QStringLiteral("#route"));
            // Holds all segments in one Placemark, so a route with gaps is still a single item in
            // the map program.
            xml.writeStartElement(QStringLiteral("MultiGeometry"));
            for (const QVector<int> &segment : parts) {
                xml.writeStartElement(QStringLiteral("LineString"));
                // Lets the line follow the terrain instead of cutting through it between distant
                // points.
                xml.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
                QString text;
                // Room for about 28 characters a position saves regrowing the text again and
                // again; a longer position still fits, as the string grows when needed.
                text.reserve(segment.size() * 28);
                for (int i : segment) {
                    if (!text.isEmpty())
                        text += ' ';
                    text += coordinates(t.track.samples[i]);
                }
                xml.writeTextElement(QStringLiteral("coordinates"), text);
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndElement();
        }
        for (const QVector<int> &segment : parts) {
            for (int i : segment) {
                const TrackSample &s = t.track.samples[i];
                xml.writeStartElement(QStringLiteral("Placemark"));
                // Comes before ExtendedData to keep the schema's order. A wall clock goes into
                // local_time below, since a time here without a zone could be taken for UTC.
                if (utcTime(s)) {
                    xml.writeStartElement(QStringLiteral("TimeStamp"));
                    xml.writeTextElement(QStringLiteral("when"), isoTime(s));
                    xml.writeEndElement();
                }
                xml.writeStartElement(QStringLiteral("ExtendedData"));
                // Writes one name and value pair, and must be called while ExtendedData is the
                // open element.
                auto data = [&](const char *name, const QString &value) {
                    xml.writeStartElement(QStringLiteral("Data"));
                    xml.writeAttribute(QStringLiteral("name"), QString::fromLatin1(name));
                    xml.writeTextElement(QStringLiteral("value"), value);
                    xml.writeEndElement();
                };
                if (s.hasTime())
                    data("t", number(s.time, 3));
                if (wallTime(s))
                    data("local_time", isoTime(s));
                if (known(s.speedKmh))
                    data("speed_kmh", number(s.speedKmh, 2));
                if (known(s.course))
                    data("course", number(s.course, 1));
                xml.writeEndElement();
                xml.writeStartElement(QStringLiteral("Point"));
                xml.writeTextElement(QStringLiteral("coordinates"), coordinates(s));
                xml.writeEndElement();
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}

// Builds the text by hand and sends it through Output, so the document is never held whole as a
// JSON tree. For each recording, the route feature comes first and its points follow.
bool writeGeoJson(const QVector<NamedTrack> &tracks, QIODevice &out)
{
    // From here on everything must go through `json`; bytes written to `out` directly would land
    // ahead of text still in the buffer.
    Output json(out);
    json << QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[");
    bool first = true;
    // Called once just before each feature, which puts commas between features and none before the
    // first or after the last, as JSON demands.
    auto separator = [&] {
        if (!first)
            json << QStringLiteral(",\n");
        first = false;
    };
    // GeoJSON also puts longitude first. The altitude is dropped when unknown, because null is not
    // allowed inside a position.
    auto position = [](const TrackSample &s) {
        QString p = '[' + number(s.longitude, 7) + ',' + number(s.latitude, 7);
        if (known(s.altitude))
            p += ',' + number(s.altitude, 1);
        return p + ']';
    };
    // The index, counted from 0, goes out as "track" in the route and in all its points, which
    // lets a reader join them again.
    for (int k = 0; k < tracks.size(); ++k) {
        const NamedTrack &t = tracks[k];
        const QVector<QVector<int>> parts = segments(t.track);
        // The route: one MultiLineString per recording (a segment of one point is no line).
        separator();
        // Path and form are filled in by one arg() call on purpose: two calls in a row would take
        // a "%3" inside the path for a placeholder and put the form there.
        json << QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"track\":%1,\"source\":%2,"
                               "\"form\":%3},\"geometry\":")
                    .arg(k)
                    .arg(jsonString(t.path), jsonString(t.track.form));
        QStringList lines;
        for (const QVector<int> &segment : parts) {
            // Its one fix is not lost: the loop over all fixes below writes it as a point.
            if (segment.size() < 2)
                continue;
            QString line = QStringLiteral("[");
            for (int n = 0; n < segment.size(); ++n)
                line +=
                    (n ? QStringLiteral(",") : QString()) + position(t.track.samples[segment[n]]);
            lines << line + ']';
        }
        // GeoJSON allows a null geometry, so a recording without any line still has a feature that
        // tells its source and form.
        json << (lines.isEmpty()
                     ? QStringLiteral("null")
                     : QStringLiteral("{\"type\":\"MultiLineString\",\"coordinates\":[") +
                           lines.join(',') + QStringLiteral("]}"))
             << QStringLiteral("}");
        // Every fix as a point with what is known of it.
        for (const QVector<int> &segment : parts) {
            for (int i : segment) {
                const TrackSample &s = t.track.samples[i];
                separator();
                // The time carries a "Z" only for UTC, and "clock" tells which kind it is. The
                // clock's name is written even where an implausible value has made the time null.
                json << QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"track\":%1,"
                                       "\"t\":%2,\"time\":%3,\"clock\":\"%4\",\"speed_kmh\":%5,"
                                       "\"course\":%6,\"alt\":%7},\"geometry\":{\"type\":"
                                       "\"Point\",\"coordinates\":%8}}")
                            .arg(k)
                            .arg(s.hasTime() ? number(s.time, 3) : QStringLiteral("null"),
                                 plausibleClock(s) && s.clock != TrackClock::None
                                     ? '"' + isoTime(s) + '"'
                                     : QStringLiteral("null"),
                                 QString::fromLatin1(trackClockName(s.clock)),
                                 jsonNumber(s.speedKmh, 2), jsonNumber(s.course, 1),
                                 jsonNumber(s.altitude, 1), position(s));
            }
        }
    }
    json << QStringLiteral("]}\n");
    // Sends the rest and reports on all earlier writes too, as a failure is kept. The destructor
    // then finds an empty buffer and writes nothing.
    return json.flush();
}
