#pragma once
// Writing recordings' tracks to a file: the window's "Export track…" (the format its name ends
// in) and --export-track share the reading of each recording and the safe writing of the file.

#include "gps/TrackExport.h"

#include <QString>
#include <QStringList>

enum class TrackExportResult
{
    Written,
    NoTrack,       // none of the recordings had a track; nothing was written
    UnknownFormat, // the name ends in none of .gpx, .kml, .geojson, .csv, .json, .jsonl
    WriteFailed,   // the file could not be written (or is a recording read); an older one is kept
};

// True when the name ends in a suffix of a track format.
bool hasTrackExportSuffix(const QString &target);

// One recording's track for an export. False, with `why` saying what the path is ("no such
// file", "a folder, not a recording", ...) or that it holds no GPS track, when there is nothing
// to export: a track without a single valid fix is none (zero-filled files, empty claims).
bool readTrackForExport(const QString &path, NamedTrack &named, QString *why);

// `tracks` into `target` in `format` through OutputFile: never over one of `inputs`, a device
// written as such, an existing file replaced only whole. False with `error` set on failure.
bool writeTrackOutput(TrackFormat format, const QVector<NamedTrack> &tracks, const QString &target,
                      const QStringList &inputs, QString *error);

// Reads each recording's track and writes those found into `target` in one document, in the
// format of its name; `error`, when given, receives the cause of a failed write.
TrackExportResult exportTrackFile(const QStringList &recordings, const QString &target,
                                  QString *error = nullptr);
