#pragma once

#include <cstddef>
#include <cstdint>

// Copies `rows` rows of a plane into a new packed buffer whose stride is its row length:
// `rowBytes`, or the source stride's magnitude when that is smaller. The bytes that pad
// each source row are dropped; kPlanePadding zero bytes follow the last row. Release the
// result with freePlane().
constexpr std::size_t kPlanePadding = 64;
uint8_t *copyPlane(const uint8_t *source, int sourceStride, int rowBytes, int rows);

// Releases a buffer made by copyPlane(); null is ignored.
void freePlane(uint8_t *plane);
