/*
 * Shows pictures in a native window embedded in this widget, drawn by OpenGL or on the CPU behind
 * the PictureWindow interface. A picture goes from showPicture() through a mutex-guarded slot to
 * the GUI thread, then through the optional filter to the window. Zoom, mirroring and colour reach
 * the window together through applyView(). Because the native window hides widgets lying over it,
 * overlays are rendered into an image that the window draws, and mouse and wheel events are routed
 * to them by position.
 */
#include "video/VcVideoView.h"

#include "media/VcYUV420P.h"
#include "video/PictureScaler.h"
#include "video/SoftwareRenderer.h"
#include "video/StillImageWriter.h"
#include "video/VideoGLWindow.h"
#include "video/VideoImageWindow.h"

#include <QApplication>
#include <QCoreApplication>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

VcVideoView::VcVideoView(QWidget *parent) : QWidget(parent)
{
    // A queued signal can carry a PicturePtr only once its type is registered.
    qRegisterMetaType<PicturePtr>();
    if (drawPicturesOnCpu()) {
        auto *window = new VideoImageWindow(this);
        connect(window, &VideoImageWindow::frameSwapped, this, &VcVideoView::frameSwapped);
        drawing = window;
        // `drawing` and `native` are one object seen through two unrelated bases: PictureWindow
        // for the picture, QWindow for embedding.
        native = window;
    } else {
        auto *window = new VideoGLWindow(this);
        connect(window, &QOpenGLWindow::frameSwapped, this, &VcVideoView::frameSwapped);
        drawing = window;
        native = window;
    }
    // The container takes ownership of the window, so deleting the container in the destructor
    // deletes both.
    container = QWidget::createWindowContainer(native, this);
    // Focus and mouse input stay with this view, whose event() decides between panning, zooming
    // and the overlays.
    container->setFocusPolicy(Qt::NoFocus);
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

VcVideoView::~VcVideoView()
{
    // The window goes with its container, before the picture it may still point at.
    delete container;
    picture.reset();
}

void VcVideoView::showPicture(PicturePtr newPicture)
{
    // Emitted before the pointer is moved from below, and outside the lock, so a directly
    // connected slot cannot deadlock by calling back into this view.
    emit updateYUV420PSignal(newPicture);
    QMutexLocker locker(&latestMutex);
    // Only the newest picture is kept: if A, B and C arrive before the GUI thread gets round to
    // it, one queued call shows C, and A and B are never drawn from here.
    latest = std::move(newPicture);
    if (takePending)
        return;
    takePending = true;
    // Posted to this view: dropped with it when it goes first.
    QMetaObject::invokeMethod(this, &VcVideoView::takeLatest, Qt::QueuedConnection);
}

void VcVideoView::takeLatest()
{
    PicturePtr taken;
    {
        QMutexLocker locker(&latestMutex);
        taken = std::move(latest);
        latest.reset();
        // Cleared under the same lock that takes the picture, so one arriving just afterwards
        // posts a new call instead of waiting in the slot unseen.
        takePending = false;
    }
    // Filtering and showing happen outside the lock and do not hold up the thread that delivers
    // pictures.
    if (taken)
        updateYUV420P(std::move(taken));
}

void VcVideoView::updateYUV420P(PicturePtr newPicture)
{
    original = std::move(newPicture);
    picture = filter && original ? filter(original) : original;
    showHeld();
}

void VcVideoView::setPictureFilter(PictureFilter newFilter)
{
    filter = std::move(newFilter);
    // Runs on the unfiltered picture, so a new filter does not add to the old one's result, and a
    // still picture changes at once without a new one arriving.
    picture = filter && original ? filter(original) : original;
    showHeld();
}

QSize VcVideoView::pictureSize() const
{
    return picture ? QSize(picture->width, picture->height) : QSize();
}

void VcVideoView::showHeld()
{
    // While cleared, pictures still arrive and are held, but the window is given null until
    // resumePicture().
    drawing->setPicture(cleared ? nullptr : picture.get());
}

bool VcVideoView::saveJpeg(const QString &path, const QStringList &inputs)
{
    if (!picture)
        return false;
    // Any zoom or colour change means rendering to RGB first; an untouched picture skips that and
    // goes to the encoder as its own YUV planes.
    if (zoomState.isZoomed() || !colour.isNeutral()) {
        // Keeps the full picture size even when zoomed, rounded down to even numbers and at least
        // 2: 1921 × 1081 becomes 1920 × 1080.
        QImage shown(qMax(2, picture->width & ~1), qMax(2, picture->height & ~1),
                     QImage::Format_RGB32);
        PictureScaler scaler;
        QRectF part = zoomState.visible();
        if (mirrored) // the part seen, in the picture as recorded
            part.moveLeft(1 - part.right());
        // Mirroring is passed as false: the file shows the part seen on screen, but the way round
        // it was recorded.
        if (shown.isNull() || !scaler.draw(*picture, part, shown, shown.rect(), false, colour))
            return false;
        return writeImageJpeg(shown, path, inputs) >= 0;
    }
    if (picture->isPacked())
        return writeYUV420PJpeg(picture->planes[0], picture->planes[1], picture->planes[2],
                                picture->width, picture->height, path, inputs) >= 0;
    // A decoder's frame keeps its padded rows; the writer takes packed planes.
    const VcYUV420P packed(picture->planes[0], picture->planes[1], picture->planes[2],
                           picture->width, picture->height, picture->strides[0],
                           picture->strides[1], picture->strides[2]);
    return writeYUV420PJpeg(packed.planes[0], packed.planes[1], packed.planes[2], packed.width,
                            packed.height, path, inputs) >= 0;
}

void VcVideoView::clearPicture()
{
    cleared = true;
    picture.reset();
    original.reset();
    showHeld();
}

void VcVideoView::resumePicture()
{
    cleared = false;
    showHeld();
}

// Compares the aspect ratios by cross-multiplying in 64 bits, which avoids both rounding and int
// overflow. For 1920 × 1080 in a 1000 × 1000 widget, hW is 1,080,000 and wH 1,920,000, so the
// picture takes the full width and 1,080,000 / 1920 / 1000 = 0.5625 of the height. Empty sizes
// give the whole widget.
QSizeF VcVideoView::fitQuad(int pictureWidth, int pictureHeight, int widgetWidth, int widgetHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || widgetWidth <= 0 || widgetHeight <= 0)
        return QSizeF(1, 1);
    const qint64 hW = qint64(pictureHeight) * widgetWidth;
    const qint64 wH = qint64(pictureWidth) * widgetHeight;
    if (hW < wH) // relatively wider than the widget: bands above and below
        return QSizeF(1, float(double(hW) / pictureWidth / widgetHeight));
    return QSizeF(float(double(wH) / pictureHeight / widgetWidth), 1);
}

QSizeF VcVideoView::quadExtent() const
{
    return drawing->quadExtent();
}

double VcVideoView::shownTime() const
{
    return drawing->paintedTime();
}

QWindow *VcVideoView::pictureWindow() const
{
    return native;
}

void VcVideoView::addOverlay(QWidget *widget)
{
    if (!widget || widget == this || overlays.contains(widget))
        return;
    overlays.append(widget);
    widget->installEventFilter(this);
    // By the time this runs the list's QPointer is null, so the next pass leaves the overlay out
    // and its image disappears from the picture.
    connect(widget, &QObject::destroyed, this, &VcVideoView::scheduleMirror);
    mirrorOverlays();
}

void VcVideoView::setZoom(const PictureZoom &zoom)
{
    // An unchanged zoom emits nothing, so a slot that sets the same zoom back does not start a
    // loop.
    if (zoom == zoomState)
        return;
    zoomState = zoom;
    applyView();
    emit zoomChanged();
}

void VcVideoView::zoomBy(double factor, std::optional<QPointF> at)
{
    // The whole picture's rectangle at the current zoom, which can reach far outside the widget;
    // the visible fractions cut it back to the place the picture fills. With that place 800 wide
    // at x = 100, 2× and a left edge of 0.25, this starts at -300 and is 1600 wide, and -300 +
    // 1600 × 0.25 gives 100 again.
    const QRectF place = pictureRect();
    PictureZoom zoom = zoomState;
    // The point of the picture's place under `at`, as fractions of the place as it is seen.
    const QRectF fitted(place.x() + place.width() * zoom.visible().x(),
                        place.y() + place.height() * zoom.visible().y(),
                        place.width() * zoom.visible().width(),
                        place.height() * zoom.visible().height());
    // Without a position, the zoom is about the middle of the part shown.
    QPointF fraction(0.5, 0.5);
    if (at && fitted.width() > 0 && fitted.height() > 0)
        fraction = QPointF((at->x() - fitted.x()) / fitted.width(),
                           (at->y() - fitted.y()) / fitted.height());
    zoom.zoomAt(factor, fraction);
    setZoom(zoom);
}

void VcVideoView::panBy(const QPointF &delta)
{
    // With no picture the widget's own size stands in, which makes the fitted area the whole
    // widget.
    const QSize shown = pictureSize().isEmpty() ? size() : pictureSize();
    const QSizeF quad = fitQuad(shown.width(), shown.height(), width(), height());
    const double w = width() * quad.width(), h = height() * quad.height();
    if (w <= 0 || h <= 0)
        return;
    PictureZoom zoom = zoomState;
    // Divided by the fitted size, not the enlarged one, since PictureZoom::panBy() divides by the
    // scale itself.
    zoom.panBy(QPointF(delta.x() / w, delta.y() / h));
    setZoom(zoom);
}

QRectF VcVideoView::pictureRect() const
{
    const QSize shown = pictureSize();
    const QSizeF quad = fitQuad(shown.width(), shown.height(), width(), height());
    const double w = width() * quad.width(), h = height() * quad.height();
    const QRectF part = zoomState.visible();
    const double scale = zoomState.scale();
    // The fitted place, centred in the widget, then enlarged and shifted so that the visible part
    // falls exactly on it.
    return QRectF((width() - w) / 2 - part.x() * w * scale,
                  (height() - h) / 2 - part.y() * h * scale, w * scale, h * scale);
}

void VcVideoView::setColourAdjust(const ColourAdjust &adjust)
{
    // Compared after bounding, so pushing a setting further past its limit does not redraw.
    const ColourAdjust bounded = adjust.bounded();
    if (bounded == colour)
        return;
    colour = bounded;
    applyView();
}

void VcVideoView::applyView()
{
    QRectF part = zoomState.visible();
    // The zoom is of what is seen: a mirrored view's left is the picture's right.
    if (mirrored)
        part.moveLeft(1 - part.right());
    drawing->setView(part, colour);
}

// Returns true only when the event is used up by a pan with the middle button. Left-button drags
// pan too, but return false, so the event still goes on to the other handlers.
bool VcVideoView::panEvent(QMouseEvent *mouse, bool overOverlay)
{
    const QPointF pos = mouse->localPos();
    switch (mouse->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::MiddleButton) {
            // The middle button pans even over an overlay that takes the left one (regions).
            middlePan = true;
            panFrom = pos;
            return true;
        }
        if (mouse->button() == Qt::LeftButton && !overOverlay) {
            leftPan = false;
            // `panFrom` stays at the press until the drag distance is reached, so the first pan
            // covers the whole way from there and the picture catches up with the pointer.
            pressAt = panFrom = pos;
        }
        return false;
    case QEvent::MouseMove:
        if (middlePan) {
            panBy(pos - panFrom);
            panFrom = pos;
            return true;
        }
        if (!overOverlay && (mouse->buttons() & Qt::LeftButton) && zoomState.isZoomed()) {
            // A click stays a click (a small view's swap): only a drag pans.
            if (!leftPan && (pos - pressAt).manhattanLength() >= QApplication::startDragDistance())
                leftPan = true;
            if (leftPan) {
                panBy(pos - panFrom);
                panFrom = pos;
            }
        }
        // Passed on as before: a move cancels the area's click.
        return false;
    case QEvent::MouseButtonRelease:
        if (middlePan && mouse->button() == Qt::MiddleButton) {
            middlePan = false;
            return true;
        }
        if (mouse->button() == Qt::LeftButton)
            leftPan = false;
        return false;
    default:
        return false;
    }
}

// Only watches: a change to an overlay asks for a new mirror image, and the overlay still handles
// the event itself.
bool VcVideoView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
        scheduleMirror();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *VcVideoView::overlayAt(const QPoint &pos) const
{
    const QPoint global = mapToGlobal(pos);
    // Searched from the last added, which mirrorOverlays() renders on top, so a click lands on the
    // overlay that is seen there.
    for (int i = overlays.size() - 1; i >= 0; --i) {
        QWidget *overlay = overlays[i];
        if (!overlay || !overlay->isVisible() ||
            overlay->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const QPoint local = overlay->mapFromGlobal(global);
        if (!overlay->rect().contains(local))
            continue;
        QWidget *child = overlay->childAt(local);
        return child ? child : overlay;
    }
    return nullptr;
}

bool VcVideoView::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(e);
        QWidget *target = overlayAt(mouse->pos());
        // Panning comes first, so a middle-button drag works over an overlay as well; whatever it
        // leaves goes to the overlay, or to the base class where there is none.
        if (panEvent(mouse, target != nullptr))
            return true;
        if (!target)
            break;
        // Rebuilt because the local position must be in the target's coordinates; window and
        // screen positions carry over unchanged.
        QMouseEvent routed(e->type(), target->mapFromGlobal(mouse->globalPos()), mouse->windowPos(),
                           mouse->screenPos(), mouse->button(), mouse->buttons(),
                           mouse->modifiers(), mouse->source());
        QCoreApplication::sendEvent(target, &routed);
        return true;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(e);
        QWidget *target = overlayAt(wheel->position().toPoint());
        if (target) {
            QWheelEvent routed(target->mapFromGlobal(wheel->globalPosition().toPoint()),
                               wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(),
                               wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(target, &routed);
            // An overlay that does not accept the wheel lets it zoom the picture beneath.
            if (routed.isAccepted())
                return true;
        }
        // One notch (120) one step; a touchpad's finer steps in proportion.
        const int notches = wheel->angleDelta().y();
        // A delta of 360 gives kStep cubed, a factor of 2, and -360 halves the scale; 60 gives
        // about 1.12. Purely sideways scrolling leaves the zoom alone.
        if (notches != 0)
            zoomBy(std::pow(PictureZoom::kStep, notches / 120.0), wheel->position());
        wheel->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

// Many overlay events in one turn of the event loop end in a single pass. Rendering an overlay
// raises paint events that eventFilter() sees too; ignoring them meanwhile keeps one pass from
// causing the next for ever.
void VcVideoView::scheduleMirror()
{
    // After the event, once: the overlay's own paint is what changed.
    if (mirroring || mirrorPending)
        return;
    mirrorPending = true;
    QTimer::singleShot(0, this, [this] {
        mirrorPending = false;
        mirrorOverlays();
    });
}

void VcVideoView::mirrorOverlays()
{
    // Rendering an overlay first delivers this view's own pending resize (while hidden, for
    // one), which would mirror again from inside the render: do that once this one is done.
    if (mirroring) {
        scheduleMirror();
        return;
    }
    QImage image;
    mirroring = true;
    for (const QPointer<QWidget> &overlay : overlays) {
        if (!overlay || !overlay->isVisible() || overlay->size().isEmpty())
            continue;
        // Made only for the first visible overlay: with none, the image stays null and the window
        // draws no overlay.
        if (image.isNull()) {
            const qreal ratio = devicePixelRatioF();
            // In device pixels, so text stays sharp on scaled screens: 800 × 600 at a ratio of 1.5
            // gives 1200 × 900.
            image = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
        }
        // Where the overlay lies over this view.
        const QPoint offset = mapFromGlobal(overlay->mapToGlobal(QPoint(0, 0)));
        // Without DrawWindowBackground, places the overlay does not paint stay transparent and the
        // picture shows through.
        overlay->render(&image, offset, QRegion(), QWidget::DrawChildren);
    }
    mirroring = false;
    // Entries of destroyed overlays go only after the loop, as removing them inside it would
    // invalidate its iterators.
    overlays.removeAll(nullptr);
    drawing->setOverlay(image);
}

void VcVideoView::setMirrored(bool on)
{
    if (on == mirrored)
        return;
    mirrored = on;
    drawing->setMirrored(on);
    // The zoom is kept as seen, so the part of the recorded picture behind it changes sides when
    // mirroring does.
    applyView();
    update();
}

QImage VcVideoView::grabFramebuffer()
{
    return drawing->grabPicture();
}

void VcVideoView::resizeEvent(QResizeEvent *)
{
    container->setGeometry(0, 0, width(), height());
    // The overlay image is made at this view's size, so a resize needs a new one.
    if (!overlays.isEmpty())
        mirrorOverlays();
}

void VcVideoView::paintEvent(QPaintEvent *)
{
    // On screen the native window covers this widget, which is painted only when it is
    // resized or shown; a grab of the widgets does not see the native window and gets the
    // picture from here.
    QPainter painter(this);
    // The overlays paint themselves over this in a grab.
    const QImage image = drawing->grabPicture(false);
    if (image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), image);
}

#include "moc_VcVideoView.cpp"
