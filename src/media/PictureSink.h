#pragma once

#include "media/VcYUV420P.h"

// Takes the pictures an engine shows: the picture view, a second view, or a test. The engine
// calls showPicture() from its presentation thread, at the picture's time, with a shared,
// immutable picture the sink may keep as long as it likes. A sink must return quickly (hand
// the picture to its own thread) and outlive the engine's use of it: set it while the engine is
// stopped.
class PictureSink
{
public:
    virtual ~PictureSink() = default;
    virtual void showPicture(PicturePtr picture) = 0;
};
