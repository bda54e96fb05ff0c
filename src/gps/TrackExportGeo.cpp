#include "gps/TrackExport.h"

// Placeholders until the writers land.
bool writeGpx(const QVector<NamedTrack> &, QIODevice &)
{
    return false;
}
bool writeKml(const QVector<NamedTrack> &, QIODevice &)
{
    return false;
}
bool writeGeoJson(const QVector<NamedTrack> &, QIODevice &)
{
    return false;
}
