#pragma once

#include "blur/BlurRegion.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <vector>

// Over the picture while regions are marked: every region's box at the time shown, drawn
// where the picture shows it, and the mouse to draw a new box (Shift: an ellipse) or drag one
// to correct it. Source pixels in and out; the window tells where the picture is drawn.
class RegionOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit RegionOverlay(QWidget *parent = nullptr);

    // The picture is `pictureSize` pixels, drawn at `shown` (this widget's coordinates).
    void setPicture(const QSize &pictureSize, const QRectF &shown);
    void setRegions(const std::vector<BlurRegion> *regions);
    void setTime(double t);
    // The picture is drawn left and right swapped (a side camera, as a mirror shows it).
    void setMirrored(bool on);
    // Takes the mouse only while marking; else it only shows the boxes.
    void setMarking(bool on);
    bool marking() const { return m_marking; }

    QRectF toWidget(const QRectF &source) const;
    QRectF toSource(const QRectF &widget) const;

signals:
    void boxDrawn(const QRectF &box, bool ellipse);
    void boxMoved(int index, const QRectF &box);
    // A button went down on it while marking: the user works on this picture's regions.
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF mirror(const QRectF &widget) const;
    int regionAt(const QPointF &widgetPoint) const;

    QSize m_pictureSize;
    QRectF m_shown;
    bool m_mirrored = false;
    const std::vector<BlurRegion> *m_regions = nullptr; // not owned
    double m_time = 0;
    bool m_marking = false;
    bool m_dragging = false;
    int m_moving = -1; // the region being dragged, or -1 for a new box
    QPointF m_from, m_to;
    QRectF m_movingBox; // widget coordinates
};
