/*
 * Draws the boxes of the marked regions over a picture and turns mouse drags into new or moved
 * boxes. The setters store where the picture lies, the region list, the time and the mirroring,
 * and ask for a repaint, in which paintEvent reads them. Boxes pass from source pixels to widget
 * coordinates through toWidget and back through toSource. A press picks a region or begins a new
 * box, moves update the drag, and the release emits boxMoved or boxDrawn; the regions themselves
 * are not changed here.
 */
#include "blur/RegionOverlay.h"

#include <QMouseEvent>
#include <QPainter>

RegionOverlay::RegionOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events fall through to what lies below until setMarking(true) lifts this.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(false);
}

void RegionOverlay::setPicture(const QSize &pictureSize, const QRectF &shown)
{
    if (pictureSize == m_pictureSize && shown == m_shown)
        return;
    m_pictureSize = pictureSize;
    m_shown = shown;
    update();
}

void RegionOverlay::setRegions(const std::vector<BlurRegion> *regions)
{
    // The pointer is kept, not a copy, so the vector must live as long as it is set here. There is
    // no check for an equal pointer, as the same vector may hold changed regions.
    m_regions = regions;
    update();
}

void RegionOverlay::setTime(double t)
{
    if (t == m_time)
        return;
    m_time = t;
    update();
}

void RegionOverlay::setMirrored(bool on)
{
    if (on == m_mirrored)
        return;
    m_mirrored = on;
    update();
}

QRectF RegionOverlay::mirror(const QRectF &widget) const
{
    if (!m_mirrored)
        return widget;
    // With the picture shown from 100 to 500, a box from 120 to 170 gets its left at 600 - 170 =
    // 430 and ends at 480, as far from the right edge as it was from the left. Doing it twice
    // gives the first box back, so both directions of conversion use it.
    return QRectF(m_shown.left() + m_shown.right() - widget.right(), widget.y(), widget.width(),
                  widget.height());
}

void RegionOverlay::setMarking(bool on)
{
    m_marking = on;
    // A drag under way is dropped: its release then emits nothing.
    m_dragging = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

QRectF RegionOverlay::toWidget(const QRectF &source) const
{
    if (m_pictureSize.isEmpty())
        return QRectF();
    const double sx = m_shown.width() / m_pictureSize.width();
    const double sy = m_shown.height() / m_pictureSize.height();
    return mirror(QRectF(m_shown.x() + source.x() * sx, m_shown.y() + source.y() * sy,
                         source.width() * sx, source.height() * sy));
}

QRectF RegionOverlay::toSource(const QRectF &widget) const
{
    if (m_pictureSize.isEmpty() || m_shown.isEmpty())
        return QRectF();
    const double sx = m_pictureSize.width() / m_shown.width();
    const double sy = m_pictureSize.height() / m_shown.height();
    // The mirrored box is cut to the picture, so a box dragged partly outside it comes back with
    // the part inside.
    const QRectF inside = mirror(widget).intersected(m_shown);
    return QRectF((inside.x() - m_shown.x()) * sx, (inside.y() - m_shown.y()) * sy,
                  inside.width() * sx, inside.height() * sy);
}

int RegionOverlay::regionAt(const QPointF &point) const
{
    if (!m_regions)
        return -1;
    // From the last to the first: later regions are painted over earlier ones, so the topmost box
    // under the pointer wins.
    for (int i = int(m_regions->size()) - 1; i >= 0; --i) {
        const std::optional<QRectF> box = (*m_regions)[size_t(i)].boxAt(m_time, 0.02);
        if (box && toWidget(*box).contains(point))
            return i;
    }
    return -1;
}

void RegionOverlay::paintEvent(QPaintEvent *)
{
    // No picture shown (the logo, black): no boxes either.
    if (!m_regions || m_pictureSize.isEmpty() || m_time < 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < m_regions->size(); ++i) {
        const BlurRegion &region = (*m_regions)[i];
        std::optional<QRectF> box = region.boxAt(m_time, 0.02);
        if (!box)
            continue;
        QRectF shown = toWidget(*box);
        // While a region is dragged its box follows the pointer; the stored one is still the old.
        if (m_dragging && m_moving == int(i))
            shown = m_movingBox;
        const QColor colour = region.enabled ? QColor(255, 200, 0) : QColor(160, 160, 160);
        painter.setPen(QPen(colour, 2, region.enabled ? Qt::SolidLine : Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        if (region.shape == BlurRegion::Shape::Ellipse)
            painter.drawEllipse(shown);
        else
            painter.drawRect(shown);
        painter.drawText(shown.topLeft() + QPointF(3, -4), region.name);
    }
    if (m_dragging && m_moving < 0) {
        painter.setPen(QPen(QColor(255, 200, 0), 2, Qt::DashLine));
        painter.drawRect(QRectF(m_from, m_to).normalized());
    }
}

void RegionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!m_marking || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Sent before the hit test, so regions set by a directly connected receiver are those regionAt
    // looks at.
    emit pressed();
    m_dragging = true;
    m_from = m_to = event->localPos();
    m_moving = regionAt(m_from);
    // boxAt has a value here: regionAt returned this index after the same call for the same time.
    if (m_moving >= 0)
        m_movingBox = toWidget(*(*m_regions)[size_t(m_moving)].boxAt(m_time, 0.02));
    event->accept();
}

void RegionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPointF now = event->localPos();
    // Moved by the step since the last event, so m_to may be updated only after this.
    if (m_moving >= 0)
        m_movingBox.translate(now - m_to);
    m_to = now;
    update();
}

void RegionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    m_to = event->localPos();
    if (m_moving >= 0) {
        // A click that moves 2 pixels or less in all leaves the region as it was.
        if ((m_to - m_from).manhattanLength() > 2)
            emit boxMoved(m_moving, toSource(m_movingBox));
    } else {
        const QRectF drawn = QRectF(m_from, m_to).normalized();
        if (drawn.width() > 4 && drawn.height() > 4)
            emit boxDrawn(toSource(drawn), event->modifiers() & Qt::ShiftModifier);
    }
    update();
}

#include "moc_RegionOverlay.cpp"
