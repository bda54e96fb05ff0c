// Nextbase (newer models): a top-level "gdat" box whose payload is the Base64 text of one
// JSON object, {"cameraModel": …, "gpsData": [{"datetime", "lat", "lon", "speed" (mph),
// "bearing", "xAcc", "yAcc", "zAcc", "gpsStatus"}, …]}. Values come as numbers or as numeric
// strings; only rows with gpsStatus "A" are fixes. "datetime" is ISO 8601, UTC unless it
// names a zone.
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr qint64 kMaxPayload = 32 << 20;
constexpr int kMaxRows = 1 << 20;

double numberOf(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return TrackSample::kUnknown;
}

void clockOf(const QString &text, TrackSample &s)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return;
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC); // no zone written: UTC
    s.clockMs = t.toMSecsSinceEpoch();
    s.clock = TrackClock::Utc;
}

} // namespace

bool recogniseNextbaseGdat(ByteSource &source)
{
    // Base64 of a JSON object starts "ey" ("{" and a quote or a letter).
    Mp4Box gdat;
    return mp4FindPath(source, {fourcc("gdat")}, gdat) &&
           source.read(gdat.payloadOffset(), 2) == "ey";
}

bool readNextbaseGdat(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box gdat;
    if (!mp4FindPath(source, {fourcc("gdat")}, gdat))
        return false;
    const QByteArray json = QByteArray::fromBase64(mp4Payload(source, gdat, kMaxPayload).trimmed());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject() || !doc.object().value("gpsData").isArray())
        return false;
    for (const QJsonValue &row : doc.object().value("gpsData").toArray()) {
        if (track.samples.size() >= kMaxRows)
            break;
        const QJsonObject o = row.toObject();
        TrackSample s;
        clockOf(o.value("datetime").toString(), s);
        const double lat = numberOf(o.value("lat")), lon = numberOf(o.value("lon"));
        const double mph = numberOf(o.value("speed")), bearing = numberOf(o.value("bearing"));
        if (mph >= 0 && mph < 1000)
            s.speedKmh = mph * 1.609344;
        if (bearing >= 0 && bearing <= 360)
            s.course = bearing;
        const double x = numberOf(o.value("xAcc")), y = numberOf(o.value("yAcc")),
                     z = numberOf(o.value("zAcc"));
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            s.hasAccel = true;
            s.accelX = x;
            s.accelY = y;
            s.accelZ = z;
        }
        s.valid = o.value("gpsStatus").toString() == "A" && std::isfinite(lat) &&
                  std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180 &&
                  !(lat == 0 && lon == 0);
        if (s.valid) {
            s.latitude = lat;
            s.longitude = lon;
        }
        track.samples.append(s);
    }
    if (track.samples.isEmpty())
        return false;
    track.form = QStringLiteral("nextbase-gdat");
    return true;
}
