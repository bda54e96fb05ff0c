/*
 * Moves bare pointers through a deque, in at the back and out at the front, so records are never
 * copied.
 */
#include "media/VcQueue.h"

VcQueue::VcQueue(FreeFunction freeFunction) : freeFunction(freeFunction) {}

VcQueue::~VcQueue()
{
    // Inside the destructor this runs VcQueue's own clear(), never a derived override.
    clear();
}

VcMediaData *VcQueue::pop()
{
    if (records.empty())
        return nullptr;
    VcMediaData *record = records.front();
    records.pop_front();
    return record;
}

void VcQueue::push(VcMediaData *record)
{
    records.push_back(record);
}

void VcQueue::clear()
{
    while (!records.empty()) {
        VcMediaData *record = records.front();
        // Unlinked first, so the free function never finds it still queued.
        records.pop_front();
        if (freeFunction)
            freeFunction(record);
    }
}

int VcQueue::size()
{
    return int(records.size());
}
