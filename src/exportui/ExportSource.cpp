#include "exportui/ExportSource.h"

#include <algorithm>

namespace {

// A time of the trip's time line as a time of the drive: the same clip, the same place in it
// (the two lines differ where clips overlap or carry no clock).
double driveTime(const TripTimeline &timeline, const ExportDrive &drive, double time)
{
    const TimelinePlace place = timeline.placeOf(time);
    if (place.moment < 0 || place.moment >= drive.clips.size())
        return std::clamp(time, 0.0, drive.length());
    const DriveClip &clip = drive.clips.at(place.moment);
    return clip.offset + std::clamp(place.clipTime, 0.0, clip.duration);
}

} // namespace

bool exportSourceFor(const Trip *trip, const TripTimeline &timeline, const QString &recording,
                     double from, double to, ExportSource &source, QString *error)
{
    source = ExportSource();
    if (trip) {
        if (trip->moments.isEmpty() || timeline.momentCount() != trip->moments.size()) {
            if (error)
                *error = QStringLiteral("the trip has no recordings");
            return false;
        }
        if (!driveFromTrip(*trip, source.drive, error))
            return false;
        source.from = driveTime(timeline, source.drive, from);
        source.to = driveTime(timeline, source.drive, to);
    } else {
        if (!driveFromPaths({recording}, 1, source.drive, error))
            return false;
        source.from = std::clamp(from, 0.0, source.drive.length());
        source.to = std::clamp(to, 0.0, source.drive.length());
    }
    if (source.to <= source.from) {
        if (error)
            *error = QStringLiteral("the range is empty");
        return false;
    }
    return true;
}
