#include "gps/TrackTimeline.h"

#include <algorithm>
#include <cmath>

int sampleIndexAt(const Track &track, double current, double duration)
{
    const int n = track.samples.size();
    if (n == 0 || std::isnan(current))
        return -1;
    if (track.hasSampleTimes()) {
        // Samples are in recording order; a reader may still hand over a repeated time, so
        // the search takes the last of equal times.
        const auto after =
            std::upper_bound(track.samples.cbegin(), track.samples.cend(), current,
                             [](double t, const TrackSample &s) { return t < s.time; });
        return int(after - track.samples.cbegin()) - 1;
    }
    if (!(duration > 0) || !std::isfinite(duration))
        return 0;
    const double position = n * current / duration;
    if (!std::isfinite(position))
        return position > 0 ? n - 1 : 0;
    return int(std::clamp(position, 0.0, double(n - 1)));
}

QVector<double> sampleTimes(const Track &track, double duration)
{
    const int n = track.samples.size();
    QVector<double> times(n);
    if (track.hasSampleTimes()) {
        for (int i = 0; i < n; ++i)
            times[i] = track.samples[i].time;
        return times;
    }
    const double d = duration > 0 && std::isfinite(duration) ? duration : n;
    for (int i = 0; i < n; ++i)
        times[i] = i * d / n;
    return times;
}

QVector<bool> lineBreaks(const Track &track)
{
    const int n = track.samples.size();
    QVector<bool> breaks(n, false);
    const bool timed = track.hasSampleTimes();
    double limit = 0;
    if (timed && n > 1) {
        // The track's rhythm is its median step; a missing fix or two is still one line, a
        // pause of several steps (and at least three seconds) is a gap.
        QVector<double> steps;
        steps.reserve(n - 1);
        for (int i = 1; i < n; ++i)
            steps << track.samples[i].time - track.samples[i - 1].time;
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        limit = std::max(3.0, 5 * steps[steps.size() / 2]);
    }
    int previousFix = -1;
    for (int i = 0; i < n; ++i) {
        const TrackSample &s = track.samples[i];
        if (!s.valid || !(std::fabs(s.latitude) <= 90) || !(std::fabs(s.longitude) <= 180))
            continue;
        if (previousFix >= 0) {
            const bool skipped = previousFix != i - 1;
            const bool late =
                timed && track.samples[i].time - track.samples[previousFix].time > limit;
            breaks[i] = skipped || late;
        }
        previousFix = i;
    }
    return breaks;
}
