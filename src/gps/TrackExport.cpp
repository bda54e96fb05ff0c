#include "gps/TrackExport.h"

bool trackFormatFromName(const QString &name, TrackFormat &format)
{
    const QString n = name.toLower();
    if (n == "json")
        format = TrackFormat::Json;
    else if (n == "csv")
        format = TrackFormat::Csv;
    else if (n == "gpx")
        format = TrackFormat::Gpx;
    else if (n == "kml")
        format = TrackFormat::Kml;
    else if (n == "geojson")
        format = TrackFormat::GeoJson;
    else
        return false;
    return true;
}

bool writeTracks(TrackFormat format, const QVector<NamedTrack> &tracks, QIODevice &out)
{
    switch (format) {
    case TrackFormat::Json:
        return writeJsonLines(tracks, out);
    case TrackFormat::Csv:
        return writeCsv(tracks, out);
    case TrackFormat::Gpx:
        return writeGpx(tracks, out);
    case TrackFormat::Kml:
        return writeKml(tracks, out);
    case TrackFormat::GeoJson:
        return writeGeoJson(tracks, out);
    }
    return false;
}

// Placeholders until the writers land.
bool writeJsonLines(const QVector<NamedTrack> &, QIODevice &)
{
    return false;
}
bool writeCsv(const QVector<NamedTrack> &, QIODevice &)
{
    return false;
}
