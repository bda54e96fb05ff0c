#pragma once
// Datum corrections for the map pages (WGS-84 to GCJ-02 to BD-09), great-circle distance and
// the unit factors of the GPS data. The constants are those the map pages place markers with.

#include "gps/GPSPoint.h"
#include "gps/TrackSample.h"

class VcLocation;

constexpr double kKnotsToKmh = 1.852;
constexpr double kKmToMiles = 0.6213712;

// Unchanged outside the China box.
GPSPoint wgs84ToGcj02(const GPSPoint &p);
// Meant for points that went through wgs84ToGcj02; no box test of its own.
GPSPoint gcj02ToBd09(const GPSPoint &p);
// Haversine distance in km on the one mean radius the program uses; validity is not looked at.
double distanceKm(double lat1, double lon1, double lat2, double lon2);
double distanceKm(const TrackSample &a, const TrackSample &b);
double distanceKm(const VcLocation &p, const VcLocation &q);

// A fix a distance may be measured from: valid, finite and in range.
bool usableFix(const TrackSample &s);

// Between two fixes of a track a step this long is a bad fix, not a distance driven (a car at
// 300 km/h covers 83 m a second; fixes come at least every few seconds).
constexpr double kLongestStepKm = 1.0;

// The direction of travel at each sample, for tracks whose form writes no course (Rove's
// text, INNOVV, ISO 6709): the initial great-circle bearing, degrees from north, from the usable
// fix before a sample to the one after it (from or to the sample itself at the ends); NaN for
// samples that are no fix or where the car moved less than kStandingStepKm.
constexpr double kStandingStepKm = 0.003;
QVector<double> coursesFromMovement(const Track &track);

// The distance along a track: the steps between consecutive usable fixes, each shorter than
// kLongestStepKm. The one measure of the panel, the trips and the export.
double trackDistanceKm(const Track &track);
