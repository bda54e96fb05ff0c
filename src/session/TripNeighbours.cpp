/*
 * Finds the clip the same camera recorded one moment earlier or later in a trip, and how far apart
 * the two clips start on the trip's time line.
 */
#include "session/TripNeighbours.h"

double startAfterLead(const Moment &moment, const Clip &clip)
{
    const Clip &lead = moment.lead();
    return lead.start != kNoStart && clip.start != kNoStart ? (clip.start - lead.start) / 1000.0
                                                            : 0;
}

bool neighbourClip(const Trip &trip, const TripTimeline &timeline, const QString &path,
                   bool forward, QString *neighbour, double *start)
{
    // Offsets are read by moment index, so a time line with another number of moments is refused.
    if (path.isEmpty() || timeline.momentCount() != trip.moments.size())
        return false;
    for (int m = 0; m < trip.moments.size(); ++m) {
        const Moment &moment = trip.moments.at(m);
        for (const Clip &clip : moment.clips) {
            if (clip.path != path)
                continue;
            const int other = forward ? m + 1 : m - 1;
            if (other < 0 || other >= trip.moments.size())
                return false;
            // With moments at 0 and 60 s and clips 0.5 and 1 s after their leads, going forward
            // gives 61 - 0.5 = 60.5; going back gives -60.5.
            const Moment &next = trip.moments.at(other);
            const Clip *same = next.clip(clip.camera());
            if (!same)
                return false;
            *neighbour = same->path;
            *start = timeline.offsetOf(other) + startAfterLead(next, *same) -
                     (timeline.offsetOf(m) + startAfterLead(moment, clip));
            return true;
        }
    }
    return false;
}
