#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readNovatekFreeGps(ByteSource &, Track &)
{
    return false;
}
