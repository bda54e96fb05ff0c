#include "video/VideoImageWindow.h"

#include "media/VcYUV420P.h"
#include "video/VcVideoView.h"

#include <QExposeEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

bool isRgb32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// The smallest rectangle holding every pixel of `image` that is not fully transparent.
QRect opaqueArea(const QImage &image)
{
    if (image.isNull())
        return QRect();
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int top = argb.height(), bottom = -1, left = argb.width(), right = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            top = qMin(top, y);
            bottom = y;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

VideoImageWindow::VideoImageWindow(QObject *input) : input(input), store(this)
{
    setSurfaceType(QSurface::RasterSurface);
    // Keys stay with the widgets (shortcuts, the window's own keys).
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

VideoImageWindow::~VideoImageWindow()
{
    sws_freeContext(scaler);
}

void VideoImageWindow::setPicture(const VcYUV420P *newPicture)
{
    picture = newPicture;
    requestUpdate();
}

void VideoImageWindow::setOverlay(const QImage &image)
{
    overlay = image;
    // Drawn pixel for pixel over the window's own image.
    overlay.setDevicePixelRatio(1);
    overlayArea = opaqueArea(overlay);
    requestUpdate();
}

bool VideoImageWindow::event(QEvent *e)
{
    if (passInput(input, e))
        return true;
    if (e->type() == QEvent::UpdateRequest) {
        paintNow();
        return true;
    }
    return QWindow::event(e);
}

void VideoImageWindow::exposeEvent(QExposeEvent *)
{
    if (isExposed())
        paintNow();
}

void VideoImageWindow::resizeEvent(QResizeEvent *e)
{
    store.resize(e->size());
    if (isExposed())
        paintNow();
}

void VideoImageWindow::paintNow()
{
    if (!isExposed())
        return;
    const QRect area(QPoint(0, 0), size());
    if (store.size() != size())
        store.resize(size());
    store.beginPaint(area);
    QPaintDevice *device = store.paintDevice();
    auto *image =
        device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    if (image && isRgb32(image->format())) {
        render(*image, true);
    } else if (device) {
        // A screen of another depth: drawn here, then converted by the painter.
        QImage own(size() * devicePixelRatio(), QImage::Format_RGB32);
        render(own, true);
        QPainter painter(device);
        painter.drawImage(area, own);
    }
    store.endPaint();
    store.flush(area);
    painted = picture && picture->planes[0] ? picture->pts : -1;
    emit frameSwapped();
}

void VideoImageWindow::setMirrored(bool on)
{
    if (on == mirrored)
        return;
    mirrored = on;
    paintNow();
}

QImage VideoImageWindow::grabPicture(bool withOverlay)
{
    const qreal ratio = devicePixelRatio();
    QImage image(qMax(1, int(width() * ratio)), qMax(1, int(height() * ratio)),
                 QImage::Format_RGB32);
    render(image, withOverlay);
    return image;
}

void VideoImageWindow::render(QImage &target, bool withOverlay)
{
    const int width = target.width(), height = target.height();
    const bool hasPicture =
        picture && picture->planes[0] && picture->width > 0 && picture->height > 0;
    quad = hasPicture ? VcVideoView::fitQuad(picture->width, picture->height, width, height)
                      : QSizeF(1, 1);
    // The picture's pixels, placed as the GL quad would rasterise.
    const int left = qRound((1 - quad.width()) / 2 * width);
    const int top = qRound((1 - quad.height()) / 2 * height);
    const int shownWidth = width - 2 * left, shownHeight = height - 2 * top;
    if (!hasPicture || shownWidth <= 0 || shownHeight <= 0) {
        target.fill(Qt::black);
    } else {
        // 4:2:0 chroma covers two luma columns and rows: an odd last one has no chroma of its
        // own, and is left out rather than read past the chroma planes' ends.
        const int sourceWidth = picture->width & ~1, sourceHeight = picture->height & ~1;
        // Nearest costs less and looks the same while the picture is not enlarged.
        const bool enlarged = shownWidth > sourceWidth || shownHeight > sourceHeight;
        const int flags = enlarged ? SWS_BILINEAR : SWS_POINT;
        const int key[5] = {sourceWidth, sourceHeight, shownWidth, shownHeight, flags};
        if (!scaler || !std::equal(key, key + 5, scalerKey)) {
            sws_freeContext(scaler);
            scaler =
                sourceWidth > 0 && sourceHeight > 0
                    ? sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_YUV420P, shownWidth,
                                     shownHeight, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr)
                    : nullptr;
            std::copy(key, key + 5, scalerKey);
            if (scaler) {
                // The engine hands over limited-range BT.709 (other tags are converted to it).
                const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
                sws_setColorspaceDetails(scaler, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            }
        }
        if (scaler) {
            const uint8_t *const source[4] = {picture->planes[0], picture->planes[1],
                                              picture->planes[2], nullptr};
            const int sourceStride[4] = {picture->strides[0], picture->strides[1],
                                         picture->strides[2], 0};
            // libswscale writes whole vectors, up to 16 pixels past a row's end: into the band
            // beside it (filled below), but past the image's end after its last row; and where
            // a row of the image has no room for the rounded-up width it leaves the last pixels
            // of every row unwritten. There the picture goes through an image with room to
            // spare.
            const qsizetype end = qsizetype(top + shownHeight - 1) * target.bytesPerLine() +
                                  qsizetype(left + shownWidth) * 4;
            const qsizetype rounded = qsizetype(shownWidth + 15) / 16 * 16 * 4;
            const bool direct =
                target.sizeInBytes() - end >= spareBytes && rounded <= target.bytesPerLine();
            if (!direct &&
                (spare.width() < shownWidth + spareBytes / 4 || spare.height() != shownHeight))
                spare = QImage(shownWidth + spareBytes / 4, shownHeight, QImage::Format_RGB32);
            QImage &into = direct ? target : spare;
            uint8_t *destination[4] = {direct ? target.scanLine(top) + size_t(left) * 4
                                              : spare.bits(),
                                       nullptr, nullptr, nullptr};
            const int destinationStride[4] = {int(into.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler, source, sourceStride, 0, sourceHeight, destination,
                      destinationStride);
            if (!direct)
                for (int y = 0; y < shownHeight; ++y)
                    std::memcpy(target.scanLine(top + y) + size_t(left) * 4, spare.constScanLine(y),
                                size_t(shownWidth) * 4);
            if (mirrored)
                for (int y = 0; y < shownHeight; ++y) {
                    auto *row = reinterpret_cast<uint *>(target.scanLine(top + y)) + left;
                    std::reverse(row, row + shownWidth);
                }
        }
        // Only the bands: the picture covers the rest.
        const uint black = 0xff000000;
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<uint *>(target.scanLine(y));
            if (y < top || y >= top + shownHeight) {
                std::fill(row, row + width, black);
            } else {
                std::fill(row, row + left, black);
                std::fill(row + left + shownWidth, row + width, black);
            }
        }
    }
    if (withOverlay && !overlay.isNull() && !overlayArea.isEmpty()) {
        // Pixel for pixel, whatever the target's device pixel ratio.
        QImage pixels(target.bits(), width, height, int(target.bytesPerLine()), target.format());
        QPainter painter(&pixels);
        const QRect area = overlayArea.intersected(pixels.rect());
        painter.drawImage(area.topLeft(), overlay, area);
    }
}
