#pragma once

#include "media/VcMediaData.h"

// A decoded picture: its luma size and the time it is to be shown.
class VcYUVData : public VcMediaData
{
public:
    int width = 0;
    int height = 0;
    double pts = 0; // seconds from the start of the stream; set by the producer
};
