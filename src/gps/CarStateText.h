#pragma once
// The car's own state at a sample as one line: gear (P D R N), blinkers, accelerator pedal,
// brake, steering wheel angle and Autopilot state. The window's telemetry line and the
// export's overlay write the same line, each in its own words.

#include "gps/TrackSample.h"

#include <QString>
#include <functional>

// `word` gives the text for a key: "telemetry_pedal", "telemetry_brake", "telemetry_steering",
// "autopilot" (before a state the table lacks, by its number), "autopilot_self_driving",
// "autopilot_autosteer", "autopilot_tacc". Empty for a sample without the car's state.
QString carStateText(const TrackSample &sample, const std::function<QString(const char *)> &word);
