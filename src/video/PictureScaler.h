#pragma once

#include "video/ColourAdjust.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <array>
#include <cstdint>

struct SwsContext;
class VcYUV420P;

// Draws a part of a limited-range BT.709 4:2:0 picture into a rectangle of a 32-bit RGB image
// on the CPU with libswscale: only the part shown is converted, at the size shown, so a zoomed
// picture costs what the whole one does. Sampled nearest unless enlarged. Brightness and
// contrast, being linear on each channel, go into the converter's own YUV-to-RGB tables at no
// cost per pixel; gamma goes through a 256-entry table on each channel, made once per change.
// Keeps its converter while the sizes stay. One thread at a time.
class PictureScaler
{
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler &) = delete;
    PictureScaler &operator=(const PictureScaler &) = delete;

    // Draws `visible` (fractions of the picture) into `area` of `target` (Format_RGB32 or an
    // ARGB32 twin), adjusted by `colour`, each row reversed when `mirrored`. Pixels of `target`
    // outside `area` may be written (up to 64 bytes past each row of it, never past the
    // image). False when nothing was drawn.
    bool draw(const VcYUV420P &picture, const QRectF &visible, QImage &target, const QRect &area,
              bool mirrored = false, const ColourAdjust &colour = ColourAdjust());

private:
    SwsContext *scaler = nullptr;    // owned
    int scalerKey[5] = {};           // source and output size, flags
    int linearKey[2] = {0, 1 << 16}; // the converter's brightness and contrast (16.16)
    double gamma = 1;                // what gammaTable holds
    std::array<uint8_t, 256> gammaTable{};
    QImage spare; // the output, where the target has no room for it
    static constexpr qsizetype spareBytes = 256;
};
