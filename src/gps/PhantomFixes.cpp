#include "gps/PhantomFixes.h"

#include "gps/Geodesy.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxKmh = 300;       // no car on a public road goes faster
constexpr double kNoiseKm = 0.03;     // a fix's own scatter, allowed before a jump is measured
constexpr int kIsolatedRun = 2;       // fixes in a run that counts as isolated
constexpr int kQuietRows = 3;         // no-fix rows that make a side quiet
constexpr int kLookAhead = 3;         // fixes after a jump in which the track may come back
constexpr double kParkedKmh = 2;      // "no speed"
constexpr double kParkedSpreadKm = 1; // "over kilometres"

bool inRange(const TrackSample &s)
{
    return std::isfinite(s.latitude) && std::isfinite(s.longitude) && std::fabs(s.latitude) <= 90 &&
           std::fabs(s.longitude) <= 180 && !(s.latitude == 0 && s.longitude == 0);
}

// Seconds from a to b: by their times in the recording, else by their clocks; NaN when
// neither pair is known or b is not after a.
double secondsBetween(const TrackSample &a, const TrackSample &b)
{
    double dt = TrackSample::kUnknown;
    if (a.hasTime() && b.hasTime())
        dt = b.time - a.time;
    else if (a.hasClock() && b.hasClock() && a.clock == b.clock)
        dt = double(b.clockMs - a.clockMs) / 1000.0;
    return dt > 0 ? dt : TrackSample::kUnknown;
}

// True when b cannot be reached from a in the time between them (false when that is unknown).
bool jump(const TrackSample &a, const TrackSample &b)
{
    const double dt = secondsBetween(a, b);
    if (!std::isfinite(dt))
        return false;
    const double d = distanceKm(a, b) - kNoiseKm;
    return d > 0 && d / dt * 3600.0 > kMaxKmh;
}

int markIsolated(QVector<TrackSample> &s)
{
    int marked = 0;
    const int n = s.size();
    for (int i = 0; i < n;) {
        if (!s[i].valid) {
            ++i;
            continue;
        }
        int end = i;
        while (end < n && s[end].valid)
            ++end;
        int before = 0, after = 0;
        for (int k = i - 1; k >= 0 && !s[k].valid && before < kQuietRows; --k)
            ++before;
        for (int k = end; k < n && !s[k].valid && after < kQuietRows; ++k)
            ++after;
        if (end - i <= kIsolatedRun && before >= kQuietRows && after >= kQuietRows) {
            for (int k = i; k < end; ++k)
                s[k].valid = false;
            marked += end - i;
        }
        i = end;
    }
    return marked;
}

int markJumps(QVector<TrackSample> &s)
{
    QVector<int> fixes;
    for (int i = 0; i < s.size(); ++i)
        if (s[i].valid)
            fixes << i;
    if (fixes.size() < 2)
        return 0;
    int marked = 0;
    int first = 0;
    // The first fix has no fix before it: it is the jump when the next two agree without it.
    if (fixes.size() >= 3 && jump(s[fixes[0]], s[fixes[1]]) && jump(s[fixes[0]], s[fixes[2]]) &&
        !jump(s[fixes[1]], s[fixes[2]])) {
        s[fixes[0]].valid = false;
        ++marked;
        first = 1;
    }
    int kept = fixes[first];
    for (int k = first + 1; k < fixes.size(); ++k) {
        const int i = fixes[k];
        if (!jump(s[kept], s[i])) {
            kept = i;
            continue;
        }
        // Out of reach: a phantom when the track comes back within reach of the kept fix
        // soon after; else the car is there (or the clock stepped) and a new stretch begins.
        bool comesBack = false;
        for (int j = k + 1; j < fixes.size() && j <= k + kLookAhead && !comesBack; ++j)
            comesBack = !jump(s[kept], s[fixes[j]]);
        if (comesBack) {
            s[i].valid = false;
            ++marked;
        } else {
            kept = i;
        }
    }
    return marked;
}

int markParkedSpread(QVector<TrackSample> &s)
{
    int fixes = 0;
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const TrackSample &f : s) {
        if (!f.valid)
            continue;
        if (!std::isfinite(f.speedKmh) || f.speedKmh > kParkedKmh)
            return 0;
        ++fixes;
        minLat = std::min(minLat, f.latitude);
        maxLat = std::max(maxLat, f.latitude);
        minLon = std::min(minLon, f.longitude);
        maxLon = std::max(maxLon, f.longitude);
    }
    if (fixes < 2 || distanceKm(minLat, minLon, maxLat, maxLon) < kParkedSpreadKm)
        return 0;
    for (TrackSample &f : s)
        f.valid = false;
    return fixes;
}

} // namespace

int markPhantomFixes(Track &track)
{
    QVector<TrackSample> &s = track.samples;
    int marked = 0;
    for (TrackSample &f : s) {
        if (f.valid && !inRange(f)) {
            f.valid = false;
            ++marked;
        }
    }
    marked += markIsolated(s);
    marked += markJumps(s);
    marked += markParkedSpread(s);
    return marked;
}
