/*
 * Computes one rectangle per camera, the front first and then the others in the order given. Each
 * layout returns others.size() + 1 entries, so a caller can match them by index; a camera without
 * a place gets a null QRect. The picture-in-picture layout lays small pictures over a full-size
 * front, while the grid gives all the same share.
 */
#include "trips/CameraLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 8;

// The order matters: the values index taken[], and free corners are filled from the first to the
// last.
enum Corner
{
    BottomRight,
    BottomLeft,
    TopRight,
    TopLeft,
};

QRect cornerRect(Corner corner, const QSize &area, int w, int h)
{
    const bool right = corner == BottomRight || corner == TopRight;
    const bool bottom = corner == BottomRight || corner == BottomLeft;
    const int x = right ? area.width() - w - kMargin : kMargin;
    const int y = bottom ? area.height() - h - kMargin : kMargin;
    return QRect(x, y, w, h);
}

QVector<QRect> pictureInPicture(const QSize &area, const QVector<Camera> &others)
{
    QVector<QRect> places{QRect(QPoint(0, 0), area)};
    const int n = others.size();
    // Four corners at most: a fifth picture would cover the front's middle.
    const int shown = std::min(n, 4);
    // A single inset gets half of each dimension, several get a third.
    const int w = shown == 1 ? area.width() / 2 : area.width() / 3;
    const int h = shown == 1 ? area.height() / 2 : area.height() / 3;
    // The side cameras where they look; the others in the corners left, in this order.
    QVector<int> cornerOf(n, -1);
    bool taken[4] = {false, false, false, false};
    for (int i = 0; i < shown; ++i) {
        const int side = others.at(i) == Camera::Left    ? BottomLeft
                         : others.at(i) == Camera::Right ? BottomRight
                                                         : -1;
        if (side >= 0 && !taken[side]) {
            cornerOf[i] = side;
            taken[side] = true;
        }
    }
    // Runs after the side cameras have their corners, so an earlier entry cannot take them. With
    // another camera listed before Right, Right keeps the bottom right and the other goes bottom
    // left.
    for (int i = 0; i < shown; ++i) {
        for (int c = 0; c < 4 && cornerOf[i] < 0; ++c)
            if (!taken[c]) {
                cornerOf[i] = c;
                taken[c] = true;
            }
    }
    for (int i = 0; i < n; ++i)
        places.append(cornerOf[i] < 0 ? QRect() : cornerRect(Corner(cornerOf[i]), area, w, h));
    return places;
}

QVector<QRect> grid(const QSize &area, int pictures)
{
    QVector<QRect> places;
    if (pictures == 2) {
        // The second picture takes the odd pixel: a width of 101 splits into 50 and 51.
        places << QRect(0, 0, area.width() / 2, area.height())
               << QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height());
        return places;
    }
    // The nearest square that holds them all: 5 pictures give 3 columns and (5 + 2) / 3 = 2 rows.
    const int columns = int(std::ceil(std::sqrt(double(pictures))));
    const int rows = (pictures + columns - 1) / columns;
    const int w = area.width() / columns, h = area.height() / rows;
    for (int i = 0; i < pictures; ++i) {
        const int row = i / columns, column = i % columns;
        const int inRow = std::min(columns, pictures - row * columns);
        // Centres a short last row: 2 pictures of 300 in a width of 900 start at 150.
        const int left = (area.width() - inRow * w) / 2;
        places << QRect(left + column * w, row * h, w, h);
    }
    return places;
}

} // namespace

QVector<QRect> cameraPlaces(CameraLayout layout, const QSize &area, const QVector<Camera> &others)
{
    if (others.isEmpty() || layout == CameraLayout::FrontOnly) {
        QVector<QRect> places{QRect(QPoint(0, 0), area)};
        for (int i = 0; i < others.size(); ++i)
            places.append(QRect());
        return places;
    }
    if (layout == CameraLayout::PictureInPicture)
        return pictureInPicture(area, others);
    // The added one is the front picture, so grid() gets at least 2.
    return grid(area, others.size() + 1);
}
