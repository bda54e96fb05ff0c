#pragma once

class VcYUV420P;

// Takes the pictures an engine shows: the picture view, a second view, or a test. The engine
// calls showPicture() from its presentation thread, at the picture's time, and gives the
// picture away: the sink deletes it when done. A sink must return quickly (hand the picture
// to its own thread) and outlive the engine's use of it: set it while the engine is stopped.
class PictureSink
{
public:
    virtual ~PictureSink() = default;
    virtual void showPicture(VcYUV420P *picture) = 0;
};
