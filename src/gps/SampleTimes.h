#pragma once
// Checks on sample times in the recording that a reader took from where its records sit in the
// file (next to which video sample or PES), rather than from the records themselves.

#include "gps/TrackSample.h"

#include <QVector>

// Clears every sample's time when the times cannot be the records' own places: going back, or
// standing still while the records' clocks advance by a second or more (a file re-multiplexed
// with its GPS records bunched together). The track then falls back to spreading its samples
// over the recording.
void dropImplausiblePlacement(QVector<TrackSample> &samples);
