#pragma once

#include <QString>

// What probeVideo() learns about a recording; `thumb` goes in, the rest comes out.
struct VcVideoDetails
{
    QString thumb;       // path of the thumbnail JPEG to produce when it is missing
    double duration = 0; // seconds
    double fps = 0;      // average frame rate of the video stream; 0 when unknown
    int width = 0;       // picture size of the video stream; 0 without one
    int height = 0;
    // A picture decoded (or the thumbnail already there); false for a recording without
    // pictures, such as one cut before its first frame, or a probe stopped early.
    bool pictureFound = false;
};
