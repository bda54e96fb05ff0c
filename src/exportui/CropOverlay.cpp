/*
 * Draws the drag that chooses a crop and reports the result in picture pixels. The mouse handlers
 * keep the two ends of the drag in widget coordinates; painting and release both give them to
 * toSource, so the size shown during the drag is the size sent on release. setPicture has to come
 * first: with the empty picture of a new overlay, toSource returns an empty rectangle and no crop
 * is sent.
 */
#include "exportui/CropOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

CropOverlay::CropOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName("cropOverlay");
    // Without focus the Escape key would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
}

void CropOverlay::setPicture(const QSize &pictureSize, const QRectF &shown)
{
    m_pictureSize = pictureSize;
    m_shown = shown;
    update();
}

void CropOverlay::setHint(const QString &text)
{
    m_hint = text;
    update();
}

// Shifts by the corner of `shown`, scales to picture pixels, then rounds inwards so the crop stays
// inside the drag. A 1920 × 1080 picture shown 960 × 540 at (0, 60) has a scale of 2: a drag from
// (100.3, 100) to (400.4, 300) spans x 200.6 to 800.8 and y 80 to 480, which gives 598 × 400 at
// 202, 80.
QRect CropOverlay::toSource(QPointF a, QPointF b, const QSize &pictureSize, const QRectF &shown)
{
    if (pictureSize.isEmpty() || !(shown.width() > 0) || !(shown.height() > 0))
        return QRect();
    const double sx = pictureSize.width() / shown.width();
    const double sy = pictureSize.height() / shown.height();
    auto px = [&](double x) {
        return std::clamp((x - shown.left()) * sx, 0.0, double(pictureSize.width()));
    };
    auto py = [&](double y) {
        return std::clamp((y - shown.top()) * sy, 0.0, double(pictureSize.height()));
    };
    // A NaN passes through std::clamp unchanged, and turning it into an int is undefined.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
        !std::isfinite(b.y()))
        return QRect();
    // Even corners and sides: the picture's colour planes have half its size.
    const int left = int(std::ceil(std::min(px(a.x()), px(b.x())) / 2)) * 2;
    const int top = int(std::ceil(std::min(py(a.y()), py(b.y())) / 2)) * 2;
    const int right = int(std::floor(std::max(px(a.x()), px(b.x())) / 2)) * 2;
    const int bottom = int(std::floor(std::max(py(a.y()), py(b.y())) / 2)) * 2;
    if (right - left < 16 || bottom - top < 16)
        return QRect();
    return QRect(left, top, right - left, bottom - top);
}

void CropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_hint.isEmpty()) {
        const QRect band(0, 0, width(), fontMetrics().height() + 10);
        painter.fillRect(band, QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(band, Qt::AlignCenter, m_hint);
    }
    if (!m_dragging)
        return;
    const QRectF drawn = QRectF(m_from, m_to).normalized().intersected(m_shown);
    QPainterPath outside;
    outside.addRect(m_shown);
    QPainterPath inside;
    inside.addRect(drawn);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 120));
    painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
    painter.drawRect(drawn);
    // No size is written while the drag is still too small to be a crop.
    const QRect crop = toSource(m_from, m_to, m_pictureSize, m_shown);
    if (!crop.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(drawn.topLeft() + QPointF(4, -4),
                         QStringLiteral("%1 × %2").arg(crop.width()).arg(crop.height()));
    }
}

void CropOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        m_dragging = false;
        emit cancelled();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Both ends start here, or the repaint would stretch to the end of the last drag.
    m_from = m_to = event->localPos();
    update();
}

void CropOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_to = event->localPos();
    update();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_to = event->localPos();
    update();
    const QRect crop = toSource(m_from, m_to, m_pictureSize, m_shown);
    // A click or a sliver is no crop: drawing goes on.
    if (!crop.isEmpty())
        emit cropChosen(crop);
}

void CropOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_dragging = false;
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

#include "moc_CropOverlay.cpp"
