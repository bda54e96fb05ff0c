#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;

// A planar YUV 4:2:0 picture: Y is width x height bytes, U and V (width / 2) x (height / 2),
// each row `strides[i]` bytes after the one above. Either copied out of planes given (packed:
// the strides are the row lengths) or holding a reference to a decoder frame (its own
// strides, no copy).
class VcYUV420P
{
public:
    VcYUV420P(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
              int yStride, int uStride, int vStride);
    // References `frame`, which must be YUV 4:2:0 with positive strides (see canReference);
    // the frame itself stays the caller's.
    explicit VcYUV420P(const AVFrame *frame);
    ~VcYUV420P();
    VcYUV420P(const VcYUV420P &) = delete;
    VcYUV420P &operator=(const VcYUV420P &) = delete;

    // True for frames the referencing constructor takes.
    static bool canReference(const AVFrame *frame);
    // Memory the planes take, for queues bounded by bytes.
    size_t byteSize() const;
    bool isPacked() const;
    bool referencesFrame() const { return frame != nullptr; }

    int width = 0;
    int height = 0;
    double pts = 0; // seconds from the start of the recording; set by the producer
    uint8_t *planes[3] = {nullptr, nullptr, nullptr}; // Y, U, V
    int strides[3] = {0, 0, 0};

private:
    AVFrame *frame = nullptr; // owned reference; null when the planes are copies
};

// How pictures travel between threads: shared and immutable, so that whoever holds one last
// frees it, and a view can keep the latest while others are still on their way.
using PicturePtr = std::shared_ptr<const VcYUV420P>;
