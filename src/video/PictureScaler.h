#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <array>
#include <cstdint>

struct SwsContext;
class VcYUV420P;

// Draws a part of a limited-range BT.709 4:2:0 picture into a rectangle of a 32-bit RGB image
// on the CPU with libswscale: only the part shown is converted, at the size shown, so a zoomed
// picture costs what the whole one does. Sampled nearest unless enlarged. Keeps its converter
// while the sizes stay. One thread at a time.
class PictureScaler
{
public:
    PictureScaler() = default;
    ~PictureScaler();
    PictureScaler(const PictureScaler &) = delete;
    PictureScaler &operator=(const PictureScaler &) = delete;

    // Draws `visible` (fractions of the picture) into `area` of `target` (Format_RGB32 or an
    // ARGB32 twin), through `table` on each channel when given, each row reversed when
    // `mirrored`. Pixels of `target` outside `area` may be written (up to 64 bytes past each
    // row of it, never past the image). False when nothing was drawn.
    bool draw(const VcYUV420P &picture, const QRectF &visible, QImage &target, const QRect &area,
              bool mirrored = false, const std::array<uint8_t, 256> *table = nullptr);

private:
    SwsContext *scaler = nullptr; // owned
    int scalerKey[5] = {};        // source and output size, flags
    QImage spare;                 // the output, where the target has no room for it
    static constexpr qsizetype spareBytes = 256;
};
