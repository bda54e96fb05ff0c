#include "gps/CameraTrack.h"

#include "gps/NmeaText.h"
#include "gps/TrackLoader.h"

// First cut: the classic forms only; the dispatcher over the camera forms replaces it.
bool readTrack(const QString &path, Track &track, const std::atomic<bool> *stop)
{
    track = Track();
    if (stop && stop->load())
        return false;
    QVector<VcLocation> locations;
    if (readSubtitleTrack(path, locations))
        track = trackFromLocations(locations, QStringLiteral("nmea-subtitle"));
    else if (readBoxTrack(path, locations))
        track = trackFromLocations(locations, QStringLiteral("gps0"));
    return !track.isEmpty();
}

bool readEmbeddedTrack(ByteSource &, Track &track)
{
    track = Track();
    return false;
}

Track trackFromLocations(const QVector<VcLocation> &locations, const QString &form)
{
    Track track;
    track.form = form;
    for (const VcLocation &l : locations) {
        TrackSample s;
        s.valid = l.valid;
        s.latitude = l.latitude;
        s.longitude = l.longitude;
        s.speedKmh = l.speed;
        s.hasAccel = l.gsensorX != 0 || l.gsensorY != 0 || l.gsensorZ != 0;
        s.accelX = l.gsensorX;
        s.accelY = l.gsensorY;
        s.accelZ = l.gsensorZ;
        track.samples.append(s);
    }
    return track;
}

QVector<VcLocation> locationsFromTrack(const Track &track)
{
    QVector<VcLocation> locations;
    locations.reserve(track.samples.size());
    for (const TrackSample &s : track.samples) {
        VcLocation l;
        l.valid = s.valid;
        l.latitude = std::isfinite(s.latitude) ? s.latitude : 0;
        l.longitude = std::isfinite(s.longitude) ? s.longitude : 0;
        l.speed = std::isfinite(s.speedKmh) ? s.speedKmh : 0;
        l.gsensorX = s.accelX;
        l.gsensorY = s.accelY;
        l.gsensorZ = s.accelZ;
        locations.append(l);
    }
    return locations;
}
