#pragma once

#include "media/WakeSignal.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

// A first-in first-out queue of values shared between the engine's threads: pictures from the
// decoder to the presenter, sound chunks from the converter to the sound writer. Every
// operation holds the queue's own mutex, never together with another lock; the values are
// moved in and out, so whatever they own goes with them. It counts the bytes its values were
// pushed with, for producers bounded by memory; the producer looks at size() and bytes() and
// holds back (the bound is the producer's). size() and bytes() are snapshots that may be stale
// as soon as they return.
template <class T> class MediaQueue
{
public:
    MediaQueue() = default;
    MediaQueue(const MediaQueue &) = delete;
    MediaQueue &operator=(const MediaQueue &) = delete;

    void push(T value, std::size_t bytes = 0)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            values.emplace_back(std::move(value), bytes);
            heldBytes += bytes;
        }
        if (gainedSignal)
            gainedSignal->notify();
    }
    // The head value; none when empty.
    std::optional<T> pop()
    {
        std::optional<T> value;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (values.empty())
                return value;
            value.emplace(std::move(values.front().first));
            heldBytes -= values.front().second;
            values.pop_front();
        }
        if (lostSignal)
            lostSignal->notify();
        return value;
    }
    // Drops every value (outside the mutex: a value's release may take a while).
    void clear()
    {
        std::deque<std::pair<T, std::size_t>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            dropped.swap(values);
            heldBytes = 0;
        }
        dropped.clear();
        if (lostSignal)
            lostSignal->notify();
    }
    int size() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(values.size());
    }
    std::size_t bytes() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heldBytes;
    }
    // Signals notified, outside the mutex, when a value was added (`gained`) or taken or
    // cleared (`lost`); null for none. Set before the queue is shared.
    void setSignals(WakeSignal *gained, WakeSignal *lost)
    {
        gainedSignal = gained;
        lostSignal = lost;
    }

private:
    mutable std::mutex mutex;
    std::deque<std::pair<T, std::size_t>> values;
    std::size_t heldBytes = 0;
    WakeSignal *gainedSignal = nullptr;
    WakeSignal *lostSignal = nullptr;
};
