#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readBlackVueEmbedded(ByteSource &, Track &)
{
    return false;
}
