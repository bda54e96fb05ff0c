#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readGoProGpmf(ByteSource &, Track &)
{
    return false;
}
