#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readVueroid(ByteSource &, Track &)
{
    return false;
}
bool readSigmaStarSsmd(ByteSource &, Track &)
{
    return false;
}
bool readWolfboxGpmd(ByteSource &, Track &)
{
    return false;
}
bool readRvmi(ByteSource &, Track &)
{
    return false;
}
