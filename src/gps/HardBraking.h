#pragma once
// Finding hard braking in a camera track, and the G-force the chart draws.

#include "gps/TrackSample.h"

#include <QVector>

struct BrakingMark
{
    int sample = -1;     // the sample where the braking was strongest
    double time = 0;     // its place on the time line, seconds
    double strength = 0; // g from the accelerometer, else km/h lost within a second
    bool fromAccel = false;
};

// Deceleration above this from the accelerometer is hard braking.
constexpr double kHardBrakingG = 0.4;
// Without an accelerometer: a speed drop above this within kSpeedDropWindow seconds.
constexpr double kHardBrakingKmh = 15;
constexpr double kSpeedDropWindow = 1.0;

// G-force per sample without the pull of gravity: the accelerometer reading less the track's
// median reading (the camera's mount tilts the axes, so gravity is taken from the track, not
// assumed on z). NaN where a sample has no reading, all NaN when none has.
QVector<double> gForces(const Track &track);

// One mark per braking: from the accelerometer where the track has one (a G-force above
// kHardBrakingG while the speed is not rising), else from the speed (a drop above
// kHardBrakingKmh within kSpeedDropWindow). `times` places the samples (one per sample);
// samples closer than two seconds to the one before belong to the same braking.
QVector<BrakingMark> findHardBraking(const Track &track, const QVector<double> &times);

// The first of `marks` (in time order) more than half a second after `time`: a press of "next"
// while standing on a mark goes on to the one after. NaN when none is.
double nextBrakingMark(const QVector<BrakingMark> &marks, double time);
