#include "media/VcYUV420P.h"

#include "media/FrameMemory.h"

VcYUV420P::VcYUV420P(const uint8_t *y, const uint8_t *u, const uint8_t *v, int width, int height,
                     int yStride, int uStride, int vStride)
{
    this->width = width;
    this->height = height;
    planes[0] = copyPlane(y, yStride, width, height);
    planes[1] = copyPlane(u, uStride, width / 2, height / 2);
    planes[2] = copyPlane(v, vStride, width / 2, height / 2);
}

VcYUV420P::~VcYUV420P()
{
    for (uint8_t *plane : planes)
        freePlane(plane);
}
