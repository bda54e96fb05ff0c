#pragma once

#include <cstdint>
#include <memory>

class WakeSignal;

// The time the engine's threads play by: the steady wall clock in the program, one the tests
// drive (faster than real time, or stopped and advanced) in theirs. Every read of the time and
// every timed wait of the engine goes through its clock, so that a clock's time is the only one
// a picture's due time is measured against. All calls are thread-safe.
class MediaClock
{
public:
    virtual ~MediaClock() = default;

    // Microseconds of this clock; only differences mean anything.
    virtual int64_t nowUs() const = 0;
    // Returns once `signal` is notified after generation `seen`, or once `timeoutUs` of this
    // clock have passed (negative: no limit). True when notified.
    virtual bool waitAfter(WakeSignal &signal, uint64_t seen, int64_t timeoutUs) const = 0;

    // The steady wall clock, shared by every engine that is given no other.
    static std::shared_ptr<MediaClock> steady();
};
