/*
 * Puts a mutex around a VcQueue and keeps a running byte total beside it. push(), pop() and
 * clear() change both under one lock, then notify after releasing it, so a woken thread need not
 * wait for the notifier to let go.
 */
#include "media/MutexQueue.h"

#include "media/VcMediaData.h"
#include "media/WakeSignal.h"

#include <QMutex>
#include <QMutexLocker>

MutexQueue::MutexQueue(VcQueue::FreeFunction freeFunction)
    : mutex(std::make_unique<QMutex>()), queue(std::make_unique<VcQueue>(freeFunction))
{
}

MutexQueue::~MutexQueue()
{
    queue.reset();
}

VcMediaData *MutexQueue::pop()
{
    VcMediaData *record;
    {
        QMutexLocker lock(mutex.get());
        record = queue->pop();
        if (record) {
            const size_t size = record->byteSize();
            // Stops at zero, since an unsigned total would wrap round to a huge value.
            heldBytes = size < heldBytes ? heldBytes - size : 0;
        }
    }
    // An empty queue lost nothing, so no one is woken.
    if (record && lostSignal)
        lostSignal->notify();
    return record;
}

void MutexQueue::push(VcMediaData *record)
{
    {
        QMutexLocker lock(mutex.get());
        if (record)
            heldBytes += record->byteSize();
        queue->push(record);
    }
    if (gainedSignal)
        gainedSignal->notify();
}

void MutexQueue::clear()
{
    {
        QMutexLocker lock(mutex.get());
        queue->clear();
        heldBytes = 0;
    }
    if (lostSignal)
        lostSignal->notify();
}

void MutexQueue::setSignals(WakeSignal *gained, WakeSignal *lost)
{
    // Read without the lock, so set them before other threads use the queue.
    gainedSignal = gained;
    lostSignal = lost;
}

int MutexQueue::size()
{
    QMutexLocker lock(mutex.get());
    return queue->size();
}

size_t MutexQueue::bytes()
{
    QMutexLocker lock(mutex.get());
    return heldBytes;
}
