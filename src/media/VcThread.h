#pragma once

#include <QThread>
#include <atomic>

// A QThread with a stop flag that its worker looks at. Nothing interrupts the worker:
// requestStop() only raises the flag (whoever the worker waits on must be woken as well),
// waitStopped() blocks until run() has returned.
class VcThread : public QThread
{
public:
    explicit VcThread(QObject *parent = nullptr);

    // Written by the controlling thread, read by the worker.
    void requestStop() { stopRequested = true; }
    bool isStopRequested() const { return stopRequested; }
    // The flag itself, for readers that look at it while blocked (StreamReader::setStopFlag).
    const std::atomic<bool> *stopFlag() const { return &stopRequested; }
    void waitStopped();

protected:
    std::atomic<bool> stopRequested{false};
};
