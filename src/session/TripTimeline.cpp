#include "session/TripTimeline.h"

#include <algorithm>
#include <cmath>

TripTimeline::TripTimeline(const Trip &trip)
{
    double previous = 0;
    for (int i = 0; i < trip.moments.size(); ++i) {
        // A moment without a clock follows the one before it end to end.
        double offset = trip.offsetOf(i);
        if (i > 0 && (trip.moments.at(i).start == kNoStart || offset < previous))
            offset = previous;
        const double length = std::max(0.0, trip.moments.at(i).duration);
        _offsets.append(offset);
        _durations.append(length);
        previous = offset + length;
    }
    _duration = std::max(previous, trip.duration);
}

double TripTimeline::tripTime(int moment, double clipTime) const
{
    if (moment < 0 || moment >= _offsets.size())
        return clipTime;
    return _offsets.at(moment) + clipTime;
}

TimelinePlace TripTimeline::placeOf(double tripTime) const
{
    TimelinePlace place;
    if (_offsets.isEmpty())
        return place;
    const double t = std::isfinite(tripTime) ? std::clamp(tripTime, 0.0, _duration) : 0.0;
    // The last moment starting at or before t.
    const auto after = std::upper_bound(_offsets.begin(), _offsets.end(), t);
    int m = std::max(0, int(after - _offsets.begin()) - 1);
    const bool last = m + 1 == _offsets.size();
    if (!last && t >= _offsets.at(m) + _durations.at(m)) {
        // In the gap after this clip: the next clip's first picture.
        place.moment = m + 1;
        place.clipTime = 0;
        return place;
    }
    place.moment = m;
    place.clipTime = t - _offsets.at(m);
    if (last && _durations.at(m) > 0)
        place.clipTime = std::min(place.clipTime, _durations.at(m));
    return place;
}
