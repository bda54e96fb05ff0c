#pragma once

#include <QPointF>
#include <QRectF>

// The part of a picture a view shows when zoomed in: from the whole picture (1×) up to an
// eighth of its width and height (8×), always inside the picture, so that what the picture
// filled stays filled. Points are fractions: of the picture (0..1 across its width and
// height) and of the area the picture is drawn in (0..1 across that area), as it is seen.
class PictureZoom
{
public:
    static constexpr double kMaxScale = 8;
    // One wheel notch or one key press: three make 2×, six 4×, nine 8×.
    static constexpr double kStep = 1.2599210498948732; // the cube root of 2

    double scale() const { return m_scale; }
    bool isZoomed() const { return m_scale > 1; }
    // The part shown, in fractions of the picture.
    QRectF visible() const;

    // Zooms by `factor` (within 1× and 8×) keeping the picture's point under `at` where it
    // is, unless the picture's edge stops it; `at` outside the area counts as its nearest
    // edge.
    void zoomAt(double factor, const QPointF &at);
    // Moves what is shown as a drag by `delta` (fractions of the area) moves it: the picture
    // follows the pointer, up to its edges.
    void panBy(const QPointF &delta);
    void reset() { *this = PictureZoom(); }

    // The picture's point seen at `at` of the area, and the reverse.
    QPointF toPicture(const QPointF &at) const;
    QPointF toArea(const QPointF &picturePoint) const;

    bool operator==(const PictureZoom &other) const
    {
        return m_scale == other.m_scale && m_left == other.m_left && m_top == other.m_top;
    }
    bool operator!=(const PictureZoom &other) const { return !(*this == other); }

private:
    void clampInside();

    double m_scale = 1;
    double m_left = 0; // the visible part's top left corner, fractions of the picture
    double m_top = 0;
};
