/*
 * Finds where a region's box lies at a given time by interpolating between sorted keys, and edits
 * those keys in place. Lookup and insertion binary-search with the same ordering, so both rely on
 * the ascending, duplicate-free keys that setKey() keeps and cut() leaves in order. The overlap
 * measure serves the duplicate test, which samples one region at another's key times.
 */
#include "blur/BlurRegion.h"

#include <algorithm>
#include <cmath>

namespace {

bool earlier(const RegionKey &key, double t)
{
    return key.t < t;
}

} // namespace

std::optional<QRectF> BlurRegion::boxAt(double t, double tolerance) const
{
    if (keys.empty() || !std::isfinite(t))
        return std::nullopt;
    if (t < keys.front().t - tolerance || t > keys.back().t + tolerance)
        return std::nullopt;
    if (t <= keys.front().t)
        return keys.front().box;
    if (t >= keys.back().t)
        return keys.back().box;
    // `t` now lies strictly between the first and last key, so both `after` and the key before it
    // exist. With keys at 1 s and 2 s, 1.25 s gives f = 0.25, and an x going from 100 to 140 gives
    // 110.
    const auto after = std::lower_bound(keys.begin(), keys.end(), t, earlier);
    if (after->t == t)
        return after->box;
    const auto before = after - 1;
    const double span = after->t - before->t;
    const double f = span > 0 ? (t - before->t) / span : 0;
    const QRectF &a = before->box;
    const QRectF &b = after->box;
    return QRectF(a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f,
                  a.width() + (b.width() - a.width()) * f,
                  a.height() + (b.height() - a.height()) * f);
}

void BlurRegion::setKey(double t, const QRectF &box)
{
    const auto at = std::lower_bound(keys.begin(), keys.end(), t, earlier);
    if (at != keys.end() && at->t == t)
        at->box = box;
    else
        keys.insert(at, RegionKey{t, box});
}

void BlurRegion::cut(double from, double to)
{
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const RegionKey &key) { return key.t < from || key.t > to; }),
               keys.end());
}

double boxOverlap(const QRectF &a, const QRectF &b)
{
    const QRectF both = a.intersected(b);
    const double common = both.isValid() ? both.width() * both.height() : 0;
    const double all = a.width() * a.height() + b.width() * b.height() - common;
    return all > 0 ? common / all : 0;
}

bool alreadyHidden(const BlurRegion &found, const std::vector<BlurRegion> &regions)
{
    if (found.keys.empty())
        return true;
    for (const BlurRegion &region : regions) {
        size_t covered = 0;
        for (const RegionKey &key : found.keys) {
            const std::optional<QRectF> box = region.boxAt(key.t, 0.02);
            covered += box && boxOverlap(*box, key.box) >= 0.3;
        }
        // Nine tenths in whole numbers: of 10 keys 9 are enough (90 >= 90), of 9 all are needed
        // (80 < 81).
        if (covered * 10 >= found.keys.size() * 9)
            return true;
    }
    return false;
}
