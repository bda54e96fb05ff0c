/*
 * Paints the current picture on the CPU into a backing store. The picture, overlay and view
 * setters store their value and call requestUpdate(); the resulting UpdateRequest reaches event(),
 * which runs paintNow(). Expose, resize and mirroring call paintNow() directly, and it does
 * nothing while the window is not exposed. Both paintNow() and grabPicture() compose through
 * render(), which also sets the quad that quadExtent() reports.
 */
#include "video/VideoImageWindow.h"

#include "media/VcYUV420P.h"
#include "video/VcVideoView.h"

#include <QExposeEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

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
    // The bounds start inverted, so the first visible pixel sets all four; bottom stays -1 if
    // there is none.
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
    // Both corners are inclusive: a single visible pixel at (3, 5) gives a 1 x 1 rectangle there.
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

VideoImageWindow::VideoImageWindow(QObject *input) : input(input), store(this)
{
    setSurfaceType(QSurface::RasterSurface);
    // Keys stay with the widgets (shortcuts, the window's own keys).
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

VideoImageWindow::~VideoImageWindow() = default;

void VideoImageWindow::setView(const QRectF &part, const ColourAdjust &adjust)
{
    if (part == visible && adjust == colour)
        return;
    visible = part;
    colour = adjust;
    requestUpdate();
}

void VideoImageWindow::setPicture(const VcYUV420P *newPicture)
{
    // Only the pointer is kept and each later render() reads through it, so the picture must stay
    // valid until another one or null is set.
    picture = newPicture;
    requestUpdate();
}

void VideoImageWindow::setOverlay(const QImage &image)
{
    overlay = image;
    // Drawn pixel for pixel over the window's own image.
    overlay.setDevicePixelRatio(1);
    // Worked out once per overlay, so that each paint blends only this part.
    overlayArea = opaqueArea(overlay);
    requestUpdate();
}

bool VideoImageWindow::event(QEvent *e)
{
    // Input that passInput() takes ends here and does not reach QWindow.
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
    // Rendering straight into the store's own image saves a second copy; render() writes whole
    // 32-bit pixels, so other formats take the branch below.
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
    // Set only after the flush; -1 means that the paint showed no picture.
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
    // At least one pixel each way, as a QImage of zero width or height would be null.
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
    // The quad is a share of the target: 0.75 of a 1000 pixel width leaves left = 125 and
    // shownWidth = 750.
    quad = hasPicture ? VcVideoView::fitQuad(picture->width, picture->height, width, height)
                      : QSizeF(1, 1);
    // The picture's pixels, placed as the GL quad would rasterise.
    const int left = qRound((1 - quad.width()) / 2 * width);
    const int top = qRound((1 - quad.height()) / 2 * height);
    const int shownWidth = width - 2 * left, shownHeight = height - 2 * top;
    // The order matters: the scaler runs only with a picture and a non-empty area. If it fails,
    // the whole target turns black.
    if (!hasPicture || shownWidth <= 0 || shownHeight <= 0 ||
        !scaler.draw(*picture, visible, target, QRect(left, top, shownWidth, shownHeight), mirrored,
                     colour)) {
        target.fill(Qt::black);
    } else {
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
        // `pixels` shares the target's memory, so painting on it changes the target itself.
        QPainter painter(&pixels);
        // Clipped, since the overlay may be larger than the target.
        const QRect area = overlayArea.intersected(pixels.rect());
        painter.drawImage(area.topLeft(), overlay, area);
    }
}

#include "moc_VideoImageWindow.cpp"
