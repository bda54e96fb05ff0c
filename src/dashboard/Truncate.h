#pragma once
// Float-to-int truncation for values that come from outside (recording lengths, GPS speeds,
// property writes): NaN and out-of-range values must not reach an undefined conversion.

#include <climits>
#include <cmath>

// Truncates toward zero; NaN gives 0, values beyond the int range give its ends.
inline int truncToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}
