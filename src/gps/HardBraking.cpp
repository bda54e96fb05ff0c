#include "gps/HardBraking.h"

#include <algorithm>
#include <cmath>

namespace {

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool usableSpeed(const TrackSample &s)
{
    return s.valid && std::isfinite(s.speedKmh);
}

// Gathers per-sample candidates into one mark per braking, at the strongest sample.
class Merger
{
public:
    explicit Merger(QVector<BrakingMark> &out) : marks(out) {}
    ~Merger() { finish(); }
    void add(const BrakingMark &m)
    {
        if (pending && m.time - lastTime <= kMergeGap) {
            // The mark stays where the braking began (where a jump to it should land), with
            // the braking's peak as its strength.
            current.strength = std::max(current.strength, m.strength);
        } else {
            finish();
            current = m;
            pending = true;
        }
        lastTime = m.time;
    }
    void finish()
    {
        if (pending)
            marks.append(current);
        pending = false;
    }

private:
    static constexpr double kMergeGap = 2.0;
    QVector<BrakingMark> &marks;
    BrakingMark current;
    bool pending = false;
    double lastTime = 0;
};

} // namespace

QVector<double> gForces(const Track &track)
{
    const int n = track.samples.size();
    QVector<double> g(n, TrackSample::kUnknown);
    QVector<double> xs, ys, zs;
    for (const TrackSample &s : track.samples) {
        if (!s.hasAccel || !std::isfinite(s.accelX) || !std::isfinite(s.accelY) ||
            !std::isfinite(s.accelZ))
            continue;
        xs << s.accelX;
        ys << s.accelY;
        zs << s.accelZ;
    }
    if (xs.isEmpty())
        return g;
    const double gx = median(xs), gy = median(ys), gz = median(zs);
    for (int i = 0; i < n; ++i) {
        const TrackSample &s = track.samples[i];
        if (!s.hasAccel || !std::isfinite(s.accelX) || !std::isfinite(s.accelY) ||
            !std::isfinite(s.accelZ))
            continue;
        g[i] = std::hypot(std::hypot(s.accelX - gx, s.accelY - gy), s.accelZ - gz);
    }
    return g;
}

QVector<BrakingMark> findHardBraking(const Track &track, const QVector<double> &times)
{
    QVector<BrakingMark> marks;
    const int n = std::min(track.samples.size(), times.size());
    if (n == 0)
        return marks;
    Merger merge(marks);
    const QVector<double> g = gForces(track);
    const bool accel = std::any_of(g.cbegin(), g.cend(), [](double v) { return std::isfinite(v); });
    if (accel) {
        for (int i = 0; i < n; ++i) {
            if (!(g[i] > kHardBrakingG))
                continue;
            // A sharp turn or pulling away also gives G-force; braking is the one where the
            // speed does not rise. Without speeds around it the reading stands alone.
            int before = i, after = i;
            while (before > 0 && times[i] - times[before - 1] <= kSpeedDropWindow)
                --before;
            while (after + 1 < n && times[after + 1] - times[i] <= kSpeedDropWindow)
                ++after;
            const TrackSample &a = track.samples[before], &b = track.samples[after];
            if (usableSpeed(a) && usableSpeed(b) && before != after && b.speedKmh > a.speedKmh + 1)
                continue;
            BrakingMark m;
            m.sample = i;
            m.time = times[i];
            m.strength = g[i];
            m.fromAccel = true;
            merge.add(m);
        }
        merge.finish();
        return marks;
    }
    // The speed a second later against the speed now, over every sample with a speed.
    int j = 0;
    for (int i = 0; i < n; ++i) {
        if (!usableSpeed(track.samples[i]) || !std::isfinite(times[i]))
            continue;
        j = std::max(j, i);
        // A little slack so that 1 Hz samples written a millisecond late still count.
        while (j + 1 < n && times[j + 1] - times[i] <= kSpeedDropWindow + 0.05)
            ++j;
        // The largest drop inside the window, from the fastest sample before its slowest.
        int fastest = i;
        double drop = 0;
        for (int k = i + 1, top = i; k <= j; ++k) {
            const TrackSample &s = track.samples[k];
            if (!usableSpeed(s))
                continue;
            if (s.speedKmh > track.samples[top].speedKmh)
                top = k;
            if (track.samples[top].speedKmh - s.speedKmh > drop) {
                drop = track.samples[top].speedKmh - s.speedKmh;
                fastest = top;
            }
        }
        if (drop <= kHardBrakingKmh)
            continue;
        // Marked where the speed began to fall.
        BrakingMark m;
        m.sample = fastest;
        m.time = times[fastest];
        m.strength = drop;
        merge.add(m);
    }
    merge.finish();
    return marks;
}

double nextBrakingMark(const QVector<BrakingMark> &marks, double time)
{
    for (const BrakingMark &m : marks)
        if (m.time > time + 0.5)
            return m.time;
    return TrackSample::kUnknown;
}
