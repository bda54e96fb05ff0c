#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cmath>
#include <limits>

// Which clock a sample's date and time were written on. Cameras differ: satellite time, the
// camera's wall clock, the wall clock written into a field that looks like UTC, or nothing.
enum class TrackClock
{
    None,       // no clock: place the sample on the recording's time line only
    Utc,        // satellite time
    Local,      // the camera's wall clock, whatever zone the user set
    LocalAsUtc, // the wall clock written where UTC belongs; reading it as UTC shifts the track
};

// One sample of a camera track, with every field its storage form gives. Unknown numbers are
// NaN, an unknown clock is kNoClock.
struct TrackSample
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    static constexpr qint64 kNoClock = std::numeric_limits<qint64>::min();

    bool valid = false;          // a fix: status, range and the form's own rules passed
    double latitude = kUnknown;  // decimal degrees, WGS-84 as written, north positive
    double longitude = kUnknown; // decimal degrees, east positive
    double speedKmh = kUnknown;
    double course = kUnknown;   // degrees from north
    double altitude = kUnknown; // metres
    // Date and time as milliseconds since 1970-01-01 00:00 on `clock` (UTC arithmetic, no zone
    // applied): for Local the wall clock digits are stored as if they were UTC.
    qint64 clockMs = kNoClock;
    TrackClock clock = TrackClock::None;
    // Seconds from the recording's first picture; NaN when the form gives no placement.
    double time = kUnknown;
    bool hasAccel = false;
    double accelX = 0, accelY = 0, accelZ = 0; // g

    bool hasTime() const { return std::isfinite(time); }
    bool hasClock() const { return clockMs != kNoClock; }
};

// A recording's track: the samples in recording order, no-fix slots kept as invalid samples so
// the time line stays right, and the name of the storage form they came from.
struct Track
{
    QString form; // e.g. "nmea-subtitle", "gps0", "novatek-freegps"; empty when none was found
    QVector<TrackSample> samples;

    bool isEmpty() const { return samples.isEmpty(); }
    int validCount() const
    {
        int n = 0;
        for (const TrackSample &s : samples)
            n += s.valid ? 1 : 0;
        return n;
    }
    // True when every sample carries its time in the recording.
    bool hasSampleTimes() const
    {
        if (samples.isEmpty())
            return false;
        for (const TrackSample &s : samples)
            if (!s.hasTime())
                return false;
        return true;
    }
};

const char *trackClockName(TrackClock clock); // "utc", "local", "local-as-utc", "none"
