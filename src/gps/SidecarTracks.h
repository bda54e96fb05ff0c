#pragma once
// Sidecar readers that need to know the recording they are read for: a log shared by many videos
// and line stamps on the camera's own clock. The plain forms are declared in CameraReaders.h.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"

#include <QString>

// Sidecar text beyond this is not read: a day of 1 Hz lines is a few MB, a card-wide log
// of weeks stays below it.
constexpr qint64 kMaxSidecarBytes = 64 << 20;
constexpr int kMaxSidecarSamples = 1 << 20;

// BlackVue .gps with each sample placed at its line stamp minus `clipStartMs`, the recording's
// start on the same wall clock (both as milliseconds of the wall-clock digits read as UTC).
// With kNoClock, the first stamped line is at 0 s.
bool readBlackVueGpsSidecar(ByteSource &source, Track &track, qint64 clipStartMs);

// The lines of a 70mai "$V02" log that name `videoFileName` in their video field; the channel
// letter before the extension is ignored, so a rear video finds its front's lines.
bool read70maiCsvForVideo(ByteSource &source, const QString &videoFileName, Track &track);

// Gives every sample with a clock its time in the recording, when no sample has one yet.
// `clipStartMs` is the recording's start on its wall clock (kNoClock when unknown: the first
// clocked sample is then at 0 s). UTC samples are set against the wall clock by the remainder
// of their difference modulo 15 minutes, since every zone is a whole number of quarter hours
// from UTC; that holds for recordings shorter than 14 minutes.
void placeByClock(Track &track, qint64 clipStartMs);
