#pragma once
// Writing recordings' tracks to a file the user chose, in the format its name ends in.

#include <QString>
#include <QStringList>

enum class TrackExportResult
{
    Written,
    NoTrack,       // none of the recordings had a track; nothing was written
    UnknownFormat, // the name ends in none of .gpx, .kml, .geojson, .csv, .json, .jsonl
    WriteFailed,   // the file could not be written; an older file of that name is kept
};

// True when the name ends in a suffix of a track format.
bool hasTrackExportSuffix(const QString &target);

// Reads each recording's track and writes those found into `target` in one document.
TrackExportResult exportTrackFile(const QStringList &recordings, const QString &target);
