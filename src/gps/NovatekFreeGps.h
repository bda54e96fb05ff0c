#pragma once
// Novatek "freeGPS" blocks, with the one reading of 70mai's integer records that the files
// seen so far cannot settle made a switch.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"

// How 70mai 4K firmware's i32 coordinates are scaled.
enum class SeventyMaiCoordinates
{
    DdmmE5,    // value / 1e5 is DDmm.mmmmm
    DegreesE7, // value / 1e7 is decimal degrees
};

// DDmm, for two reasons: the one known figure that ties the records to the road, the speed-
// like field, becomes exactly decimetres per second under it (about 6 × m/s under the other
// reading, no unit at all), and a file whose values cannot be DDmm (minutes of 60 or more)
// is still read as degrees below, so a wrong default cannot place such a file far off.
constexpr SeventyMaiCoordinates kSeventyMaiCoordinates = SeventyMaiCoordinates::DdmmE5;

bool readNovatekFreeGps(ByteSource &source, Track &track, SeventyMaiCoordinates coordinates);
