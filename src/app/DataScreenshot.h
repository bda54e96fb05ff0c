#pragma once
// The screenshot with data: the picture with a band below it holding the date and time,
// position and speed of the moment shown.

#include "gps/TrackDateTime.h"
#include "gps/TrackSample.h"

#include <QImage>
#include <QString>
#include <QStringList>

// The band's texts for playback position `current`: date and time (marked as the panel marks
// it), position and speed of the sample shown, each only where known.
QStringList dataBandFields(const Track &track, double current, double duration, const QString &path,
                           TimeDisplay display, bool miles);

// `picture` with a dark band under it carrying `fields`, scaled to the picture's width.
QImage withDataBand(const QImage &picture, const QStringList &fields);

// Writes the plain screenshot the view gives at `plainPath` already holds, read back, with the
// band as a JPEG at `dataPath`; false when either cannot be read or written.
bool writeDataScreenshot(const QString &plainPath, const QString &dataPath,
                         const QStringList &fields);
