#pragma once

#include "trips/CardEvent.h"
#include "trips/Clip.h"

#include <QVector>

// Clips of the same start (within two seconds) from different cameras: what the cameras saw
// at once. The lead clip (front when there is one) keeps the clock and the sound.
struct Moment
{
    WallMs start = kNoStart;
    double duration = 0; // the lead clip's, or the longest when it does not know
    QVector<Clip> clips; // in camera order, lead first

    const Clip &lead() const { return clips.first(); }
    // The clip of that camera, or null.
    const Clip *clip(Camera camera) const;
    // Event over manual over parking over normal: what the row is marked with.
    ClipKind kind() const;
};

// Consecutive moments less than five seconds apart: one drive.
struct Trip
{
    QVector<Moment> moments;
    WallMs start = kNoStart;
    double duration = 0; // from the first start to the last moment's end, in seconds
    bool hasDistance = false;
    double distanceKm = 0; // along the lead clips' tracks
    double maxKmh = 0;
    double averageKmh = 0; // distance over the time the tracks span
    int clipCount = 0;
    bool hasEvent = false;
    bool hasParking = false;
    bool hasManual = false;
    QVector<CardEvent> events; // the card's event folders its clips lie in (see addCardEvents)

    // Seconds from the trip's start to the moment's start.
    double offsetOf(int moment) const;
};
