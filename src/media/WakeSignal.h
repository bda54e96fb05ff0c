#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Wakes one of the engine's threads when something it may be waiting for has changed. A
// waiter takes generation() first, then looks at the state it needs, and only then waits for a
// later generation: a notify() between the look and the wait is not lost. Any thread may
// notify; every call is thread-safe.
class WakeSignal
{
public:
    uint64_t generation()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    void notify()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    // Returns once a notify() has come after generation `seen`, or after `timeoutUs`
    // microseconds (negative: no limit). True when notified.
    bool waitAfter(uint64_t seen, int64_t timeoutUs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (timeoutUs < 0) {
            changed.wait(lock, [&] { return count != seen; });
            return true;
        }
        return changed.wait_for(lock, std::chrono::microseconds(timeoutUs),
                                [&] { return count != seen; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
};
