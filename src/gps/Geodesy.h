#pragma once
// Datum corrections for the map pages (WGS-84 to GCJ-02 to BD-09), great-circle distance and
// the unit factors of the GPS data. The constants are those the map pages place markers with.

#include "gps/GPSPoint.h"

class VcLocation;

constexpr double kKnotsToKmh = 1.852;
constexpr double kKmToMiles = 0.6213712;

// Unchanged outside the China box.
GPSPoint wgs84ToGcj02(const GPSPoint &p);
// Meant for points that went through wgs84ToGcj02; no box test of its own.
GPSPoint gcj02ToBd09(const GPSPoint &p);
// Haversine distance in km; validity is not looked at.
double distanceKm(const VcLocation &p, const VcLocation &q);
