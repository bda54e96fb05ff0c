/*
 * Works out where each camera's picture goes in a given area. cameraPlaces() picks the layout and
 * returns one rectangle for the front, then one for each entry of `others` in the same order; a
 * null rectangle means the picture is not shown. Callers can therefore match places to cameras by
 * index, and every layout has to keep that count. The car grid shares carCellsOf() with
 * emptyCarGridCells(), so both agree on which cells are in use.
 */
#include "trips/CameraLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 8;

// The values index `taken` in pictureInPicture(), and their order is the order in which free
// corners are filled.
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

QVector<QRect> pictureInPicture(const QSize &area, const QVector<Camera> &others,
                                const QVector<QSize> &pictures)
{
    QVector<QRect> places{QRect(QPoint(0, 0), area)};
    const int n = others.size();
    // Four corners at most: a fifth picture would cover the front's middle.
    const int shown = std::min(n, 4);
    // A single inset may take half of each side, several a third: in 1200x600 one gets a box of
    // 600x300, two get 400x200 each.
    const int w = shown == 1 ? area.width() / 2 : area.width() / 3;
    const int h = shown == 1 ? area.height() / 2 : area.height() / 3;
    // The side cameras where they look; the others in the corners left, in this order.
    QVector<int> cornerOf(n, -1);
    bool taken[4] = {false, false, false, false};
    for (int i = 0; i < shown; ++i) {
        const int side = others.at(i) == Camera::Left    ? BottomLeft
                         : others.at(i) == Camera::Right ? BottomRight
                                                         : -1;
        // A second camera of the same side finds its corner taken and is left to the next loop.
        if (side >= 0 && !taken[side]) {
            cornerOf[i] = side;
            taken[side] = true;
        }
    }
    // Runs after all side cameras are placed, so that none loses its corner to an earlier entry:
    // with Rear and Right, Right holds BottomRight and Rear gets BottomLeft.
    for (int i = 0; i < shown; ++i) {
        for (int c = 0; c < 4 && cornerOf[i] < 0; ++c)
            if (!taken[c]) {
                cornerOf[i] = c;
                taken[c] = true;
            }
    }
    for (int i = 0; i < n; ++i) {
        if (cornerOf[i] < 0) {
            places.append(QRect());
            continue;
        }
        int pw = w, ph = h;
        // value() gives an invalid size when the list is too short; the inset then fills its whole
        // box.
        const QSize picture = pictures.value(i);
        if (picture.width() > 0 && picture.height() > 0) {
            // The smaller ratio keeps the picture's shape inside the box: 1600x1200 in 400x200
            // scales by 1/6 to 267x200. At least one pixel is left of a very narrow picture.
            const double scale =
                std::min(double(w) / picture.width(), double(h) / picture.height());
            pw = std::max(1, int(std::lround(picture.width() * scale)));
            ph = std::max(1, int(std::lround(picture.height() * scale)));
        }
        places.append(cornerRect(Corner(cornerOf[i]), area, pw, ph));
    }
    return places;
}

QVector<QRect> grid(const QSize &area, int pictures)
{
    QVector<QRect> places;
    if (pictures == 2) {
        // The second half takes the odd pixel: a width of 101 splits into 50 and 51.
        places << QRect(0, 0, area.width() / 2, area.height())
               << QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height());
        return places;
    }
    // Five pictures give 3 columns and 2 rows. cameraPlaces() comes here with two or more, so
    // neither divisor is zero.
    const int columns = int(std::ceil(std::sqrt(double(pictures))));
    const int rows = (pictures + columns - 1) / columns;
    const int w = area.width() / columns, h = area.height() / rows;
    for (int i = 0; i < pictures; ++i) {
        const int row = i / columns, column = i % columns;
        const int inRow = std::min(columns, pictures - row * columns);
        // Centres a last row that is not full: with 300 pixels and 3 columns, two pictures start
        // at 50.
        const int left = (area.width() - inRow * w) / 2;
        places << QRect(left + column * w, row * h, w, h);
    }
    return places;
}

// The car grid's cells by camera, row by row; the front is the big view's.
const Camera kCarCells[6] = {Camera::LeftPillar, Camera::Front, Camera::RightPillar,
                             Camera::Left,       Camera::Rear,  Camera::Right};

QRect carCell(const QSize &area, int cell)
{
    const int w = area.width() / 3, h = area.height() / 2;
    return QRect((cell % 3) * w, (cell / 3) * h, w, h);
}

// The cell of each picture (the front first, then `others`), -1 for none.
QVector<int> carCellsOf(const QVector<Camera> &others)
{
    QVector<int> cells(others.size() + 1, -1);
    // Cell 1 is the front's from the start, so no other camera can get it.
    bool taken[6] = {false, true, false, false, false, false};
    cells[0] = 1;
    // Cameras with a cell of their own come first; a repeated one finds it taken and waits for the
    // next loop.
    for (int i = 0; i < others.size(); ++i)
        for (int c = 0; c < 6; ++c)
            if (!taken[c] && kCarCells[c] == others.at(i)) {
                cells[i + 1] = c;
                taken[c] = true;
                break;
            }
    // The rest borrow only cells whose camera is absent: of two Rear pictures the first gets cell
    // 4, the second cell 0 if there is no LeftPillar.
    for (int i = 0; i < others.size(); ++i)
        for (int c = 0; c < 6 && cells[i + 1] < 0; ++c)
            if (!taken[c] && !others.contains(kCarCells[c])) {
                cells[i + 1] = c;
                taken[c] = true;
            }
    return cells;
}

} // namespace

QVector<QPair<Camera, QRect>> emptyCarGridCells(const QSize &area, const QVector<Camera> &others)
{
    // A borrowed cell counts as filled, and the -1 entries match no cell.
    const QVector<int> cells = carCellsOf(others);
    QVector<QPair<Camera, QRect>> empty;
    for (int c = 0; c < 6; ++c)
        if (!cells.contains(c))
            empty.append({kCarCells[c], carCell(area, c)});
    return empty;
}

QVector<QRect> cameraPlaces(CameraLayout layout, const QSize &area, const QVector<Camera> &others)
{
    return cameraPlaces(layout, area, others, {});
}

QVector<QRect> cameraPlaces(CameraLayout layout, const QSize &area, const QVector<Camera> &others,
                            const QVector<QSize> &pictures)
{
    if (others.isEmpty() || layout == CameraLayout::FrontOnly) {
        QVector<QRect> places{QRect(QPoint(0, 0), area)};
        for (int i = 0; i < others.size(); ++i)
            places.append(QRect());
        return places;
    }
    if (layout == CameraLayout::PictureInPicture)
        return pictureInPicture(area, others, pictures);
    if (layout == CameraLayout::CarGrid) {
        QVector<QRect> places;
        for (int cell : carCellsOf(others))
            places.append(cell < 0 ? QRect() : carCell(area, cell));
        return places;
    }
    return grid(area, others.size() + 1);
}
