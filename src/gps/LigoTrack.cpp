#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readLigoSsmd(ByteSource &, Track &)
{
    return false;
}
bool readLigoTs(ByteSource &, Track &)
{
    return false;
}
bool readLigoTrailer(ByteSource &, Track &)
{
    return false;
}
