#include "gps/CameraTrack.h"

#include "gps/CameraReaders.h"
#include "gps/NmeaText.h"
#include "gps/PhantomFixes.h"
#include "gps/SidecarTracks.h"
#include "gps/TrackForms.h"
#include "media/MediaPath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Keeps the first track with a fix; one with samples but no fix only until a later source has
// fixes. True once `best` has a fix.
bool offer(Track &best, Track &&candidate)
{
    if (candidate.isEmpty())
        return best.validCount() > 0;
    if (best.isEmpty() || (best.validCount() == 0 && candidate.validCount() > 0))
        best = std::move(candidate);
    return best.validCount() > 0;
}

// Sidecars beside the recording: its base name with each sidecar suffix in any case, also
// without a trailing channel letter (one BlackVue .gps serves "_NF" and "_NR"), in the order of
// the table's suffixes (the accelerometer file last, since it has no fix).
QStringList sidecarsBeside(const QFileInfo &recording)
{
    const QDir dir = recording.absoluteDir();
    QStringList bases{recording.completeBaseName().toLower()};
    const QString base = bases.first();
    if (base.size() > 1 && base.back().isLetter() && base.at(base.size() - 2).isLetter())
        bases << base.left(base.size() - 1);
    // One listing of the folder; names match in any case, as on the card.
    struct Found
    {
        int rank;
        QString path;
    };
    QVector<Found> all;
    const QStringList &suffixes = sidecarSuffixes();
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const int dot = name.lastIndexOf('.');
        if (dot <= 0 || name == recording.fileName())
            continue;
        const int kind = suffixes.indexOf(name.mid(dot + 1).toLower());
        const int b = bases.indexOf(name.left(dot).toLower());
        if (kind >= 0 && b >= 0)
            all.append({kind * 2 + b, dir.filePath(name)});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Found &a, const Found &b) { return a.rank < b.rank; });
    QStringList found;
    for (const Found &f : all)
        found << f.path;
    return found;
}

// One sidecar or log file through the table's rows of its carrier.
Track readSidecar(const QString &path, TrackCarrier carrier, const TrackContext &context,
                  const std::atomic<bool> *stop)
{
    Track track;
    FileByteSource source(path);
    source.setStop(stop);
    if (source.isOpen())
        readForms(source, carrier, QFileInfo(path).suffix(), context, track);
    return track;
}

// A 70mai card keeps one hidden "GPSData<n>.txt" at its root for all videos, which sit a folder
// or two below: look in the recording's folder and up to three above it.
QStringList cardLogs(const QFileInfo &recording)
{
    QStringList logs;
    QDir dir = recording.absoluteDir();
    for (int level = 0; level < 4; ++level) {
        const QStringList names = dir.entryList({"GPSData*.txt", ".GPSData*.txt"},
                                                QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : names)
            logs << dir.filePath(name);
        if (!dir.cdUp())
            break;
    }
    return logs;
}

// The classic sample record carries its date as three fields in source order and the time of
// day on the satellite clock.
qint64 classicClock(const VcLocation &l, bool yearFirst)
{
    const int year = yearFirst ? l.date1 : l.date3;
    const int day = yearFirst ? l.date3 : l.date1;
    return clockFromFields(2000 + year, l.date2, day, l.hour, l.minute, l.second);
}

bool readTrackOfAnyForm(const QString &path, Track &track, const std::atomic<bool> *stop)
{
    track = Track();
    // The check every reader of recordings makes: a named pipe would block FFmpeg and QFile.
    if (!checkMediaPath(path).ok() || stopped(stop))
        return false;
    const QFileInfo info(path);

    TrackContext context;
    context.clipStartMs = clipStartFromName(info.completeBaseName());
    if (sidecarSuffixes().contains(info.suffix().toLower())) {
        // A sidecar opened on its own: its own form, placed by its name.
        track = readSidecar(path, TrackCarrier::Sidecar, context, stop);
        return !track.isEmpty();
    }

    Track best;
    {
        FileByteSource source(path);
        source.setStop(stop);
        Track embedded;
        readForms(source, TrackCarrier::Embedded, QString(), context, embedded, stop);
        if (stopped(stop))
            return false;
        if (offer(best, std::move(embedded))) {
            track = std::move(best);
            return true;
        }
    }

    context.video = info.fileName();
    for (const QString &sidecar : sidecarsBeside(info)) {
        if (stopped(stop))
            return false;
        if (offer(best, readSidecar(sidecar, TrackCarrier::Sidecar, context, stop)))
            break;
    }
    if (best.validCount() == 0) {
        for (const QString &log : cardLogs(info)) {
            if (stopped(stop))
                return false;
            if (offer(best, readSidecar(log, TrackCarrier::CardLog, context, stop)))
                break;
        }
    }
    track = std::move(best);
    return !track.isEmpty();
}

} // namespace

bool readTrack(const QString &path, Track &track, const std::atomic<bool> *stop)
{
    const bool found = readTrackOfAnyForm(path, track, stop);
    markPhantomFixes(track);
    return found;
}

bool readEmbeddedTrack(ByteSource &source, Track &track, const std::atomic<bool> *stop)
{
    return readForms(source, TrackCarrier::Embedded, QString(), TrackContext(), track, stop);
}

Track trackFromLocations(const QVector<VcLocation> &locations, const QString &form)
{
    // NMEA text gives day, month, year; the gps0 box year, month, day.
    const bool yearFirst = form.startsWith(QLatin1String("gps0"));
    Track track;
    track.form = form;
    track.samples.reserve(locations.size());
    for (const VcLocation &l : locations) {
        TrackSample s;
        // Rows of both zeros are cold-start filler, open sea rather than a place.
        s.valid = l.valid && !(l.latitude == 0 && l.longitude == 0);
        s.latitude = l.latitude;
        s.longitude = l.longitude;
        s.speedKmh = l.speed;
        s.clockMs = classicClock(l, yearFirst);
        s.clock = s.hasClock() ? TrackClock::Utc : TrackClock::None;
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
    for (const TrackSample &s : track.samples)
        locations.append(locationFromSample(s));
    return locations;
}

VcLocation locationFromSample(const TrackSample &s)
{
    VcLocation l;
    l.valid = s.valid;
    l.latitude = std::isfinite(s.latitude) ? s.latitude : 0;
    l.longitude = std::isfinite(s.longitude) ? s.longitude : 0;
    l.speed = std::isfinite(s.speedKmh) ? s.speedKmh : 0;
    l.gsensorX = s.accelX;
    l.gsensorY = s.accelY;
    l.gsensorZ = s.accelZ;
    if (s.hasClock()) {
        // Day, month, year as NMEA text gives them, which the classic record expects.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(s.clockMs, Qt::UTC);
        l.date1 = t.date().day();
        l.date2 = t.date().month();
        l.date3 = t.date().year() % 100;
        l.hour = t.time().hour();
        l.minute = t.time().minute();
        l.second = t.time().second();
    }
    return l;
}
