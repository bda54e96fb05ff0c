#pragma once
// Hiding regions of a decoded picture in place, on its planes: what the re-encoding export
// does for every picture of every camera, and the window's preview.

#include "blur/BlurRegion.h"

#include <QRectF>

class QImage;

#include <cstdint>
#include <vector>

enum class BlurMethod
{
    Gaussian,
    Pixelate
};

struct BlurStyle
{
    BlurMethod method = BlurMethod::Gaussian;
    // 1 to 10: how much of the region's detail goes (the blur's radius or the size of the
    // blocks, as a share of the region's smaller side).
    int strength = 6;
};

struct BlurBox
{
    QRectF box; // source pixels
    BlurRegion::Shape shape = BlurRegion::Shape::Rectangle;
};

// The boxes of the enabled regions at `t`.
std::vector<BlurBox> boxesAt(const std::vector<BlurRegion> &regions, double t);

// Blurs the boxes on an 8-bit picture of `planeCount` planes (1: grey, 3: YUV 4:2:0 with
// chroma planes of half the size in each direction). Boxes are clipped to the picture; one
// outside it changes nothing.
void blurPlanes(uint8_t *const planes[], const int linesizes[], int planeCount, int width,
                int height, const std::vector<BlurBox> &boxes, const BlurStyle &style);

// The same on a 32-bit packed picture (QImage's RGB32 and ARGB32 forms), all four bytes of a
// pixel alike.
void blurImage(QImage &image, const std::vector<BlurBox> &boxes, const BlurStyle &style);

// Boxes given in a source picture's pixels, placed where `source` of it is drawn at `target`
// (a crop scaled into a tile).
std::vector<BlurBox> mapBoxes(const std::vector<BlurBox> &boxes, const QRectF &source,
                              const QRectF &target);
