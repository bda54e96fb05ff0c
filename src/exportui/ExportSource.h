#pragma once
// What an export chosen in the window takes its pictures from: the window's time line (a
// trip's across its clips, or one recording's) and a range on it, as the export engine's drive
// and drive seconds.

#include "export/ExportDrive.h"
#include "session/TripTimeline.h"
#include "trips/Trip.h"

struct ExportSource
{
    ExportDrive drive;
    double from = 0, to = 0; // seconds of the drive
};

// The range [from, to) of the trip's time line (`trip` null: of the single recording at
// `recording`). A time in the gap between two clips is the next clip's start; the trip's end
// is its last clip's end, so the next trip never takes part. False with `error` set when a clip
// cannot be read or the range holds nothing.
bool exportSourceFor(const Trip *trip, const TripTimeline &timeline, const QString &recording,
                     double from, double to, ExportSource &source, QString *error);
