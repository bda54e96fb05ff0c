#pragma once
// The telemetry a Tesla writes into the user-data SEI of each picture: one or more 0x42 bytes, a
// 0x69 byte, then its protobuf message (speed, position, heading, acceleration, gear, pedal,
// brake, blinkers, steering wheel angle, Autopilot state).

#include "gps/TrackSample.h"

#include <QByteArray>

// True when `payload` (a user-data SEI payload) starts with the telemetry marker.
bool isTeslaTelemetry(const QByteArray &payload);

// Decodes the message of such a payload into `sample`: every field the message gives, proto3's
// zero for those it leaves out, unknown for a known field written with the wrong wire type.
// `time` is left alone. False, with `sample` untouched, when the marker is missing or the
// message is cut or malformed.
bool decodeTeslaTelemetry(const QByteArray &payload, TrackSample &sample);
