#pragma once
// Clips into moments and moments into trips, from their starts and durations alone.

#include "trips/Trip.h"

#include <QVector>

constexpr qint64 kMomentToleranceMs = 2000; // cameras start their files up to this far apart
constexpr qint64 kTripGapMs = 5000;         // a longer pause between clips ends the drive

// Sorts by start; a clip joins the earliest moment that started at most two seconds before
// it and has no clip of its camera yet. Clips without a start come last, each on its own. The
// same recording found in two folders (same file name, start and camera) is kept once, the
// copy in a folder that gives its kind first.
QVector<Moment> groupMoments(QVector<Clip> clips);
// Consecutive moments form a trip while next start − this start − this duration < 5 s.
QVector<Trip> groupTrips(const QVector<Moment> &moments);
// Both steps.
QVector<Trip> groupClips(const QVector<Clip> &clips);
