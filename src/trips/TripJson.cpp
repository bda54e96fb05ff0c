/*
 * Writes grouped trips as nested JSON: scanJson holds the folder, tripJson each trip with its
 * moments, and clipJson each camera's clip. Values that are not known go through small helpers
 * that give null, while some keys are written only when they apply, so a reader has to allow for
 * both. Times are wall-clock text without a zone, lengths are in seconds.
 */
#include "trips/TripJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

QJsonValue rounded(double value, int decimals)
{
    // JSON has no NaN or infinity, so such a value becomes null.
    if (!std::isfinite(value))
        return QJsonValue();
    // With 3 decimals 12.34567 is scaled to 12345.67, rounded to 12346 and written as 12.346.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonValue timeValue(WallMs time)
{
    return time == kNoStart ? QJsonValue() : QJsonValue(isoWallTime(time));
}

QJsonObject clipJson(const Clip &clip)
{
    QJsonObject o;
    o["camera"] = cameraLabel(clip.name);
    o["path"] = clip.path;
    o["kind"] = QString::fromLatin1(clipKindName(clip.kind()));
    o["duration"] = rounded(clip.duration, 3);
    o["start"] = timeValue(clip.start);
    o["start_from"] = QString::fromLatin1(startSourceName(clip.startFrom));
    if (!clip.name.scheme.isEmpty())
        o["scheme"] = clip.name.scheme;
    // Written only when false: a clip without this key was readable.
    if (!clip.readable)
        o["readable"] = false;
    if (clip.hasTrack)
        o["distance_km"] = rounded(clip.distanceKm, 3);
    return o;
}

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// A card's event folder: "saved" or "sentry", and what its event.json says, as written.
QJsonObject eventJson(const CardEvent &e, WallMs tripStart)
{
    QJsonObject o;
    o["folder"] = e.folder;
    o["kind"] = e.kind == ClipKind::Parking ? QStringLiteral("sentry") : QStringLiteral("saved");
    o["described"] = e.described;
    o["reason"] = textOrNull(e.reason);
    o["timestamp"] = timeValue(e.timestamp);
    // Seconds from the trip's start, negative for an event stamped before it; null when either
    // time is unknown.
    o["offset"] = e.timestamp != kNoStart && tripStart != kNoStart
                      ? QJsonValue((e.timestamp - tripStart) / 1000.0)
                      : QJsonValue();
    o["city"] = textOrNull(e.city);
    // Both coordinates depend on the same test, so they are null together or numbers together.
    o["est_lat"] = e.hasPlace() ? QJsonValue(e.latitude) : QJsonValue();
    o["est_lon"] = e.hasPlace() ? QJsonValue(e.longitude) : QJsonValue();
    o["camera"] = textOrNull(e.camera);
    o["thumbnail"] = textOrNull(e.thumbnail);
    return o;
}

} // namespace

QString isoWallTime(WallMs time)
{
    if (time == kNoStart)
        return QString();
    // The milliseconds hold the wall-clock digits as if they were UTC. Reading them back in UTC
    // gives the same digits on any computer, where local time would shift them.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
    // 2000 gives "1970-01-01T00:00:02" and 1500 gives "1970-01-01T00:00:01.500".
    return when.toString(time % 1000 == 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                                          : QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QJsonObject tripJson(const Trip &trip)
{
    QJsonObject o;
    o["start"] = timeValue(trip.start);
    o["duration"] = rounded(trip.duration, 3);
    // Without a track the distance is null, while the two speeds below are left out altogether.
    o["distance_km"] = trip.hasDistance ? rounded(trip.distanceKm, 3) : QJsonValue();
    if (trip.hasDistance) {
        o["max_kmh"] = rounded(trip.maxKmh, 1);
        o["average_kmh"] = rounded(trip.averageKmh, 1);
    }
    o["clips"] = trip.clipCount;
    o["event"] = trip.hasEvent;
    o["parking"] = trip.hasParking;
    o["manual"] = trip.hasManual;
    if (!trip.events.isEmpty()) {
        QJsonArray events;
        for (const CardEvent &e : trip.events)
            events.append(eventJson(e, trip.start));
        o["events"] = events;
    }
    QJsonArray moments;
    for (const Moment &m : trip.moments) {
        QJsonObject mo;
        mo["start"] = timeValue(m.start);
        mo["duration"] = rounded(m.duration, 3);
        mo["kind"] = QString::fromLatin1(clipKindName(m.kind()));
        QJsonArray cameras;
        for (const Clip &c : m.clips)
            cameras.append(clipJson(c));
        mo["cameras"] = cameras;
        moments.append(mo);
    }
    o["moments"] = moments;
    return o;
}

QByteArray scanJson(const QString &folder, const QVector<Trip> &trips)
{
    QJsonObject root;
    root["folder"] = folder;
    int clips = 0;
    QJsonArray list;
    for (const Trip &t : trips) {
        // Adds up the clips kept in the trips, so a recording that grouping dropped as a duplicate
        // is not counted.
        clips += t.clipCount;
        list.append(tripJson(t));
    }
    root["clips"] = clips;
    root["trips"] = list;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
