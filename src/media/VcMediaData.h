#pragma once

// Base of every record that travels between the engine's threads. Records are destroyed
// through this virtual destructor, whoever holds them last.
class VcMediaData
{
public:
    VcMediaData() = default;
    virtual ~VcMediaData() = default;

    VcMediaData(const VcMediaData &) = delete;
    VcMediaData &operator=(const VcMediaData &) = delete;
};
