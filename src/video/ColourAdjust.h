#pragma once

#include <array>
#include <cstdint>

// Brightness, contrast and gamma applied to the picture as it is drawn (night clips), the
// same on every channel of the RGB shown: v' = clamp((v − ½) · contrast + ½ + brightness)
// ^ (1 / gamma), with v in 0..1. The GL path runs this in its fragment shader
// (VideoGLWindow), the CPU path through table(); both read their numbers from here.
struct ColourAdjust
{
    static constexpr double kMinBrightness = -0.5, kMaxBrightness = 0.5;
    static constexpr double kMinContrast = 0.5, kMaxContrast = 2;
    static constexpr double kMinGamma = 0.5, kMaxGamma = 3;

    double brightness = 0; // added, in fractions of full scale
    double contrast = 1;   // around mid grey
    double gamma = 1;      // above 1 lifts the shadows

    bool isNeutral() const { return brightness == 0 && contrast == 1 && gamma == 1; }
    // The values within their ranges (NaN: neutral).
    ColourAdjust bounded() const;
    // One channel value, 0..1 in and out.
    double apply(double value) const;
    // apply() for each 8-bit value, rounded.
    std::array<uint8_t, 256> table() const;

    bool operator==(const ColourAdjust &o) const
    {
        return brightness == o.brightness && contrast == o.contrast && gamma == o.gamma;
    }
    bool operator!=(const ColourAdjust &o) const { return !(*this == o); }
};
