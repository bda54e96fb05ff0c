#include "gps/CameraReaders.h"

// Placeholder until the reader lands.
bool readBlackVueGpsSidecar(ByteSource &, Track &)
{
    return false;
}
bool readBlackVue3gfSidecar(ByteSource &, Track &)
{
    return false;
}
bool read70maiCsv(ByteSource &, Track &)
{
    return false;
}
bool readNmeaSidecar(ByteSource &, Track &)
{
    return false;
}
bool readGpxSidecar(ByteSource &, Track &)
{
    return false;
}
bool readEscortMap(ByteSource &, Track &)
{
    return false;
}
