/*
 * Maps points between the picture and the area it is drawn in, from a scale and the visible part's
 * top left corner. Zooming and panning change these, then clampInside() brings the part back
 * within the picture. Non-finite input changes nothing.
 */
#include "video/PictureZoom.h"

#include <QtGlobal>
#include <cmath>

QRectF PictureZoom::visible() const
{
    return QRectF(m_left, m_top, 1 / m_scale, 1 / m_scale);
}

void PictureZoom::zoomAt(double factor, const QPointF &at)
{
    if (!std::isfinite(factor) || factor <= 0 || !std::isfinite(at.x()) || !std::isfinite(at.y()))
        return;
    const QPointF area(qBound(0.0, at.x(), 1.0), qBound(0.0, at.y(), 1.0));
    const QPointF held = toPicture(area);
    m_scale = qBound(1.0, m_scale * factor, kMaxScale);
    // Whole steps land on whole scales (1×, 2×, 4×, 8×) rather than next to them.
    if (std::fabs(m_scale - std::round(m_scale)) < 1e-9)
        m_scale = std::round(m_scale);
    // Solves toPicture(area) == held for the corner: from 1×, factor 2 at 0.25 holds 0.25, so the
    // corner becomes 0.25 - 0.25 / 2 = 0.125.
    m_left = held.x() - area.x() / m_scale;
    m_top = held.y() - area.y() / m_scale;
    clampInside();
}

void PictureZoom::panBy(const QPointF &delta)
{
    if (!std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    m_left -= delta.x() / m_scale;
    m_top -= delta.y() / m_scale;
    clampInside();
}

QPointF PictureZoom::toPicture(const QPointF &at) const
{
    return QPointF(m_left + at.x() / m_scale, m_top + at.y() / m_scale);
}

QPointF PictureZoom::toArea(const QPointF &picturePoint) const
{
    return QPointF((picturePoint.x() - m_left) * m_scale, (picturePoint.y() - m_top) * m_scale);
}

void PictureZoom::clampInside()
{
    const double extent = 1 / m_scale;
    // At 1× the upper bound is 0, which puts the corner back at the origin.
    m_left = qBound(0.0, m_left, 1 - extent);
    m_top = qBound(0.0, m_top, 1 - extent);
}
