#pragma once

// A position in decimal degrees, in whichever datum the caller is working in.
class GPSPoint
{
public:
    GPSPoint() = default;
    GPSPoint(double latitude, double longitude) : latitude(latitude), longitude(longitude) {}
    virtual ~GPSPoint() = default;
    GPSPoint(const GPSPoint &) = default;
    GPSPoint &operator=(const GPSPoint &) = default;

    double latitude = 0;
    double longitude = 0;
};
