#pragma once
// Fixes written as GPMF: one payload per fix run of about a second, each a DEVC holding a GPS
// stream (STNM, GPSF, GPSU, UNIT, SCAL, then GPS5 rows), as the timed-metadata samples of a
// "gpmd" track.

#include "gps/TrackSample.h"

#include <QByteArray>
#include <QVector>

struct GpmfSample
{
    double start = 0;    // seconds of the output
    double duration = 0; // the rows are spread evenly over it, as readers place them
    QByteArray payload;
};

// The valid fixes of `fixes` (times in the output) as samples covering [0, length): a leading
// sample without rows up to the first fix, then one per run of fixes. Empty without a fix.
QVector<GpmfSample> gpmfSamples(const Track &fixes, double length);

// One KLV record: key, type, struct size, repeat, then the value padded to four bytes.
QByteArray gpmfRecord(const char *key, char type, int structSize, int repeat,
                      const QByteArray &value);
