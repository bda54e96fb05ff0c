#pragma once

#include "media/VcYUVData.h"

#include <cstdint>

// A planar YUV 4:2:0 picture copied out of a decoder frame, each plane packed so that its
// stride is its row length: Y is width x height bytes, U and V (width / 2) x (height / 2).
// The renderer and the still-image writer rely on that packing.
class VcYUV420P : public VcYUVData
{
public:
    VcYUV420P(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
              int yStride, int uStride, int vStride);
    ~VcYUV420P() override;

    uint8_t *planes[3] = {nullptr, nullptr, nullptr}; // Y, U, V; owned
};
