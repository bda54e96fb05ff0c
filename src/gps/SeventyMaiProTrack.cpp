#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool read70maiProBox(ByteSource &, Track &)
{
    return false;
}
