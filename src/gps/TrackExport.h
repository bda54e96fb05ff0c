#pragma once
// Writing camera tracks for other programs: JSON lines (every field of a sample, and the car's
// own state where the form gives it), CSV (the same fields; the car's columns only in a document
// with a track that has them), and
// GPX 1.1, KML 2.2 and GeoJSON (time, position as the camera wrote it, speed, course, altitude).

#include "gps/TrackSample.h"

#include <QIODevice>
#include <QString>
#include <QVector>

enum class TrackFormat
{
    Json,
    Csv,
    Gpx,
    Kml,
    GeoJson,
};

// "json", "csv", "gpx", "kml", "geojson" (any case); false for anything else.
bool trackFormatFromName(const QString &name, TrackFormat &format);

struct NamedTrack
{
    QString path; // the recording the track came from
    Track track;
};

// All tracks into one document of `format`; false when the device refused the bytes.
bool writeTracks(TrackFormat format, const QVector<NamedTrack> &tracks, QIODevice &out);

bool writeJsonLines(const QVector<NamedTrack> &tracks, QIODevice &out);
bool writeCsv(const QVector<NamedTrack> &tracks, QIODevice &out);
bool writeGpx(const QVector<NamedTrack> &tracks, QIODevice &out);
bool writeKml(const QVector<NamedTrack> &tracks, QIODevice &out);
bool writeGeoJson(const QVector<NamedTrack> &tracks, QIODevice &out);
