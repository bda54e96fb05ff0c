#pragma once

#include "media/VcYUVData.h"

#include <cstdint>

struct AVFrame;

// A planar YUV 4:2:0 picture: Y is width x height bytes, U and V (width / 2) x (height / 2),
// each row `strides[i]` bytes after the one above. Either copied out of planes given (packed:
// the strides are the row lengths) or holding a reference to a decoder frame (its own
// strides, no copy).
class VcYUV420P : public VcYUVData
{
public:
    VcYUV420P(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
              int yStride, int uStride, int vStride);
    // References `frame`, which must be YUV 4:2:0 with positive strides (see canReference);
    // the frame itself stays the caller's.
    explicit VcYUV420P(const AVFrame *frame);
    ~VcYUV420P() override;

    // True for frames the referencing constructor takes.
    static bool canReference(const AVFrame *frame);
    size_t byteSize() const override;
    bool isPacked() const;
    bool referencesFrame() const { return frame != nullptr; }
    // Another picture of the same decoder frame (a new reference, no copy) with the same
    // time; null when this one holds copies.
    VcYUV420P *newReference() const;

    uint8_t *planes[3] = {nullptr, nullptr, nullptr}; // Y, U, V
    int strides[3] = {0, 0, 0};

private:
    AVFrame *frame = nullptr; // owned reference; null when the planes are copies
};
