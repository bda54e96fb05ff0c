#pragma once

#include <cstddef>

// Base of every record that travels between the engine's threads. Records are destroyed
// through this virtual destructor, whoever holds them last.
class VcMediaData
{
public:
    VcMediaData() = default;
    virtual ~VcMediaData() = default;

    // Memory the record holds, for queues bounded by bytes; 0 when not counted.
    virtual size_t byteSize() const { return 0; }

    VcMediaData(const VcMediaData &) = delete;
    VcMediaData &operator=(const VcMediaData &) = delete;
};
