/*
 * Turns a sample's clock, gear and Autopilot values into short fixed words, and stops the build if
 * the sample record outgrows 120 bytes.
 */
#include "gps/TrackSample.h"

// A minute of six cameras at 36 fps is some 13 000 samples: keep the record small.
static_assert(sizeof(TrackSample) <= 120, "TrackSample grew: pack new fields into `car`");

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
        // Leaves the switch so that None and any value outside the enum share one answer.
        break;
    }
    return "none";
}

QByteArray carGearName(CarGear gear)
{
    switch (gear) {
    // Unknown is -1, so without this case it would come out as "-1".
    case CarGear::Unknown:
        return QByteArray();
    case CarGear::Park:
        return "park";
    case CarGear::Drive:
        return "drive";
    case CarGear::Reverse:
        return "reverse";
    case CarGear::Neutral:
        return "neutral";
    }
    // The stored byte is signed: 7 gives "7", but 200 gives "-56".
    return QByteArray::number(int(gear));
}

QByteArray carAutopilotName(CarAutopilot state)
{
    switch (state) {
    case CarAutopilot::Unknown:
        return QByteArray();
    // A state the car reported, unlike the empty text of Unknown.
    case CarAutopilot::None:
        return "none";
    case CarAutopilot::SelfDriving:
        return "self_driving";
    case CarAutopilot::Autosteer:
        return "autosteer";
    case CarAutopilot::Tacc:
        return "tacc";
    }
    return QByteArray::number(int(state));
}
