#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// One of the engine's threads: runs a function until it returns, and carries the stop flag
// that function looks at. Nothing interrupts it: requestStop() only raises the flag (whatever
// the function waits on must be woken as well); stop() raises it and joins. Started, stopped
// and destroyed by one controlling thread (the GUI thread); the destructor stops it.
class Worker
{
public:
    Worker() = default;
    ~Worker() { stop(); }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Runs `body` on a new thread named `name` (for profilers and /proc; at most 15
    // characters), after stopping any thread this worker ran before.
    void start(const std::string &name, std::function<void(const Worker &)> body);
    void requestStop() { _stop = true; }
    // Raises the flag and waits until the thread has returned; nothing when none runs.
    void stop();
    // True from start() until stop() or requestStop().
    bool isActive() const { return _thread.joinable() && !_stop; }
    bool stopRequested() const { return _stop; }
    // The flag itself, for readers that look at it while blocked (StreamReader::setStopFlag).
    const std::atomic<bool> *stopFlag() const { return &_stop; }

private:
    std::thread _thread;
    std::atomic<bool> _stop{false};
};
