#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readGps0Camera(ByteSource &, Track &)
{
    return false;
}
