#pragma once
// The last step of an MP4 or MOV written with its index at the end: the index moved to the
// front (so that a player can start before the whole file has arrived), with a "gpmd"
// timed-metadata track added for the GPS, which FFmpeg's MP4 muxer does not write.

#include "export/GpmfWriter.h"

#include <QString>
#include <QVector>

#include <atomic>

// Rewrites the file at `path` in place: ftyp, the new index, the GPS samples, then the media
// data. Memory is bounded by the index and a fixed buffer, whatever the file's length.
bool moveIndexToFront(const QString &path, const QVector<GpmfSample> &gps,
                      const std::atomic<bool> *cancel, QString *error);
