#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cmath>
#include <cstring>
#include <limits>

// Which clock a sample's date and time were written on. Cameras differ: satellite time, the
// camera's wall clock, the wall clock written into a field that looks like UTC, or nothing.
enum class TrackClock
{
    None,       // no clock: place the sample on the recording's time line only
    Utc,        // satellite time
    Local,      // the camera's wall clock, whatever zone the user set
    LocalAsUtc, // the wall clock written where UTC belongs; reading it as UTC shifts the track
};

// What a car reports of itself beside the position, for cars that write their own telemetry into
// the video. Numbers the car may add later are kept as they come; Unknown when not given.
enum class CarGear : qint8
{
    Unknown = -1,
    Park,
    Drive,
    Reverse,
    Neutral,
};
enum class CarAutopilot : qint8
{
    Unknown = -1,
    None,
    SelfDriving,
    Autosteer,
    Tacc, // traffic-aware cruise control
};
// The car's on/off states, as bits of TrackSample::switches.
enum CarSwitch : quint8
{
    BlinkerLeft = 1,
    BlinkerRight = 2,
    Brake = 4,
};

// One sample of a camera track, with every field its storage form gives. Unknown numbers are
// NaN, an unknown clock is kNoClock.
struct TrackSample
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    static constexpr qint64 kNoClock = std::numeric_limits<qint64>::min();

    bool valid = false;          // a fix: status, range and the form's own rules passed
    double latitude = kUnknown;  // decimal degrees, WGS-84 as written, north positive
    double longitude = kUnknown; // decimal degrees, east positive
    double speedKmh = kUnknown;
    double course = kUnknown;   // degrees from north
    double altitude = kUnknown; // metres
    // Date and time as milliseconds since 1970-01-01 00:00 on `clock` (UTC arithmetic, no zone
    // applied): for Local the wall clock digits are stored as if they were UTC.
    qint64 clockMs = kNoClock;
    TrackClock clock = TrackClock::None;
    // Seconds from the recording's first picture; NaN when the form gives no placement.
    double time = kUnknown;
    bool hasAccel = false;
    double accelX = 0, accelY = 0, accelZ = 0; // g
    // The car's own state (see CarGear). The small fields share one word: byte fields beside
    // the doubles make GCC 12 see a false overflow in every QVector<TrackSample>::append.
    // Gear and Autopilot unknown (0xFF), no switch given, pedal a quiet NaN:
    static constexpr quint64 kNoCarState = 0x7FC000000000FFFFULL;
    double steeringDeg = kUnknown; // steering wheel angle as the car gives it, degrees
    quint64 car = kNoCarState;     // gear, Autopilot, switches and pedal: use the accessors

    bool hasTime() const { return std::isfinite(time); }
    bool hasClock() const { return clockMs != kNoClock; }

    CarGear gear() const { return CarGear(qint8(car & 0xFF)); }
    void setGear(CarGear g) { setCarByte(0, quint8(qint8(g))); }
    CarAutopilot autopilot() const { return CarAutopilot(qint8((car >> 8) & 0xFF)); }
    void setAutopilot(CarAutopilot a) { setCarByte(8, quint8(qint8(a))); }
    // -1 when the car did not say, else 0 off, 1 on.
    int carSwitch(CarSwitch which) const
    {
        const quint64 given = quint64(which) << 20, on = quint64(which) << 16;
        return (car & given) ? ((car & on) ? 1 : 0) : -1;
    }
    void setCarSwitch(CarSwitch which, int state)
    {
        const quint64 given = quint64(which) << 20, on = quint64(which) << 16;
        car &= ~(given | on);
        if (state >= 0)
            car |= given | (state > 0 ? on : 0);
    }
    // Accelerator pedal, 0..1; NaN unknown.
    float pedal() const
    {
        const quint32 bits = quint32(car >> 32);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void setPedal(float f)
    {
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        car = (car & 0xFFFFFFFFULL) | (quint64(bits) << 32);
    }
    bool hasCarState() const { return car != kNoCarState || std::isfinite(steeringDeg); }
    void setCarByte(int shift, quint8 b)
    {
        car = (car & ~(quint64(0xFF) << shift)) | (quint64(b) << shift);
    }
};

// A recording's track: the samples in recording order, no-fix slots kept as invalid samples so
// the time line stays right, and the name of the storage form they came from.
struct Track
{
    QString form; // e.g. "nmea-subtitle", "gps0", "novatek-freegps"; empty when none was found
    QVector<TrackSample> samples;

    bool isEmpty() const { return samples.isEmpty(); }
    int validCount() const
    {
        int n = 0;
        for (const TrackSample &s : samples)
            n += s.valid ? 1 : 0;
        return n;
    }
    // True when every sample carries its time in the recording.
    bool hasSampleTimes() const
    {
        if (samples.isEmpty())
            return false;
        for (const TrackSample &s : samples)
            if (!s.hasTime())
                return false;
        return true;
    }
};

const char *trackClockName(TrackClock clock); // "utc", "local", "local-as-utc", "none"
// "park", "drive", "reverse", "neutral"; a number the table lacks as its digits; "" unknown.
QByteArray carGearName(CarGear gear);
// "none", "self_driving", "autosteer", "tacc"; a number the table lacks as its digits; "".
QByteArray carAutopilotName(CarAutopilot state);
