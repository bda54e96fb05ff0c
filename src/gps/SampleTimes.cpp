/*
 * Compares each timed sample with its predecessor and, since one contradictory pair discredits the
 * whole placement, clears all times at once while leaving clocks and positions alone.
 */
#include "gps/SampleTimes.h"

void dropImplausiblePlacement(QVector<TrackSample> &samples)
{
    bool plausible = true;
    for (int i = 1; i < samples.size() && plausible; ++i) {
        const TrackSample &a = samples[i - 1], &b = samples[i];
        // A gap on either side proves nothing.
        if (!a.hasTime() || !b.hasTime())
            continue;
        if (b.time < a.time)
            plausible = false;
        else if (a.hasClock() && b.hasClock() && b.clockMs - a.clockMs >= 1000 &&
                 b.time - a.time < 0.1)
            plausible = false;
    }
    if (plausible)
        return;
    for (TrackSample &s : samples)
        s.time = TrackSample::kUnknown;
}
