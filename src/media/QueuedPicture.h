#pragma once

#include "media/VcYUV420P.h"

// A decoded picture on its way from the decoder to the presenter, with the number of seeks
// the decoder had carried out when it decoded it: a picture of an older serial than the
// engine's is from before a seek and is not shown, whenever it is taken.
struct QueuedPicture
{
    PicturePtr picture;
    int serial = 0;
};
