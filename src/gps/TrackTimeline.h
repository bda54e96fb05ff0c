#pragma once
// Placing a track's samples on the recording's time line: by their own times where every
// sample carries one, else spread evenly over the recording (sample i of n covers
// [i·d/n, (i+1)·d/n)).

#include "gps/TrackSample.h"

#include <QVector>

// The sample shown at playback position `current` of a recording `duration` seconds long:
// with sample times the latest sample whose time is not after `current` (-1 before the
// first), else the proportional index. -1 for an empty track or a position that is not a
// number.
int sampleIndexAt(const Track &track, double current, double duration);

// Where each sample sits on the time line, in seconds.
QVector<double> sampleTimes(const Track &track, double duration);

// One flag per sample: true where the map line must not join this fix to the one before it,
// because a sample without a fix lies between them or, on a track with sample times, the
// fixes are further apart in time than the track's rhythm allows.
QVector<bool> lineBreaks(const Track &track);
