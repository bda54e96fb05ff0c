#pragma once

#include <cstdint>

// The media time a picture is due at: base + (now - start) x speed, all times in seconds of
// the media and microseconds of a steady wall clock. Not synchronised: one thread owns it.
class PresentationClock
{
public:
    // From now on the clock reads `media` at wall time `nowUs`.
    void set(double media, int64_t nowUs)
    {
        base = media;
        start = nowUs;
    }
    // Keeps the current reading and changes how fast it runs from `nowUs` on; speeds of 0 or
    // less are taken as 1.
    void setSpeed(double newSpeed, int64_t nowUs)
    {
        set(mediaAt(nowUs), nowUs);
        speed = newSpeed > 0 ? newSpeed : 1;
    }
    double rate() const { return speed; }
    double mediaAt(int64_t nowUs) const { return base + double(nowUs - start) / 1e6 * speed; }
    // The wall time at which the clock reads `media`.
    int64_t wallTimeFor(double media) const
    {
        return start + int64_t((media - base) / speed * 1e6);
    }

private:
    double base = 0;
    int64_t start = 0;
    double speed = 1;
};
