/*
 * Turns a flat set of clips into moments and the moments into trips. groupMoments sorts the clips
 * and lets each join an open moment, be dropped as a duplicate or open a moment of its own;
 * groupTrips then chains moments by the pause between them. The totals are filled in only after
 * all members are in place: finishMoment must have run before groupTrips, which reads each
 * moment's start and duration, and finishTrip relies on the lead clip that finishMoment's sort
 * puts first.
 */
#include "trips/TripGrouping.h"

#include <QFileInfo>

#include <algorithm>

const char *startSourceName(StartSource source)
{
    switch (source) {
    case StartSource::Name:
        return "name";
    case StartSource::GpsFix:
        return "gps";
    case StartSource::CreationTime:
        return "creation-time";
    case StartSource::FileTime:
        return "file-time";
    case StartSource::None:
        return "none";
    }
    return "none";
}

const Clip *Moment::clip(Camera camera) const
{
    for (const Clip &c : clips)
        if (c.camera() == camera)
            return &c;
    return nullptr;
}

ClipKind Moment::kind() const
{
    // The ranks are local to this choice; on a tie the kind already found stays, and a moment
    // without a marked clip is Normal.
    auto rank = [](ClipKind k) {
        switch (k) {
        case ClipKind::Event:
            return 3;
        case ClipKind::Manual:
            return 2;
        case ClipKind::Parking:
            return 1;
        case ClipKind::Normal:
            return 0;
        }
        return 0;
    };
    ClipKind best = ClipKind::Normal;
    for (const Clip &c : clips)
        if (rank(c.kind()) > rank(best))
            best = c.kind();
    return best;
}

double Trip::offsetOf(int moment) const
{
    // An index out of range or an undated start gives 0, so the caller gets the trip's beginning
    // and not a difference taken with kNoStart.
    if (moment < 0 || moment >= moments.size() || start == kNoStart ||
        moments.at(moment).start == kNoStart)
        return 0;
    return (moments.at(moment).start - start) / 1000.0;
}

namespace {

bool cameraBefore(const Clip &a, const Clip &b)
{
    if (a.camera() != b.camera())
        return cameraOrder(a.camera()) < cameraOrder(b.camera());
    return a.name.cameraWord < b.name.cameraWord;
}

// The clip of `clip`'s camera in `moment`, or null.
Clip *clipOfCamera(Moment &moment, const Clip &clip)
{
    for (Clip &c : moment.clips)
        if (sameCamera(c.name, clip.name))
            return &c;
    return nullptr;
}

// One recording found in two folders of a card: the same file name, start and camera (a Tesla
// keeps its last hour in RecentClips and copies the minutes of a saved event to their folder).
bool sameRecording(const Clip &a, const Clip &b)
{
    return a.start == b.start && sameCamera(a.name, b.name) &&
           QFileInfo(a.path).fileName() == QFileInfo(b.path).fileName();
}

void finishMoment(Moment &moment)
{
    // The sort decides which clip is the lead, so it has to come before lead() is read below. The
    // moment must hold at least one clip.
    std::stable_sort(moment.clips.begin(), moment.clips.end(), cameraBefore);
    moment.start = moment.clips.first().start;
    // The lead may have started after another camera: with the front at 10:00:01 and the rear at
    // 10:00:00 the moment starts at 10:00:00.
    for (const Clip &c : qAsConst(moment.clips))
        if (c.start != kNoStart && (moment.start == kNoStart || c.start < moment.start))
            moment.start = c.start;
    moment.duration = moment.lead().duration;
    if (moment.duration <= 0)
        for (const Clip &c : qAsConst(moment.clips))
            moment.duration = std::max(moment.duration, c.duration);
}

void finishTrip(Trip &trip)
{
    trip.start = trip.moments.first().start;
    const Moment &last = trip.moments.last();
    // Pauses between moments count too: a last moment that starts 120 s after the first and lasts
    // 60 s makes a trip of 180 s.
    trip.duration = trip.start == kNoStart
                        ? last.duration
                        : (last.start - trip.start) / 1000.0 + std::max(0.0, last.duration);
    double drivingSeconds = 0;
    for (const Moment &m : qAsConst(trip.moments)) {
        trip.clipCount += m.clips.size();
        for (const Clip &c : m.clips) {
            trip.hasEvent |= c.kind() == ClipKind::Event;
            trip.hasParking |= c.kind() == ClipKind::Parking;
            trip.hasManual |= c.kind() == ClipKind::Manual;
        }
        const Clip &lead = m.lead();
        if (lead.hasTrack) {
            trip.hasDistance = true;
            trip.distanceKm += lead.distanceKm;
            trip.maxKmh = std::max(trip.maxKmh, lead.maxKmh);
            drivingSeconds += lead.drivingSeconds;
        }
    }
    // Divides by the time the tracks cover and not by the trip's duration, so clips without a
    // track do not lower the average: 30 km in 1800 s is 60 km/h.
    if (drivingSeconds > 0)
        trip.averageKmh = trip.distanceKm / (drivingSeconds / 3600.0);
}

} // namespace

QVector<Moment> groupMoments(QVector<Clip> clips)
{
    // Dated clips come first in rising start order, which the moving firstOpen below depends on.
    // The path settles the last tie, so copies of one recording meet in a fixed order.
    std::stable_sort(clips.begin(), clips.end(), [](const Clip &a, const Clip &b) {
        const bool aDated = a.start != kNoStart, bDated = b.start != kNoStart;
        if (aDated != bDated)
            return aDated;
        if (a.start != b.start)
            return a.start < b.start;
        if (!sameCamera(a.name, b.name))
            return cameraBefore(a, b);
        return a.path < b.path;
    });
    QVector<Moment> moments;
    // The moments that may still take a clip: started at most the tolerance before it.
    int firstOpen = 0;
    for (Clip &clip : clips) {
        Moment *joined = nullptr;
        if (clip.start != kNoStart) {
            // The distance is taken from the clip that opened the moment, not from the latest to
            // join. With different cameras at 0, 1.5 and 3 s the third opens a new moment, as it
            // lies 3 s after the first. Later clips start no earlier, so a moment passed here is
            // never needed again.
            while (firstOpen < moments.size() &&
                   clip.start - moments.at(firstOpen).clips.first().start > kMomentToleranceMs)
                ++firstOpen;
            bool duplicate = false;
            for (int i = firstOpen; i < moments.size() && !joined && !duplicate; ++i) {
                Moment &m = moments[i];
                if (m.clips.first().start == kNoStart)
                    continue;
                Clip *same = clipOfCamera(m, clip);
                if (!same) {
                    joined = &m;
                } else if (sameRecording(*same, clip)) {
                    // Keep the copy whose folder says why it was kept.
                    if (same->kind() == ClipKind::Normal && clip.kind() != ClipKind::Normal)
                        *same = std::move(clip);
                    duplicate = true;
                }
            }
            if (duplicate)
                continue;
        }
        if (joined) {
            joined->clips.append(std::move(clip));
        } else {
            Moment m;
            m.clips.append(std::move(clip));
            moments.append(std::move(m));
        }
    }
    // Sorting by camera has to wait until every clip is placed, because the loop above reads the
    // first clip as the one that opened the moment.
    for (Moment &m : moments)
        finishMoment(m);
    return moments;
}

QVector<Trip> groupTrips(const QVector<Moment> &moments)
{
    QVector<Trip> trips;
    for (const Moment &m : moments) {
        bool joins = false;
        if (!trips.isEmpty() && m.start != kNoStart) {
            const Moment &previous = trips.last().moments.last();
            if (previous.start != kNoStart) {
                // Overlapping clips give a negative gap and join. After a moment that starts at 0
                // and lasts 60 s, one at 64.9 s joins (gap 4900) and one at 65 s opens a new trip
                // (gap 5000).
                const qint64 gap = m.start - previous.start -
                                   static_cast<qint64>(std::max(0.0, previous.duration) * 1000.0);
                joins = gap < kTripGapMs;
            }
        }
        if (!joins)
            trips.append(Trip());
        trips.last().moments.append(m);
    }
    for (Trip &t : trips)
        finishTrip(t);
    return trips;
}

QVector<Trip> groupClips(const QVector<Clip> &clips)
{
    return groupTrips(groupMoments(clips));
}
