#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readNovatekTs(ByteSource &, Track &)
{
    return false;
}
