#include "media/FrameMemory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

uint8_t *copyPlane(const uint8_t *source, int sourceStride, int rowBytes, int rows)
{
    const int stride = std::abs(sourceStride);
    int rowLength = rowBytes < stride ? rowBytes : stride;
    if (rowLength < 0)
        rowLength = 0;
    if (rows < 0)
        rows = 0;
    // new[0] is still a valid pointer, so a 1-pixel-wide picture's empty chroma plane is too.
    // The zeroed tail is for converters whose vector code reads whole vectors past a row's
    // end, as they may of FFmpeg's own (padded) buffers.
    const size_t bytes = size_t(rows) * size_t(rowLength);
    uint8_t *plane = new uint8_t[bytes + kPlanePadding];
    std::memset(plane + bytes, 0, kPlanePadding);
    if (!source)
        return plane;
    // A negative stride walks a bottom-up picture upwards; the rows still land top-down.
    for (int i = 0; i < rows; ++i)
        std::memcpy(plane + size_t(i) * size_t(rowLength),
                    source + std::ptrdiff_t(i) * std::ptrdiff_t(sourceStride), size_t(rowLength));
    return plane;
}

void freePlane(uint8_t *plane)
{
    delete[] plane;
}
