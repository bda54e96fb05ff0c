#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QWidget>

// Over the picture while the export's crop is chosen: a drag draws the rectangle to keep, the
// rest dimmed; its release gives the rectangle in the picture's own pixels. Escape or the right
// button gives it up. The window tells where the picture is drawn.
class CropOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit CropOverlay(QWidget *parent = nullptr);

    // The picture is `pictureSize` pixels, drawn at `shown` (this widget's coordinates).
    void setPicture(const QSize &pictureSize, const QRectF &shown);
    void setHint(const QString &text);

    // The drag from `a` to `b` (widget coordinates) as a crop in picture pixels: cut to the
    // picture, even sides and corner (4:2:0 pictures), at least 16 × 16; empty when it cannot
    // be one.
    static QRect toSource(QPointF a, QPointF b, const QSize &pictureSize, const QRectF &shown);

signals:
    void cropChosen(const QRect &crop);
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSize m_pictureSize;
    QRectF m_shown;
    QString m_hint;
    bool m_dragging = false;
    QPointF m_from, m_to;
};
