#pragma once
// Where the pictures of a moment's cameras go in the picture area, for each layout.

#include "media/ClipName.h"

#include <QRect>
#include <QSize>
#include <QVector>

enum class CameraLayout
{
    FrontOnly,
    PictureInPicture, // the others in corners over the big picture, each a quarter at most
    SideBySide,       // halves for two pictures, a grid for more
};

// The places of the big view (first) and of one small view per other camera, in the order of
// `others`, in an area of `area`. Front only: the big view alone. Picture in picture: one
// other in the bottom right corner at half the width and height; more at a third, the left
// camera bottom left, the right one bottom right, the rest in the corners left over (bottom
// right, bottom left, top right, top left). Side by side: two halves; more pictures in rows
// of ceil(sqrt(n)), the last row centred.
QVector<QRect> cameraPlaces(CameraLayout layout, const QSize &area, const QVector<Camera> &others);
