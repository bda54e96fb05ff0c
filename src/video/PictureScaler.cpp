#include "video/PictureScaler.h"

#include "media/VcYUV420P.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A channel table as three, each already in its channel's place of a 32-bit pixel: a pixel
// is then three look-ups and two ors.
struct ChannelTables
{
    explicit ChannelTables(const uint8_t *t)
    {
        for (int i = 0; i < 256; ++i) {
            red[i] = 0xff000000u | uint(t[i]) << 16;
            green[i] = uint(t[i]) << 8;
            blue[i] = t[i];
        }
    }
    // From `from` into `to` (may be the same), `count` pixels.
    void apply(const uint *from, uint *to, int count) const
    {
        for (int i = 0; i < count; ++i) {
            const uint p = from[i];
            to[i] = red[(p >> 16) & 0xff] | green[(p >> 8) & 0xff] | blue[p & 0xff];
        }
    }
    uint red[256], green[256], blue[256];
};

// The even-aligned source pixels [first, last) holding [from, to) of `extent`.
void sourceSpan(double from, double to, int extent, int &first, int &last)
{
    first = std::clamp(int(std::floor(from)) & ~1, 0, extent - 2);
    last = std::clamp((int(std::ceil(to)) + 1) & ~1, first + 2, extent);
}

} // namespace

PictureScaler::~PictureScaler()
{
    sws_freeContext(scaler);
}

bool PictureScaler::draw(const VcYUV420P &picture, const QRectF &visible, QImage &target,
                         const QRect &area, bool mirrored, const ColourAdjust &adjust)
{
    // 4:2:0 chroma covers two luma columns and rows: an odd last one has no chroma of its own,
    // and is left out rather than read past the chroma planes' ends.
    const int sourceWidth = picture.width & ~1, sourceHeight = picture.height & ~1;
    const QRect inside = area.intersected(target.rect());
    if (!picture.planes[0] || sourceWidth <= 0 || sourceHeight <= 0 || inside != area ||
        area.isEmpty() || !visible.isValid())
        return false;
    const int left = area.x(), top = area.y();
    const int shownWidth = area.width(), shownHeight = area.height();
    // The part shown, in source pixels, widened to whole even pixels for the chroma; it is
    // converted at the scale shown and the shown window of it kept, so that the picture moves
    // by fractions of a source pixel as it is panned.
    const double x0 = std::max(0.0, visible.left() * sourceWidth);
    const double x1 = std::min(double(sourceWidth), visible.right() * sourceWidth);
    const double y0 = std::max(0.0, visible.top() * sourceHeight);
    const double y1 = std::min(double(sourceHeight), visible.bottom() * sourceHeight);
    if (!(x1 > x0) || !(y1 > y0))
        return false;
    int firstX, lastX, firstY, lastY;
    sourceSpan(x0, x1, sourceWidth, firstX, lastX);
    sourceSpan(y0, y1, sourceHeight, firstY, lastY);
    const double kx = shownWidth / (x1 - x0), ky = shownHeight / (y1 - y0);
    int outWidth = std::max(shownWidth, int(std::min(1e6, std::round((lastX - firstX) * kx))));
    int outHeight = std::max(shownHeight, int(std::min(1e6, std::round((lastY - firstY) * ky))));
    int offsetX = std::clamp(int(std::lround((x0 - firstX) * kx)), 0, outWidth - shownWidth);
    int offsetY = std::clamp(int(std::lround((y0 - firstY) * ky)), 0, outHeight - shownHeight);
    // A picture a few pixels across has whole pixels larger than the part shown: the whole
    // pixels are shown then, rather than an output many times the window's size.
    if (outWidth > 2 * shownWidth + 64) {
        outWidth = shownWidth;
        offsetX = 0;
    }
    if (outHeight > 2 * shownHeight + 64) {
        outHeight = shownHeight;
        offsetY = 0;
    }
    const int cropWidth = lastX - firstX, cropHeight = lastY - firstY;

    // Nearest costs less and looks the same while the picture is not enlarged.
    const bool enlarged = outWidth > cropWidth || outHeight > cropHeight;
    const int flags = enlarged ? SWS_BILINEAR : SWS_POINT;
    const int key[5] = {cropWidth, cropHeight, outWidth, outHeight, flags};
    // ColourAdjust's (v − ½) · c + ½ + b is c · (v + B) with B = (½ (1 − c) + b) / c: the
    // converter's contrast c and its brightness, which it counts in limited-range luma steps
    // (255 / 219 of an RGB step). It clamps each channel, as ColourAdjust does before gamma.
    const ColourAdjust colour = adjust.bounded();
    const double offset = (0.5 * (1 - colour.contrast) + colour.brightness) / colour.contrast;
    const int linear[2] = {int(std::lround(offset * 219.0 / 255.0 * 65536)),
                           int(std::lround(colour.contrast * 65536))};
    const bool newScaler = !scaler || !std::equal(key, key + 5, scalerKey);
    if (newScaler) {
        sws_freeContext(scaler);
        scaler = sws_getContext(cropWidth, cropHeight, AV_PIX_FMT_YUV420P, outWidth, outHeight,
                                AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
        std::copy(key, key + 5, scalerKey);
    }
    if (!scaler)
        return false;
    if (newScaler || !std::equal(linear, linear + 2, linearKey)) {
        // The engine hands over limited-range BT.709 (other tags are converted to it).
        const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(scaler, bt709, 0, bt709, 1, linear[0], linear[1], 1 << 16);
        std::copy(linear, linear + 2, linearKey);
    }
    if (colour.gamma != gamma) {
        gamma = colour.gamma;
        gammaTable = ColourAdjust{0, 1, gamma}.table();
    }
    const uint8_t *const source[4] = {
        picture.planes[0] + qsizetype(firstY) * picture.strides[0] + firstX,
        picture.planes[1] + qsizetype(firstY / 2) * picture.strides[1] + firstX / 2,
        picture.planes[2] + qsizetype(firstY / 2) * picture.strides[2] + firstX / 2, nullptr};
    const int sourceStride[4] = {picture.strides[0], picture.strides[1], picture.strides[2], 0};
    // libswscale writes whole vectors, up to 16 pixels past a row's end: into what lies beside
    // the area, but past the image's end after its last row; and where a row of the image has
    // no room for the rounded-up width it leaves the last pixels of every row unwritten. There,
    // and where only a window of the output is shown, it goes through an image with room to
    // spare.
    const bool whole = outWidth == shownWidth && outHeight == shownHeight;
    const qsizetype end =
        qsizetype(top + shownHeight - 1) * target.bytesPerLine() + qsizetype(left + shownWidth) * 4;
    const qsizetype rounded = qsizetype(shownWidth + 15) / 16 * 16 * 4;
    const bool direct =
        whole && target.sizeInBytes() - end >= spareBytes && rounded <= target.bytesPerLine();
    if (!direct && (spare.width() < outWidth + spareBytes / 4 || spare.height() != outHeight))
        spare = QImage(outWidth + spareBytes / 4, outHeight, QImage::Format_RGB32);
    if (!direct && spare.isNull())
        return false;
    QImage &into = direct ? target : spare;
    uint8_t *destination[4] = {direct ? target.scanLine(top) + size_t(left) * 4 : spare.bits(),
                               nullptr, nullptr, nullptr};
    const int destinationStride[4] = {int(into.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, source, sourceStride, 0, cropHeight, destination, destinationStride);
    std::optional<ChannelTables> tables;
    if (gamma != 1)
        tables.emplace(gammaTable.data());
    for (int y = 0; y < shownHeight; ++y) {
        auto *row = reinterpret_cast<uint *>(target.scanLine(top + y)) + left;
        if (!direct) {
            const auto *from =
                reinterpret_cast<const uint *>(spare.constScanLine(offsetY + y)) + offsetX;
            if (tables)
                tables->apply(from, row, shownWidth);
            else
                std::memcpy(row, from, size_t(shownWidth) * 4);
        } else if (tables) {
            tables->apply(row, row, shownWidth);
        }
        if (mirrored)
            std::reverse(row, row + shownWidth);
    }
    return true;
}
