#pragma once

#include "session/TripTimeline.h"
#include "trips/Trip.h"

#include <QString>

// Seconds after its moment's lead clip that `clip` starts; 0 where either start is unknown.
double startAfterLead(const Moment &moment, const Clip &clip);

// The clip of the same camera as `path` in the trip's moment after (`forward`) or before the
// one holding it, and where that clip's second 0 lies in seconds of `path`'s recording, on
// `timeline` (the trip's). False at the trip's ends, where that moment has no clip of the
// camera, and for a path the trip does not hold.
bool neighbourClip(const Trip &trip, const TripTimeline &timeline, const QString &path,
                   bool forward, QString *neighbour, double *start);
