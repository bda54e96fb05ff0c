// GPX, KML and GeoJSON out: GPX reads back through gpsbabel with one point per fix, KML keeps
// the schema's element order in a strict parser, GeoJSON reads back equal to the track within
// the digits written; gaps split the line, odd names and broken numbers stay harmless, a
// device that refuses bytes is reported.
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "gps/CameraTrack.h"
#include "gps/TrackExport.h"

#include <QBuffer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>

namespace {

// Marks an unknown value in a sample; the writers must leave it out or write it as empty or null.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// 12 samples at 1 Hz: fixes with speed, course and altitude, UTC clock from 2017-05-12 12:00;
// samples 4 and 5 without a fix, sample 9 a wall clock, sample 10 with position out of range.
Track sampleTrack()
{
    Track t;
    t.form = "test-form";
    const qint64 start =
        QDateTime(QDate(2017, 5, 12), QTime(12, 0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < 12; ++i) {
        TrackSample s;
        s.valid = i != 4 && i != 5;
        // The steps have more decimals than the writers keep, so the comparisons below really
        // exercise rounding.
        s.latitude = -33.8688197 + i * 0.0001234567;
        s.longitude = 151.2092955 + i * 0.0000987654;
        s.speedKmh = 40 + i * 1.25;
        s.course = i == 2 ? kNaN : 87.5;
        s.altitude = i == 3 ? kNaN : 12.3 + i;
        s.time = i;
        // Each sample's clock is counted from the same start. Sample 9 differs only in its label,
        // so a writer that ignores the label would give it out as UTC.
        s.clockMs = start + i * 1000;
        s.clock = i == 9 ? TrackClock::Local : TrackClock::Utc;
        // The sample stays marked valid, so a writer has to check the range itself and cannot rely
        // on the flag.
        if (i == 10)
            s.latitude = 123; // out of range: left out like a no-fix sample
        t.samples << s;
    }
    return t;
}

// Counts the samples a map format can place; the tests use it as the expected number of points.
// Comparisons with NaN are false, so unknown positions drop out. For sampleTrack this is 12 - 3 =
// 9.
int placeable(const Track &t)
{
    int n = 0;
    for (const TrackSample &s : t.samples)
        n += s.valid && std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180;
    return n;
}

// Takes any of the writers by pointer and collects its output in memory. A writer that reports
// failure yields an empty array, which the callers' checks then reject.
QByteArray written(bool (*writer)(const QVector<NamedTrack> &, QIODevice &),
                   const QVector<NamedTrack> &tracks)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writer(tracks, buffer))
        return QByteArray();
    return buffer.data();
}

// gpsbabel's CSV of a GPX file: one "lat, lon, name" line per point.
QList<QByteArray> throughGpsbabel(const QByteArray &gpx)
{
    QTemporaryFile file(QDir::tempPath() + "/export-XXXXXX.gpx");
    file.open();
    file.write(gpx);
    // gpsbabel opens the file by name from another process, so the buffered bytes must be on disk
    // before it starts.
    file.flush();
    QProcess p;
    // -t asks for track points, and the output file "-" sends the CSV to standard output, where it
    // is collected below.
    p.start("gpsbabel", {"-t", "-i", "gpx", "-f", file.fileName(), "-o", "csv", "-F", "-"});
    p.waitForFinished(60000);
    // A failure is only printed here. The test itself fails on the number of lines the caller
    // compares.
    if (p.exitCode() != 0)
        qWarning() << p.readAllStandardError();
    QList<QByteArray> lines;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

// The recordings of the real-data folder whose track the player reads.
QStringList realRecordingsWithTrack()
{
    QStringList paths;
    const QString root = fixtures::realdataDir();
    if (root.isEmpty())
        return paths;
    for (const QString folder : {"cameras", "subtitle-gps-anonymized"}) {
        QDirIterator it(root + "/" + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            Track t;
            // A recording with a track but no placeable fix is left out too, so each path returned
            // gives the exports at least one point.
            if (readTrack(p, t) && placeable(t) > 0)
                paths << p;
        }
    }
    // Directory iteration has no fixed order; sorting makes runs comparable.
    paths.sort();
    return paths;
}

// Swallows warnings as well as debug output while real recordings are read. It stays in force
// until the handler is set back to nullptr.
void silence(QtMsgType, const QMessageLogContext &, const QString &) {}

// The CSV read back against the track, sample by sample, within the digits it writes (seven
// for positions, three for speed, two for course and altitude); an empty field for unknown.
bool csvMatches(const QByteArray &csv, const Track &t, QString *why)
{
    const QList<QByteArray> rows = csv.trimmed().split('\n');
    // One header row and one row per sample: unlike the map formats, the CSV also keeps samples
    // without a fix.
    if (rows.size() != t.samples.size() + 1 || !rows[0].startsWith("file,form,t,utc,clock,lat"))
        return *why = QString("rows: %1").arg(rows.size()), false;
    // half is half a unit of the last digit written, the most that rounding can move a value. An
    // unknown value must be an empty field, so a 0 in its place fails.
    auto near = [](const QByteArray &text, double v, double half) {
        return std::isfinite(v) ? !text.isEmpty() && std::fabs(text.toDouble() - v) <= half
                                : text.isEmpty();
    };
    for (int i = 0; i < t.samples.size(); ++i) {
        // The file name is the first field and holds no comma here: the rest splits plainly.
        const QList<QByteArray> f = rows[i + 1].split(',');
        const TrackSample &s = t.samples[i];
        // Sample 10 of sampleTrack is compared like the others, so its latitude of 123 has to
        // appear unchanged. The extra 1e-12 absorbs floating-point error at the rounding limit.
        const bool ok = f.size() == 14 && near(f[2], s.time, 0.0005) &&
                        near(f[5], s.latitude, 0.5e-7 + 1e-12) &&
                        near(f[6], s.longitude, 0.5e-7 + 1e-12) && f[7] == (s.valid ? "1" : "0") &&
                        near(f[8], s.speedKmh, 0.0005) && near(f[9], s.course, 0.005) &&
                        near(f[10], s.altitude, 0.005);
        // The comma operator stores the explanation first and then returns false.
        if (!ok)
            return *why = QString("row %1: %2").arg(i).arg(QString(rows[i + 1])), false;
    }
    return true;
}

} // namespace

class TestTrackExportGeo : public QObject
{
    Q_OBJECT
    bool haveGpsbabel = false;
private slots:
    // Looked up once for the whole run. Tests that rest on gpsbabel skip without it, while the
    // real recordings merely lose that one comparison.
    void initTestCase() { haveGpsbabel = !QStandardPaths::findExecutable("gpsbabel").isEmpty(); }

    void gpx_throughGpsbabel_samePointsAndPositions()
    {
        if (!haveGpsbabel)
            QSKIP("gpsbabel is not installed");
        const Track t = sampleTrack();
        // The ampersand and angle brackets in the name must come out escaped, or the GPX would not
        // be well-formed XML.
        const QByteArray gpx = written(writeGpx, {{"/cam/A&B <1>.MP4", t}});
        QVERIFY(!gpx.isEmpty());
        // Three segments: before the no-fix pair, up to the out-of-range sample, after it.
        QCOMPARE(gpx.count("<trkseg>"), 3);
        QVERIFY(gpx.contains("<time>2017-05-12T12:00:00.000Z</time>"));
        // Sample 9 is a wall clock, so its time goes into a separate element without the Z.
        // Written as the usual time element it would claim to be UTC.
        QVERIFY(gpx.contains("<dc:localtime>2017-05-12T12:00:09.000</dc:localtime>"));
        QVERIFY(gpx.contains("A&amp;B &lt;1&gt;.MP4"));
        const QList<QByteArray> lines = throughGpsbabel(gpx);
        QCOMPARE(lines.size(), placeable(t));
        // gpsbabel's CSV has five decimals.
        const QList<QByteArray> first = lines.first().split(',');
        // Rounding to five decimals moves a value by up to 0.5e-5; the rest of the margin covers
        // the earlier rounding in the GPX.
        QVERIFY(std::fabs(first[0].trimmed().toDouble() - t.samples[0].latitude) <= 0.6e-5);
        QVERIFY(std::fabs(first[1].trimmed().toDouble() - t.samples[0].longitude) <= 0.6e-5);
    }

    void gpx_generatedRecordings_throughGpsbabel()
    {
        if (!haveGpsbabel)
            QSKIP("gpsbabel is not installed");
        QVector<fixtures::GpsFix> fixes = fixtures::drive(20);
        // One of the 20 fixes loses its validity, so 19 points must come through gpsbabel, and
        // twice that for two tracks.
        fixes[7].valid = false;
        const QString path = fixtures::gpsRecording("export-drive.mp4", fixtures::rmcCues(fixes));
        QVERIFY(!path.isEmpty());
        Track t;
        QVERIFY(readTrack(path, t));
        const QList<QByteArray> lines = throughGpsbabel(written(writeGpx, {{path, t}}));
        QCOMPARE(lines.size(), 19);
        QString why;
        QVERIFY2(csvMatches(written(writeCsv, {{"drive.mp4", t}}), t, &why), qPrintable(why));
        // The hand-made track adds what the generated drive may lack: unknown course and altitude,
        // a wall clock and a position out of range.
        QVERIFY2(csvMatches(written(writeCsv, {{"drive.mp4", sampleTrack()}}), sampleTrack(), &why),
                 qPrintable(why));
        // Two recordings in one file: both tracks.
        QCOMPARE(throughGpsbabel(written(writeGpx, {{path, t}, {path, t}})).size(), 38);
    }

    void realRecordings_roundTrip()
    {
        const QStringList paths = realRecordingsWithTrack();
        if (paths.isEmpty())
            QSKIP("no real recording with a track the player reads");
        qInfo("%d real recordings with a track", int(paths.size()));
        for (const QString &path : paths) {
            Track t;
            qInstallMessageHandler(silence);
            readTrack(path, t);
            // The handler is put back before the comparisons, so that messages from them are
            // printed again.
            qInstallMessageHandler(nullptr);
            if (haveGpsbabel)
                QCOMPARE(throughGpsbabel(written(writeGpx, {{path, t}})).size(), placeable(t));
            const QJsonDocument doc = QJsonDocument::fromJson(written(writeGeoJson, {{path, t}}));
            // The first feature is the whole route and each placeable fix adds one more, hence the
            // + 1.
            QCOMPARE(doc.object().value("features").toArray().size(), placeable(t) + 1);
        }
    }

    void kml_strictParse_schemaOrder()
    {
        const Track t = sampleTrack();
        const QByteArray kml = written(writeKml, {{"/cam/x.mp4", t}});
        QXmlStreamReader xml(kml);
        // Children of each element, in the order the KML 2.2 schema allows them.
        const QHash<QString, QStringList> order = {
            {"Document", {"name", "Style", "Folder"}},
            {"Folder", {"name", "description", "Placemark"}},
            {"Placemark",
             {"name", "description", "TimeStamp", "styleUrl", "ExtendedData", "MultiGeometry",
              "Point"}},
            {"LineString", {"tessellate", "coordinates"}},
            {"Point", {"coordinates"}},
        };
        // Each entry remembers how far its children have got in the allowed order. A child may
        // repeat that position, as several Placemarks do, or move on, but not go back.
        QVector<QPair<QString, int>> stack; // element, position in its parent's order
        int points = 0, lines = 0;
        QStringList pointCoordinates;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // Checked for each element, so one without the KML namespace fails even if its
                // name is right.
                QCOMPARE(xml.namespaceUri().toString(), QString("http://www.opengis.net/kml/2.2"));
                const QString name = xml.name().toString();
                // Parents missing from the table, such as ExtendedData, are not checked for the
                // order of their children.
                if (!stack.isEmpty() && order.contains(stack.last().first)) {
                    // -1 means the element is not allowed in this parent at all, which is reported
                    // apart from a wrong order.
                    const int at = order[stack.last().first].indexOf(name);
                    QVERIFY2(at >= 0, qPrintable(name + " in " + stack.last().first));
                    QVERIFY2(at >= stack.last().second,
                             qPrintable(name + " out of order in " + stack.last().first));
                    stack.last().second = at;
                }
                if (name == "Point")
                    ++points;
                if (name == "LineString")
                    ++lines;
                // readElementText also consumes the closing tag, so this element must not be
                // pushed: no end element would come to take it off the stack again.
                if (name == "coordinates" && stack.last().first == "Point")
                    pointCoordinates << xml.readElementText();
                else
                    stack << qMakePair(name, 0);
            } else if (xml.isEndElement()) {
                stack.removeLast();
            }
        }
        // The loop also ends at the first syntax error, so only this check tells a complete
        // document from a broken one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(points, placeable(t));
        // Samples 0 to 3, 6 to 9 and the lone sample 11: here even a single fix gets its own
        // LineString, while the GeoJSON route drops it.
        QCOMPARE(lines, 3);
        // lon,lat[,alt] with seven decimals.
        QCOMPARE(pointCoordinates.first(), QString("151.2092955,-33.8688197,12.3"));
        QCOMPARE(pointCoordinates.at(3).count(','), 1); // sample 3 has no altitude
        QVERIFY(kml.contains("<when>2017-05-12T12:00:00.000Z</when>"));
    }

    void geojson_readsBackEqual()
    {
        const Track t = sampleTrack();
        // Quotes and a line break in the path have to be escaped in JSON and come back unchanged
        // as the source property.
        const QByteArray bytes = written(writeGeoJson, {{"/cam/\"quoted\"\n.mp4", t}});
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        QVERIFY2(!doc.isNull(), qPrintable(error.errorString()));
        QCOMPARE(doc.object().value("type").toString(), QString("FeatureCollection"));
        const QJsonArray features = doc.object().value("features").toArray();
        QCOMPARE(features.size(), 1 + placeable(t));
        const QJsonObject route = features[0].toObject();
        QCOMPARE(route.value("properties").toObject().value("source").toString(),
                 QString("/cam/\"quoted\"\n.mp4"));
        QCOMPARE(route.value("geometry").toObject().value("type").toString(),
                 QString("MultiLineString"));
        // The lone fix between the out-of-range sample and the end is no line.
        QCOMPARE(route.value("geometry").toObject().value("coordinates").toArray().size(), 2);

        // Feature 0 is the route, so the points start at 1. The index moves on only for samples
        // that are placeable, which keeps features and samples in step.
        int k = 1;
        for (const TrackSample &s : t.samples) {
            // The longitude needs no check here, since sampleTrack keeps it within range
            // throughout.
            if (!(s.valid && std::fabs(s.latitude) <= 90))
                continue;
            const QJsonObject f = features[k++].toObject();
            const QJsonArray c = f.value("geometry").toObject().value("coordinates").toArray();
            const QJsonObject p = f.value("properties").toObject();
            QVERIFY(std::fabs(c[0].toDouble() - s.longitude) <= 0.5e-7);
            QVERIFY(std::fabs(c[1].toDouble() - s.latitude) <= 0.5e-7);
            // Altitude is held to one decimal, hence 0.05. When it is unknown, the coordinate
            // array has two members rather than a null third.
            if (std::isfinite(s.altitude))
                QVERIFY(std::fabs(c[2].toDouble() - s.altitude) <= 0.05);
            else
                QCOMPARE(c.size(), 2);
            QVERIFY(std::fabs(p.value("speed_kmh").toDouble() - s.speedKmh) <= 0.005);
            // An unknown course must be present as an explicit null: for a missing key QJsonValue
            // is undefined and isNull returns false.
            if (std::isfinite(s.course))
                QVERIFY(std::fabs(p.value("course").toDouble() - s.course) <= 0.05);
            else
                QVERIFY(p.value("course").isNull());
            QCOMPARE(p.value("t").toDouble(), s.time);
            QCOMPARE(p.value("clock").toString(), QString(trackClockName(s.clock)));
            const QDateTime back =
                QDateTime::fromString(p.value("time").toString(), Qt::ISODateWithMs);
            QCOMPARE(back.toMSecsSinceEpoch() -
                         (s.clock == TrackClock::Utc
                              ? 0
                              : QDateTime(back.date(), back.time(), Qt::UTC).toMSecsSinceEpoch() -
                                    back.toMSecsSinceEpoch()),
                     s.clockMs);
        }
    }

    void emptyAndHostile_validDocuments_refusedDeviceReported()
    {
        Track hostile;
        // None of these four values is a possible position, yet each sample claims to be valid, so
        // the writers have to drop them by range and finiteness.
        for (double v : {kNaN, std::numeric_limits<double>::infinity(), -1e308, 1e308}) {
            TrackSample s;
            s.valid = true;
            s.latitude = v;
            s.longitude = v;
            s.speedKmh = v;
            s.altitude = v;
            // The largest 64-bit clock tests that turning it into a date does not break a document
            // either.
            s.clockMs = std::numeric_limits<qint64>::max();
            s.clock = TrackClock::Utc;
            hostile.samples << s;
        }
        // No tracks at all, a nameless track without samples, and a name with a control character.
        // XML 1.0 forbids that character even in escaped form, so it cannot simply be passed on.
        const QVector<NamedTrack> cases[] = {{}, {{"", Track()}}, {{"x\x01y.mp4", hostile}}};
        for (const QVector<NamedTrack> &tracks : cases) {
            const QByteArray gpx = written(writeGpx, tracks);
            QXmlStreamReader g(gpx);
            while (!g.atEnd())
                g.readNext();
            QVERIFY2(!g.hasError(), qPrintable(g.errorString()));
            // No case holds a placeable fix, so a track point here would mean a broken position
            // got through.
            QVERIFY(!gpx.contains("<trkpt"));
            const QByteArray kml = written(writeKml, tracks);
            QXmlStreamReader k(kml);
            while (!k.atEnd())
                k.readNext();
            QVERIFY2(!k.hasError(), qPrintable(k.errorString()));
            QVERIFY(!QJsonDocument::fromJson(written(writeGeoJson, tracks)).isNull());
        }
        // A device that takes nothing: each writer says so.
        QBuffer closed;
        // The buffer was never opened, so each write to it fails and the writer has to pass that
        // on as false.
        QVERIFY(!writeGpx({{"a.mp4", sampleTrack()}}, closed));
        QVERIFY(!writeKml({{"a.mp4", sampleTrack()}}, closed));
        QVERIFY(!writeGeoJson({{"a.mp4", sampleTrack()}}, closed));
        // Routed through the one entry point.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Only the success of the dispatch by format is checked here; the contents are covered by
        // the tests above.
        QVERIFY(writeTracks(TrackFormat::GeoJson, {{"a.mp4", sampleTrack()}}, buffer));
    }
};

DASHCAM_TEST_MAIN(TestTrackExportGeo)
#include "tst_trackexportgeo.moc"
