#pragma once

#include "media/ClipName.h"

#include <QString>

// A camera of the moment playing besides its lead: the clip, how many seconds after the lead
// clip it starts, and which camera wrote it. A plain value.
struct OtherCamera
{
    QString path;
    double startOffset = 0;
    Camera camera = Camera::Rear;
};
