/*
 * Turns a TrackClock value into a fixed lowercase name; None and unlisted values give "none".
 */
#include "gps/TrackSample.h"

const char *trackClockName(TrackClock clock)
{
    switch (clock) {
    case TrackClock::Utc:
        return "utc";
    case TrackClock::Local:
        return "local";
    case TrackClock::LocalAsUtc:
        return "local-as-utc";
    case TrackClock::None:
        break;
    }
    return "none";
}
