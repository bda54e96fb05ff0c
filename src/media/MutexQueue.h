#pragma once

#include "media/VcQueue.h"

#include <cstddef>
#include <memory>

class QMutex;
class WakeSignal;

// A VcQueue shared between threads: every operation holds this queue's own mutex, never
// together with another lock. clear() destroys the records under the mutex. It also counts
// the bytes its records hold (VcMediaData::byteSize), for producers bounded by memory.
// A producer and a consumer can wait for each other through setSignals().
// size() and bytes() are snapshots that may be stale as soon as they return.
class MutexQueue
{
public:
    explicit MutexQueue(VcQueue::FreeFunction freeFunction);
    // Destroys the records still queued through the free function.
    virtual ~MutexQueue();

    virtual VcMediaData *pop();
    virtual void push(VcMediaData *record);
    virtual void clear();
    virtual int size();
    size_t bytes();
    // Signals notified, outside the mutex, when a record was added (`gained`) or taken or
    // cleared (`lost`); null for none. Set before the queue is shared.
    void setSignals(WakeSignal *gained, WakeSignal *lost);

    MutexQueue(const MutexQueue &) = delete;
    MutexQueue &operator=(const MutexQueue &) = delete;

private:
    std::unique_ptr<QMutex> mutex;
    std::unique_ptr<VcQueue> queue;
    size_t heldBytes = 0;
    WakeSignal *gainedSignal = nullptr;
    WakeSignal *lostSignal = nullptr;
};
