#include "media/MutexQueue.h"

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
    QMutexLocker lock(mutex.get());
    return queue->pop();
}

void MutexQueue::push(VcMediaData *record)
{
    QMutexLocker lock(mutex.get());
    queue->push(record);
}

void MutexQueue::clear()
{
    QMutexLocker lock(mutex.get());
    queue->clear();
}

int MutexQueue::size()
{
    QMutexLocker lock(mutex.get());
    return queue->size();
}
