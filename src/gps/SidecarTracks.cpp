#include "gps/SidecarTracks.h"
#include "gps/TextFields.h"

#include "gps/CameraReaders.h"
#include "gps/NmeaEpoch.h"
#include "gps/NmeaText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;
constexpr qint64 kDayMs = 24 * 3600 * 1000LL;

QByteArray sidecarText(ByteSource &source)
{
    return source.read(0, qMin(source.size(), kMaxSidecarBytes));
}

// Lines split at CR, LF or NUL (NUL-padded text and NUL-separated sentences both occur).
template <typename Each> void forEachLine(const QByteArray &text, Each each)
{
    const char *p = text.constData();
    const int n = text.size();
    int start = 0;
    while (start < n) {
        int end = start;
        while (end < n && p[end] != '\n' && p[end] != '\r' && p[end] != '\0')
            ++end;
        if (end > start && end - start <= kMaxTextLine &&
            !each(QByteArray::fromRawData(p + start, end - start)))
            return;
        start = end + 1;
    }
}

bool inRange(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
           std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
}

// Repeats and rows that go back in time restate old fixes: only rows that move the clock on are
// kept (a row without a clock is kept where it stands).
bool appendInOrder(Track &track, const TrackSample &sample)
{
    if (track.samples.size() >= kMaxSidecarSamples)
        return false;
    if (sample.hasClock()) {
        for (int i = track.samples.size() - 1; i >= 0; --i) {
            const TrackSample &last = track.samples.at(i);
            if (!last.hasClock())
                continue;
            if (sample.clockMs <= last.clockMs)
                return true;
            break;
        }
    }
    track.samples.append(sample);
    return true;
}

// "[1784358211371]" in front of a BlackVue line: the camera's wall clock in milliseconds.
qint64 stampOf(QByteArray &line)
{
    if (!line.startsWith('['))
        return TrackSample::kNoClock;
    const int close = line.indexOf(']');
    if (close < 2 || close > 20)
        return TrackSample::kNoClock;
    bool ok = false;
    const qint64 ms = line.mid(1, close - 1).toLongLong(&ok);
    line = line.mid(close + 1);
    return ok && ms >= 0 ? ms : TrackSample::kNoClock;
}

// RMC sentences with their GSENSOR lines, optionally behind BlackVue stamps. `stamps` receives
// each kept sample's stamp (kNoClock for none).
bool readNmeaText(ByteSource &source, Track &track, QVector<qint64> *stamps)
{
    track = Track();
    const QByteArray text = sidecarText(source);
    // One sample per RMC at most: made room for at once, a long log's samples are not copied
    // again and again as they grow.
    track.samples.reserve(int(qMin<qint64>(text.count("RMC,"), kMaxSidecarSamples)));
    bool lastKept = false;
    NmeaEpoch epoch;
    forEachLine(text, [&](const QByteArray &raw) {
        QByteArray line = raw;
        const qint64 stamp = stampOf(line);
        TrackSample sample;
        // GGA, VTG and GSENSOR lines belong to the fix before them (GGA also to the one after);
        // one before any kept fix has none to belong to.
        if (epoch.read(line, sample, lastKept ? &track.samples.last() : nullptr) ==
            NmeaEpoch::Line::Fix) {
            const int before = track.samples.size();
            if (!appendInOrder(track, sample))
                return false;
            lastKept = track.samples.size() > before;
            if (lastKept && stamps)
                stamps->append(stamp);
        }
        return true;
    });
    if (track.samples.isEmpty())
        return false;
    track.form = QStringLiteral("nmea-sidecar");
    return true;
}

bool validClock(qint64 ms)
{
    return ms != TrackSample::kNoClock;
}

} // namespace

// ---- recognising: a look at the head of the file ---------------------------------------------

namespace {

// The head a sidecar is recognised by: its lines are short, so a form shows within it.
constexpr qint64 kSidecarHead = 64 * 1024;

QByteArray sidecarHead(ByteSource &source)
{
    return source.read(0, kSidecarHead);
}

} // namespace

bool recogniseNmeaText(ByteSource &source)
{
    const QByteArray head = sidecarHead(source);
    bool found = false;
    forEachLine(head, [&](const QByteArray &raw) {
        QByteArray line = raw;
        stampOf(line);
        const int dollar = line.indexOf('$');
        found = dollar >= 0 && line.mid(dollar + 3, 4) == "RMC,";
        return !found;
    });
    return found;
}

bool recognise70maiCsv(ByteSource &source)
{
    bool found = false;
    forEachLine(sidecarHead(source), [&](const QByteArray &raw) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            return true;
        found = line == "$V02";
        return false;
    });
    return found;
}

bool recogniseGpx(ByteSource &source)
{
    const QByteArray head = sidecarHead(source);
    int at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && std::isspace(uchar(head[at])))
        ++at;
    return at < head.size() && head[at] == '<';
}

bool recogniseEscortMap(ByteSource &source)
{
    bool found = false;
    forEachLine(sidecarHead(source), [&](const QByteArray &raw) {
        const QByteArray line = raw.trimmed();
        found = (line.startsWith("A,") || line.startsWith("V,")) && line.count(',') >= 10;
        return !found;
    });
    return found;
}

bool recogniseBlackVue3gf(ByteSource &source)
{
    return source.size() >= 10;
}

// ---- BlackVue .gps ---------------------------------------------------------------------------

bool readBlackVueGpsSidecar(ByteSource &source, Track &track, qint64 clipStartMs)
{
    QVector<qint64> stamps;
    if (!readNmeaText(source, track, &stamps))
        return false;
    // The stamp is the camera's local clock; the fix keeps the RMC's UTC date and time and the
    // stamp only places the line in the recording.
    qint64 base = clipStartMs;
    for (int i = 0; i < stamps.size() && !validClock(base); ++i)
        base = stamps.at(i);
    bool stamped = false;
    for (int i = 0; i < track.samples.size(); ++i) {
        if (validClock(stamps.at(i)) && validClock(base)) {
            track.samples[i].time = double(stamps.at(i) - base) / 1000.0;
            stamped = true;
        }
    }
    // A stamp far from the name's clock is not the same wall clock: keep the spacing only.
    if (stamped && validClock(clipStartMs) && std::fabs(track.samples.first().time) > 86400)
        return readBlackVueGpsSidecar(source, track, TrackSample::kNoClock);
    track.form = QStringLiteral("blackvue-gps-sidecar");
    return true;
}

bool readBlackVueGpsSidecar(ByteSource &source, Track &track)
{
    return readBlackVueGpsSidecar(source, track, TrackSample::kNoClock);
}

// ---- BlackVue .3gf ---------------------------------------------------------------------------

bool readBlackVue3gfSidecar(ByteSource &source, Track &track)
{
    track = Track();
    constexpr int kRecord = 10;
    const qint64 total = qMin<qint64>(source.size(), qint64(kRecord) * kMaxSidecarSamples);
    constexpr qint64 kChunk = kRecord * 4096;
    quint32 previous = 0;
    for (qint64 at = 0; at + kRecord <= total; at += kChunk) {
        const QByteArray chunk = source.read(at, qMin(kChunk, total - at));
        const uchar *p = reinterpret_cast<const uchar *>(chunk.constData());
        for (int i = 0; i + kRecord <= chunk.size(); i += kRecord) {
            const quint32 ms = qFromBigEndian<quint32>(p + i);
            if (ms == 0xFFFFFFFFu)
                goto done; // the end marker; 0xFF padding follows
            // A sensor at rest still reads 1 g: a record of zeros is unwritten space (a
            // preallocated file), and so is all that follows it.
            if (std::all_of(p + i, p + i + kRecord, [](uchar b) { return b == 0; }))
                goto done;
            // Headerless: a step back in the record times means these bytes are not (or no
            // longer) accelerometer records.
            if (ms < previous)
                goto done;
            previous = ms;
            TrackSample s;
            s.time = ms / 1000.0;
            s.hasAccel = true;
            // Sources disagree on the scale (one divides by 10); the sheet's recommendation, and
            // the real sample, give 1/128 g per count: about 1 g at rest on the vertical axis.
            s.accelX = qFromBigEndian<qint16>(p + i + 4) / 128.0;
            s.accelY = qFromBigEndian<qint16>(p + i + 6) / 128.0;
            s.accelZ = qFromBigEndian<qint16>(p + i + 8) / 128.0;
            track.samples.append(s);
        }
    }
done:
    // A recording starts its records at (or near) 0 ms; anything else is not this form.
    if (track.samples.isEmpty() || track.samples.first().time > 60) {
        track = Track();
        return false;
    }
    track.form = QStringLiteral("blackvue-3gf-sidecar");
    return true;
}

// ---- 70mai $V02 ------------------------------------------------------------------------------

namespace {

// Without extension and channel letter, lower case: "no20260427-024354-000037".
QString videoKey(const QString &name)
{
    QString base = QFileInfo(name.trimmed()).completeBaseName();
    if (!base.isEmpty() && base.back().isLetter())
        base.chop(1);
    return base.toLower();
}

bool readV02(ByteSource &source, const QString *video, Track &track)
{
    track = Track();
    const QByteArray text = sidecarText(source);
    bool header = false, first = true;
    const QString wanted = video ? videoKey(*video) : QString();
    forEachLine(text, [&](const QByteArray &raw) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            return true;
        if (first) {
            first = false;
            header = line == "$V02";
            return header;
        }
        if (line == "$V02")
            return true; // a new session in the same log
        const QList<QByteArray> f = splitFields(line, ',');
        if (f.size() < 10)
            return true;
        bool okTime = false, okLat = false, okLon = false;
        const qint64 seconds = f[0].toLongLong(&okTime);
        const double lat = f[2].toDouble(&okLat), lon = f[3].toDouble(&okLon);
        if (!okTime || seconds <= 0 || seconds > 0xFFFFFFFFLL || (f[1] != "A" && f[1] != "V"))
            return true;
        if (video && (f[9] == "0" || videoKey(QString::fromLatin1(f[9])) != wanted))
            return true;
        TrackSample s;
        // The firmware writes its clock 8 hours behind UTC (its default zone is UTC+8); the
        // file names of the videos it logged confirm the shift.
        s.clockMs = (seconds + 8 * 3600) * 1000;
        s.clock = TrackClock::Utc;
        if (okLat && okLon) {
            s.latitude = lat;
            s.longitude = lon;
        }
        s.valid = f[1] == "A" && okLat && okLon && inRange(lat, lon);
        bool ok = false;
        const double bearing = f[4].toDouble(&ok);
        if (ok && std::isfinite(bearing))
            s.course = bearing / 100;
        const double speed = f[5].toDouble(&ok);
        if (ok && std::isfinite(speed) && speed >= 0)
            s.speedKmh = speed / 100 * 3.6;
        bool okX = false, okY = false, okZ = false;
        const double ax = f[6].toDouble(&okX), ay = f[7].toDouble(&okY), az = f[8].toDouble(&okZ);
        if (okX && okY && okZ && std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az)) {
            s.hasAccel = true;
            s.accelX = ax / 100;
            s.accelY = ay / 100;
            s.accelZ = az / 100;
        }
        // Up to three lines share a second; they restate position, speed and course and
        // differ only in the accelerometer, so the first of each second is the fix.
        return appendInOrder(track, s);
    });
    if (!header || track.samples.isEmpty()) {
        track = Track();
        return false;
    }
    track.form = QStringLiteral("70mai-v02-sidecar");
    return true;
}

} // namespace

bool read70maiCsv(ByteSource &source, Track &track)
{
    return readV02(source, nullptr, track);
}

bool read70maiCsvForVideo(ByteSource &source, const QString &videoFileName, Track &track)
{
    return readV02(source, &videoFileName, track);
}

// ---- plain NMEA ------------------------------------------------------------------------------

bool readNmeaSidecar(ByteSource &source, Track &track)
{
    return readNmeaText(source, track, nullptr);
}

// ---- GPX -------------------------------------------------------------------------------------

namespace {

constexpr int kMaxXmlDepth = 64;

qint64 isoClock(const QString &text)
{
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        return TrackSample::kNoClock;
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC); // GPX times are UTC; a zone-less one is read as such
    return t.toMSecsSinceEpoch();
}

double xmlNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : TrackSample::kUnknown;
}

} // namespace

bool readGpxSidecar(ByteSource &source, Track &track)
{
    track = Track();
    const QByteArray bytes = sidecarText(source);
    // Files named .gpx that hold NMEA text (one camera brand writes them) are not XML.
    int at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size() && std::isspace(uchar(bytes[at])))
        ++at;
    if (at >= bytes.size() || bytes[at] != '<')
        return false;

    QXmlStreamReader xml(bytes);
    int depth = 0;
    bool rootSeen = false, inPoint = false;
    int pointDepth = 0;
    TrackSample point;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // No document type: its entities are the way to make a small file expand.
            track = Track();
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxXmlDepth)
                break;
            const QStringRef name = xml.name();
            if (!rootSeen) {
                rootSeen = true;
                if (name != QLatin1String("gpx"))
                    return false;
                continue;
            }
            if (name == QLatin1String("trkpt")) {
                inPoint = true;
                pointDepth = depth;
                point = TrackSample();
                const double lat = xmlNumber(xml.attributes().value("lat").toString());
                const double lon = xmlNumber(xml.attributes().value("lon").toString());
                point.latitude = lat;
                point.longitude = lon;
                point.valid = inRange(lat, lon);
            } else if (inPoint) {
                // Speed and course sit in the point (GPX 1.0) or in its extensions (1.1).
                if (name == QLatin1String("ele")) {
                    point.altitude = xmlNumber(xml.readElementText());
                    --depth;
                } else if (name == QLatin1String("time")) {
                    point.clockMs = isoClock(xml.readElementText());
                    point.clock = point.hasClock() ? TrackClock::Utc : TrackClock::None;
                    --depth;
                } else if (name == QLatin1String("speed")) {
                    const double v = xmlNumber(xml.readElementText());
                    if (v >= 0)
                        point.speedKmh = v * 3.6;
                    --depth;
                } else if (name == QLatin1String("course")) {
                    point.course = xmlNumber(xml.readElementText());
                    --depth;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (inPoint && depth == pointDepth) {
                inPoint = false;
                if (!appendInOrder(track, point))
                    break;
            }
            --depth;
        }
    }
    // A broken tail keeps the points read before it; a document that is not GPX gives none.
    if (!rootSeen || track.samples.isEmpty()) {
        track = Track();
        return false;
    }
    track.form = QStringLiteral("gpx-sidecar");
    return true;
}

// ---- Escort .map -----------------------------------------------------------------------------

bool readEscortMap(ByteSource &source, Track &track)
{
    track = Track();
    const QByteArray text = sidecarText(source);
    int bad = 0;
    QByteArray record;
    auto take = [&](const QByteArray &raw) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            return true;
        // A,DDMMYY,hhmmss,DDmm.mmmm,N,DDDmm.mmmm,E,kmh,ax,ay,az — one relative adds an
        // altitude ("331.0M") before the accelerometer.
        QList<QByteArray> f = splitFields(line, ',');
        if (f.size() == 12 && f[8].endsWith('M'))
            f.removeAt(8);
        if (f.size() != 11 || (f[0] != "A" && f[0] != "V") || f[1].size() != 6 || f[2].size() < 6) {
            // The form is one record after another: text that is not is not this form.
            return ++bad < 4 || !track.isEmpty();
        }
        bool okD = false, okT = false;
        const int ddmmyy = f[1].toInt(&okD);
        const double hhmmss = f[2].toDouble(&okT);
        if (!okD || !okT || ddmmyy < 0 || !(hhmmss >= 0 && hhmmss < 240000))
            return true;
        const int hour = int(hhmmss / 10000), minute = int(hhmmss / 100) % 100;
        TrackSample s;
        s.clockMs = clockFromFields(2000 + ddmmyy % 100, ddmmyy / 100 % 100, ddmmyy / 10000, hour,
                                    minute, hhmmss - hour * 10000 - minute * 100);
        if (!s.hasClock())
            return true;
        // The file name's clock; whether the camera keeps it in UTC is not known.
        s.clock = TrackClock::Local;
        bool okLat = false, okLon = false, okSpeed = false;
        double lat = nmeaDegrees(std::fabs(f[3].toDouble(&okLat)));
        double lon = nmeaDegrees(std::fabs(f[5].toDouble(&okLon)));
        if (f[4] == "S")
            lat = -lat;
        if (f[6] == "W")
            lon = -lon;
        if (okLat && okLon) {
            s.latitude = lat;
            s.longitude = lon;
        }
        s.valid = f[0] == "A" && okLat && okLon && inRange(lat, lon);
        const double kmh = f[7].toDouble(&okSpeed);
        if (okSpeed && std::isfinite(kmh) && kmh >= 0)
            s.speedKmh = kmh;
        bool okX = false, okY = false, okZ = false;
        QByteArray z = f[10];
        if (z.endsWith(';'))
            z.chop(1);
        const double ax = f[8].toDouble(&okX), ay = f[9].toDouble(&okY), az = z.toDouble(&okZ);
        if (okX && okY && okZ && std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az)) {
            s.hasAccel = true;
            s.accelX = ax;
            s.accelY = ay;
            s.accelZ = az;
        }
        return appendInOrder(track, s);
    };
    // Records end with ';' and usually a line break too.
    forEachLine(text, [&](const QByteArray &line) {
        int start = 0;
        while (start < line.size()) {
            int end = line.indexOf(';', start);
            if (end < 0)
                end = line.size();
            if (!take(line.mid(start, end - start)))
                return false;
            start = end + 1;
        }
        return true;
    });
    if (track.samples.isEmpty())
        return false;
    track.form = QStringLiteral("escort-map-sidecar");
    return true;
}

// ---- placing sidecar samples in the recording -----------------------------------------------

qint64 clipStartFromName(const QString &baseName)
{
    // Digit runs of the name, e.g. "NO20260427-024354-000037F" → 20260427, 024354, 000037.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QStringList runs;
    auto it = digits.globalMatch(baseName);
    while (it.hasNext())
        runs << it.next().captured();
    auto at = [](const QString &s, int pos, int len) { return s.midRef(pos, len).toInt(); };
    for (int i = 0; i < runs.size(); ++i) {
        const QString &r = runs.at(i);
        qint64 ms = TrackSample::kNoClock;
        if (r.size() == 14) // YYYYMMDDhhmmss
            ms = clockFromFields(at(r, 0, 4), at(r, 4, 2), at(r, 6, 2), at(r, 8, 2), at(r, 10, 2),
                                 at(r, 12, 2));
        else if (r.size() == 8 && i + 1 < runs.size() && runs.at(i + 1).size() == 6) {
            const QString &t = runs.at(i + 1); // YYYYMMDD hhmmss
            ms = clockFromFields(at(r, 0, 4), at(r, 4, 2), at(r, 6, 2), at(t, 0, 2), at(t, 2, 2),
                                 at(t, 4, 2));
        } else if (r.size() == 6 && i + 1 < runs.size() && runs.at(i + 1).size() == 6) {
            const QString &t = runs.at(i + 1); // yymmdd hhmmss
            ms = clockFromFields(2000 + at(r, 0, 2), at(r, 2, 2), at(r, 4, 2), at(t, 0, 2),
                                 at(t, 2, 2), at(t, 4, 2));
        } else if (r.size() == 4 && i + 5 < runs.size()) {
            bool pairs = true; // YYYY MM DD hh mm ss
            for (int k = 1; k <= 5; ++k)
                pairs = pairs && runs.at(i + k).size() == 2;
            if (pairs)
                ms = clockFromFields(r.toInt(), runs.at(i + 1).toInt(), runs.at(i + 2).toInt(),
                                     runs.at(i + 3).toInt(), runs.at(i + 4).toInt(),
                                     runs.at(i + 5).toInt());
        }
        if (validClock(ms) && ms >= clockFromFields(1990, 1, 1, 0, 0, 0))
            return ms;
    }
    return TrackSample::kNoClock;
}

void placeByClock(Track &track, qint64 clipStartMs)
{
    int first = -1;
    for (int i = 0; i < track.samples.size(); ++i) {
        if (track.samples.at(i).hasTime())
            return;
        if (first < 0 && track.samples.at(i).hasClock())
            first = i;
    }
    if (first < 0)
        return;
    const TrackSample &f = track.samples.at(first);
    double offset = 0; // seconds of the first clocked sample in the recording
    if (validClock(clipStartMs)) {
        const qint64 diff = f.clockMs - clipStartMs;
        if (f.clock == TrackClock::Utc) {
            // The zone is unknown but a whole number of quarter hours; a first fix up to a
            // minute before the named second is usual (the name is taken after the first frame
            // is written on some cameras, and the fix lags).
            qint64 r = (diff + 60000) % kQuarterHourMs;
            if (r < 0)
                r += kQuarterHourMs;
            offset = (r - 60000) / 1000.0;
        } else if (diff > -60000 && diff < kDayMs) {
            offset = diff / 1000.0;
        }
    }
    const qint64 base = f.clockMs;
    for (TrackSample &s : track.samples)
        if (s.hasClock())
            s.time = offset + double(s.clockMs - base) / 1000.0;
}
