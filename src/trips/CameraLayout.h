#pragma once
// Where the pictures of a moment's cameras go in the picture area, for each layout.

#include "media/ClipName.h"

#include <QPair>
#include <QRect>
#include <QSize>
#include <QVector>

enum class CameraLayout
{
    FrontOnly,
    PictureInPicture, // the others in corners over the big picture, each a quarter at most
    SideBySide,       // halves for two pictures, a grid for more
    CarGrid,          // 3 x 2 where a driver looks: pillars and front above, repeaters and back
};

// The places of the big view (first) and of one small view per other camera, in the order of
// `others`, in an area of `area`. Front only: the big view alone. Picture in picture: one
// other in the bottom right corner at half the width and height; more at a third, the left
// camera bottom left, the right one bottom right, the rest in the corners left over (bottom
// right, bottom left, top right, top left). Side by side: two halves; more pictures in rows
// of ceil(sqrt(n)), the last row centred.
// Car grid: three columns, two rows; the front top middle, the left and right pillar cameras
// beside it, the left repeater, the back and the right repeater below; a camera of no such place
// takes a cell left free, or none.
QVector<QRect> cameraPlaces(CameraLayout layout, const QSize &area, const QVector<Camera> &others);
// The same with the other cameras' picture sizes where known (in the order of `others`; an
// empty size is unknown): in picture in picture each small place is cut to its picture's shape
// in its corner, so that no black border of it covers the big picture.
QVector<QRect> cameraPlaces(CameraLayout layout, const QSize &area, const QVector<Camera> &others,
                            const QVector<QSize> &pictures);

// The car grid's cells that no camera of `others` takes, each with the camera that belongs
// there: the picture left black with that camera's name.
QVector<QPair<Camera, QRect>> emptyCarGridCells(const QSize &area, const QVector<Camera> &others);
