#pragma once
// The one entry point for a recording's camera track: the two classic forms first (NMEA text in
// a subtitle stream, a top-level "gps0" box), then the camera storage forms in an order that
// keeps them from claiming each other, then sidecar files beside the recording.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"
#include "gps/VcLocation.h"

#include <QString>
#include <QVector>

#include <atomic>

// Empties `track`, then fills it from the first form found; false when none gave a sample.
// `stop`, when raised, ends the read early (returning false).
bool readTrack(const QString &path, Track &track, const std::atomic<bool> *stop = nullptr);

// The embedded camera forms only, over any bytes (no FFmpeg, no sidecars), in dispatch order;
// `stop` is looked at between forms.
bool readEmbeddedTrack(ByteSource &source, Track &track, const std::atomic<bool> *stop = nullptr);

// The classic sample records and camera samples, both ways.
Track trackFromLocations(const QVector<VcLocation> &locations, const QString &form);
QVector<VcLocation> locationsFromTrack(const Track &track);
// One sample of it, for holders that keep the track and convert only what they show.
VcLocation locationFromSample(const TrackSample &sample);
