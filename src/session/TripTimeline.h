#pragma once

#include "trips/Trip.h"

#include <QVector>

// Where a time of the whole trip falls: which moment's clip and how far into it.
struct TimelinePlace
{
    int moment = -1; // -1 on an empty timeline
    double clipTime = 0;
};

// One time line over a trip's moments, each placed at its start in the trip. A time between
// two moments (the few seconds a camera takes to start its next file) belongs to the next
// moment's start; a time past the end to the last moment's last picture. A plain value.
class TripTimeline
{
public:
    TripTimeline() = default;
    explicit TripTimeline(const Trip &trip);

    bool isEmpty() const { return _offsets.isEmpty(); }
    int momentCount() const { return _offsets.size(); }
    // The trip's length: its last moment's end.
    double duration() const { return _duration; }
    double offsetOf(int moment) const { return _offsets.value(moment); }
    double durationOf(int moment) const { return _durations.value(moment); }
    // A time in the moment's clip as a time in the trip.
    double tripTime(int moment, double clipTime) const;
    TimelinePlace placeOf(double tripTime) const;

private:
    QVector<double> _offsets;   // seconds from the trip's start, ascending
    QVector<double> _durations; // each moment's length, 0 where unknown
    double _duration = 0;
};
