#pragma once

#include <deque>

class VcMediaData;

// An unbounded first-in first-out list of records. Not synchronised: see MutexQueue.
// The queue owns the records it holds; pop() hands one over to the caller.
class VcQueue
{
public:
    using FreeFunction = void (*)(VcMediaData *);

    explicit VcQueue(FreeFunction freeFunction);
    virtual ~VcQueue(); // clears

    // The head record, now the caller's; null when empty.
    virtual VcMediaData *pop();
    virtual void push(VcMediaData *record);
    // Removes every record in queue order, passing each to the free function when one is set.
    virtual void clear();
    virtual int size();

    VcQueue(const VcQueue &) = delete;
    VcQueue &operator=(const VcQueue &) = delete;

private:
    std::deque<VcMediaData *> records;
    FreeFunction freeFunction;
};
