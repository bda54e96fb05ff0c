#include "gps/CameraTrack.h"

#include "gps/CameraReaders.h"
#include "gps/NmeaText.h"
#include "gps/PhantomFixes.h"
#include "gps/SidecarTracks.h"
#include "gps/TrackLoader.h"
#include "media/MediaPath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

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

enum class Sidecar
{
    BlackVueGps, // .gps: stamped NMEA lines (or plain NMEA)
    Nmea,        // .nmea
    Text,        // .txt: a 70mai "$V02" log or plain NMEA
    Gpx,         // .gpx: GPX, or NMEA under that name
    EscortMap,   // .map
    Accel3gf,    // .3gf: accelerometer only
};

bool sidecarOfExtension(const QString &suffix, Sidecar &kind)
{
    static const QHash<QString, Sidecar> kinds = {
        {"gps", Sidecar::BlackVueGps}, {"nmea", Sidecar::Nmea},     {"txt", Sidecar::Text},
        {"gpx", Sidecar::Gpx},         {"map", Sidecar::EscortMap}, {"3gf", Sidecar::Accel3gf},
    };
    const auto it = kinds.find(suffix.toLower());
    if (it == kinds.end())
        return false;
    kind = it.value();
    return true;
}

// One sidecar file for the recording whose start (wall clock, from its name) is `clipStart`.
// `video` is the recording's file name, for logs that name their video.
Track readSidecar(const QString &path, Sidecar kind, qint64 clipStart, const QString &video,
                  const std::atomic<bool> *stop = nullptr)
{
    Track track;
    FileByteSource source(path);
    source.setStop(stop);
    if (!source.isOpen())
        return track;
    switch (kind) {
    case Sidecar::BlackVueGps:
        readBlackVueGpsSidecar(source, track, clipStart);
        break;
    case Sidecar::Nmea:
        readNmeaSidecar(source, track);
        break;
    case Sidecar::Text:
        if (video.isEmpty() ? !read70maiCsv(source, track)
                            : !read70maiCsvForVideo(source, video, track))
            readNmeaSidecar(source, track);
        else if (video.isEmpty())
            return track; // a whole card's log: no single recording to place it in
        break;
    case Sidecar::Gpx:
        if (!readGpxSidecar(source, track))
            readNmeaSidecar(source, track);
        break;
    case Sidecar::EscortMap:
        readEscortMap(source, track);
        break;
    case Sidecar::Accel3gf:
        readBlackVue3gfSidecar(source, track);
        break;
    }
    placeByClock(track, clipStart);
    return track;
}

// Sidecars beside the recording: its base name with each sidecar extension in any case, also
// without a trailing channel letter (one BlackVue .gps serves "_NF" and "_NR"); the accelerometer
// file last, since it has no fix.
QVector<QPair<QString, Sidecar>> sidecarsBeside(const QFileInfo &recording)
{
    QVector<QPair<QString, Sidecar>> found;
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
        Sidecar kind;
    };
    QVector<Found> all;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const int dot = name.lastIndexOf('.');
        Sidecar kind;
        if (dot <= 0 || name == recording.fileName() ||
            !sidecarOfExtension(name.mid(dot + 1), kind))
            continue;
        const int b = bases.indexOf(name.left(dot).toLower());
        if (b >= 0)
            all.append({int(kind) * 2 + b, dir.filePath(name), kind});
    }
    std::sort(all.begin(), all.end(),
              [](const Found &a, const Found &b) { return a.rank < b.rank; });
    for (const Found &f : all)
        found.append({f.path, f.kind});
    return found;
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

} // namespace

namespace {

bool readTrackOfAnyForm(const QString &path, Track &track, const std::atomic<bool> *stop)
{
    track = Track();
    // The check every reader of recordings makes: a named pipe would block FFmpeg and QFile.
    if (!checkMediaPath(path).ok() || stopped(stop))
        return false;
    const QFileInfo info(path);

    const qint64 clipStart = clipStartFromName(info.completeBaseName());
    Sidecar ownKind;
    if (sidecarOfExtension(info.suffix(), ownKind)) {
        // A sidecar opened on its own: its own form, placed by its name.
        track = readSidecar(path, ownKind, clipStart, QString(), stop);
        return !track.isEmpty();
    }

    Track best;
    Track cues;
    if (readSubtitleCues(path, cues) && offer(best, std::move(cues))) {
        track = std::move(best);
        return true;
    }
    if (stopped(stop))
        return false;

    FileByteSource source(path);
    source.setStop(stop);
    QVector<VcLocation> locations;
    if (readBoxTrack(path, locations)) {
        // The same box as cameras write it: the camera-form reader also reads course and
        // altitude and drops cold-start and stale rows; the classic reading stays the answer
        // where that reader does not take the box.
        Track camera;
        if (!readGps0Camera(source, camera) || camera.isEmpty())
            camera = trackFromLocations(locations, QStringLiteral("gps0"));
        if (offer(best, std::move(camera))) {
            track = std::move(best);
            return true;
        }
    }
    if (stopped(stop))
        return false;

    Track embedded;
    readEmbeddedTrack(source, embedded, stop);
    if (offer(best, std::move(embedded))) {
        track = std::move(best);
        return true;
    }

    const QString video = info.fileName();
    for (const auto &sidecar : sidecarsBeside(info)) {
        if (stopped(stop))
            return false;
        if (offer(best, readSidecar(sidecar.first, sidecar.second, clipStart, video, stop)))
            break;
    }
    if (best.validCount() == 0) {
        for (const QString &log : cardLogs(info)) {
            if (stopped(stop))
                return false;
            if (offer(best, readSidecar(log, Sidecar::Text, clipStart, video, stop)))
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
    for (const TrackSample &s : track.samples) {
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
        locations.append(l);
    }
    return locations;
}
