#pragma once

#include "media/VcQueue.h"

#include <memory>

class QMutex;

// A VcQueue shared between threads: every operation holds this queue's own mutex, never
// together with another lock. clear() destroys the records under the mutex.
// size() is a snapshot that may be stale as soon as it returns.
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

    MutexQueue(const MutexQueue &) = delete;
    MutexQueue &operator=(const MutexQueue &) = delete;

private:
    std::unique_ptr<QMutex> mutex;
    std::unique_ptr<VcQueue> queue;
};
