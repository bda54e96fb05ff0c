#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readThinkwareCues(ByteSource &, Track &)
{
    return false;
}
bool readGarminPndm(ByteSource &, Track &)
{
    return false;
}
bool readNextbaseCues(ByteSource &, Track &)
{
    return false;
}
