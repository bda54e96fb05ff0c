/*
 * Works out the picture adjustment on the CPU: table() runs apply() for each 8-bit value, and
 * apply() takes its numbers through bounded(), so a field out of range or not finite never reaches
 * the formula.
 */
#include "video/ColourAdjust.h"

#include <algorithm>
#include <cmath>

namespace {

double boundedOr(double value, double low, double high, double neutral)
{
    // An infinity becomes neutral as NaN does, rather than the nearer limit.
    return std::isfinite(value) ? std::clamp(value, low, high) : neutral;
}

} // namespace

ColourAdjust ColourAdjust::bounded() const
{
    ColourAdjust b;
    b.brightness = boundedOr(brightness, kMinBrightness, kMaxBrightness, 0);
    b.contrast = boundedOr(contrast, kMinContrast, kMaxContrast, 1);
    b.gamma = boundedOr(gamma, kMinGamma, kMaxGamma, 1);
    return b;
}

double ColourAdjust::apply(double value) const
{
    const ColourAdjust b = bounded();
    const double v = std::clamp((value - 0.5) * b.contrast + 0.5 + b.brightness, 0.0, 1.0);
    return b.gamma == 1 ? v : std::pow(v, 1 / b.gamma);
}

std::array<uint8_t, 256> ColourAdjust::table() const
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint8_t(std::lround(apply(i / 255.0) * 255));
    return t;
}
