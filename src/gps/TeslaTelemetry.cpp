/*
 * Turns one SEI user-data payload into a TrackSample. A marker check finds where the protobuf
 * message starts, a loop over its fields gathers raw numbers into a Message, and a last step
 * checks ranges, converts units and fills the sample. The marker check can also be run alone, so a
 * caller can tell a payload without the marker from one that has it but fails to decode. No state
 * is kept between calls.
 */
#include "gps/TeslaTelemetry.h"

#include "gps/ProtoReader.h"

#include <cmath>

namespace {

constexpr double kStandardGravity = 9.80665;
// Faster than any car: a speed above it is a broken field.
constexpr double kMaxSpeedMps = 150;

// Where the message starts, or -1 without the marker.
int messageStart(const QByteArray &payload)
{
    // The marker is a run of one or more 0x42 bytes closed by 0x69, and the message begins right
    // after it: 42 42 69 08 gives 3. A payload that ends inside the run gives -1.
    int at = 0;
    while (at < payload.size() && payload[at] == 0x42)
        ++at;
    return at > 0 && at < payload.size() && payload[at] == 0x69 ? at + 1 : -1;
}

// The message's field numbers (the car maker's public schema).
enum Field
{
    Version = 1,
    GearState = 2,
    FrameSeqNo = 3,
    VehicleSpeedMps = 4,
    AcceleratorPedalPosition = 5,
    SteeringWheelAngle = 6,
    BlinkerOnLeft = 7,
    BlinkerOnRight = 8,
    BrakeApplied = 9,
    AutopilotState = 10,
    LatitudeDeg = 11,
    LongitudeDeg = 12,
    HeadingDeg = 13,
    LinearAccelerationX = 14,
    LinearAccelerationY = 15,
    LinearAccelerationZ = 16,
};

// The message as numbers: proto3 defaults to start with; NaN / -1 where a field came with a
// wire type its schema does not have.
struct Message
{
    // proto3 leaves out a field that holds zero, so one that never arrives has to read as 0, not
    // as unknown.
    qint64 gear = 0, autopilot = 0;
    int blinkerLeft = 0, blinkerRight = 0, brake = 0;
    double speed = 0, pedal = 0, steering = 0;
    double lat = 0, lon = 0, heading = 0;
    double accel[3] = {0, 0, 0};
};

constexpr double kNaN = TrackSample::kUnknown;

// An enum kept as the car's number when it fits, unknown when it does not.
qint64 enumValue(const ProtoReader &r)
{
    return r.wireType() == ProtoReader::Varint && r.varint() <= 127 ? qint64(r.varint()) : -1;
}

// 1 for on, 0 for off, -1 for a wrong wire type, so an unreadable switch is not taken for off.
int switchValue(const ProtoReader &r)
{
    return r.wireType() == ProtoReader::Varint ? (r.varint() != 0 ? 1 : 0) : -1;
}

double floatValue(const ProtoReader &r)
{
    return r.wireType() == ProtoReader::Fixed32 ? double(r.fixed32AsFloat()) : kNaN;
}

double doubleValue(const ProtoReader &r)
{
    return r.wireType() == ProtoReader::Fixed64 ? r.fixed64AsDouble() : kNaN;
}

} // namespace

bool isTeslaTelemetry(const QByteArray &payload)
{
    return messageStart(payload) >= 0;
}

bool decodeTeslaTelemetry(const QByteArray &payload, TrackSample &sample)
{
    const int start = messageStart(payload);
    if (start < 0)
        return false;
    ProtoReader r(payload.mid(start));
    Message m;
    while (r.next()) {
        switch (r.field()) {
        case GearState:
            m.gear = enumValue(r);
            break;
        case VehicleSpeedMps:
            m.speed = floatValue(r);
            break;
        case AcceleratorPedalPosition:
            m.pedal = floatValue(r);
            break;
        case SteeringWheelAngle:
            m.steering = floatValue(r);
            break;
        case BlinkerOnLeft:
            m.blinkerLeft = switchValue(r);
            break;
        case BlinkerOnRight:
            m.blinkerRight = switchValue(r);
            break;
        case BrakeApplied:
            m.brake = switchValue(r);
            break;
        case AutopilotState:
            m.autopilot = enumValue(r);
            break;
        case LatitudeDeg:
            m.lat = doubleValue(r);
            break;
        case LongitudeDeg:
            m.lon = doubleValue(r);
            break;
        case HeadingDeg:
            m.heading = doubleValue(r);
            break;
        case LinearAccelerationX:
        case LinearAccelerationY:
        case LinearAccelerationZ:
            // Fields 14 to 16 land in indexes 0 to 2, which relies on their numbers being
            // consecutive.
            m.accel[r.field() - LinearAccelerationX] = doubleValue(r);
            break;
        default: // Version, FrameSeqNo and fields of a newer schema
            break;
        }
    }
    // The caller's sample is assigned only at the very end, so a message that breaks midway leaves
    // it untouched.
    if (!r.ok())
        return false;

    TrackSample s;
    // The whole sample is replaced below, so the time the caller set beforehand is carried over.
    s.time = sample.time;
    // 0/0 is the message's default: no fix.
    s.valid = std::isfinite(m.lat) && std::isfinite(m.lon) && std::fabs(m.lat) <= 90 &&
              std::fabs(m.lon) <= 180 && !(m.lat == 0 && m.lon == 0);
    // Finite coordinates are kept even when the fix is not valid, so readers must check the valid
    // flag: latitude 95 is stored with valid false.
    if (std::isfinite(m.lat) && std::isfinite(m.lon)) {
        s.latitude = m.lat;
        s.longitude = m.lon;
    }
    // The sign is dropped: -10 m/s becomes 36 km/h.
    if (std::isfinite(m.speed) && std::fabs(m.speed) <= kMaxSpeedMps)
        s.speedKmh = std::fabs(m.speed) * 3.6;
    // Wraps into 0 up to 360: 725 gives 5, and -90 stays -90 after fmod, then becomes 270.
    if (std::isfinite(m.heading) && std::fabs(m.heading) <= 3600) {
        s.course = std::fmod(m.heading, 360.0);
        if (s.course < 0)
            s.course += 360;
    }
    // All three axes or none: one unreadable axis leaves the sample without acceleration.
    if (std::isfinite(m.accel[0]) && std::isfinite(m.accel[1]) && std::isfinite(m.accel[2])) {
        s.hasAccel = true;
        s.accelX = m.accel[0] / kStandardGravity;
        s.accelY = m.accel[1] / kStandardGravity;
        s.accelZ = m.accel[2] / kStandardGravity;
    }
    s.setGear(CarGear(m.gear));
    s.setAutopilot(CarAutopilot(m.autopilot));
    s.setCarSwitch(BlinkerLeft, m.blinkerLeft);
    s.setCarSwitch(BlinkerRight, m.blinkerRight);
    s.setCarSwitch(Brake, m.brake);
    s.steeringDeg = m.steering;
    s.setPedal(std::isfinite(m.pedal) ? float(m.pedal) : std::numeric_limits<float>::quiet_NaN());
    sample = s;
    return true;
}
