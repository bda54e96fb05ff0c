#pragma once

#include "gps/TrackSample.h"

#include <QByteArray>

// Reads NMEA sentences in order and joins what one receiver epoch says across them: the RMC
// sentence gives the fix; the GGA of the same time of day gives its altitude (before or after
// the RMC); a VTG gives its course where the RMC left it empty (VTG follows its RMC in every
// receiver's output order); "$GSENSOR" lines give the accelerometer of the fix before them.
// One reader per text or per subtitle track, so that sentences split over cues still join.
class NmeaEpoch
{
public:
    enum class Line
    {
        Other, // not a sentence this reads
        Fix,   // an RMC: `fix` holds it, with what earlier sentences of its epoch gave
        Extra, // a GGA, VTG or GSENSOR, given to `last` or kept for the next fix
    };

    // `last` is the fix the caller kept before (null when none): extras for it go there.
    Line read(const QByteArray &line, TrackSample &fix, TrackSample *last);

private:
    qint64 m_ggaTimeMs = -1; // time of day of a GGA not yet joined to its RMC
    double m_ggaAltitude = TrackSample::kUnknown;
};

// A GGA sentence of any talker: its time of day in milliseconds and the altitude above mean
// sea level (NaN when the field is empty or out of range). False for any other text.
bool parseGga(const QByteArray &sentence, qint64 &timeOfDayMs, double &altitude);
// A VTG sentence of any talker: the true course (NaN when empty). False for any other text.
bool parseVtg(const QByteArray &sentence, double &course);
