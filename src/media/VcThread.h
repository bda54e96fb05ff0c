#pragma once

#include <QThread>
#include <atomic>

// A QThread with a stop flag that its worker loop polls. Nothing interrupts the worker:
// requestStop() only raises the flag, waitStopped() waits until run() has returned.
class VcThread : public QThread
{
public:
    explicit VcThread(QObject *parent = nullptr);

    // Written by the controlling thread, read by the worker.
    void requestStop() { stopRequested = true; }
    bool isStopRequested() const { return stopRequested; }
    // Polls isRunning() every millisecond until run() has returned.
    void waitStopped();

protected:
    std::atomic<bool> stopRequested{false};
};
