#pragma once

#include "gps/TrackSample.h"
#include "media/ClipName.h"

#include <QString>
#include <QVector>

// Where a clip's start came from, best first.
enum class StartSource
{
    Name,         // the file name's digits
    GpsFix,       // the first fix of its track, less that fix's place in the recording
    CreationTime, // the container's creation time tag
    FileTime,     // the file's modification time, on this computer's clock
    None,         // nothing: the clip sorts after every dated one
};

const char *
startSourceName(StartSource source); // "name", "gps", "creation-time", "file-time", "none"

// One recording of a card, as the scan understood it. A plain value.
struct Clip
{
    QString path;
    ClipName name;
    WallMs start = kNoStart;
    StartSource startFrom = StartSource::None;
    double duration = 0;       // seconds; 0 when the probe could not tell
    bool readable = false;     // the container opened
    bool hasTrack = false;     // its GPS track gave at least one fix
    double distanceKm = 0;     // along its fixes
    double maxKmh = 0;         // fastest fix
    double drivingSeconds = 0; // time spanned by its fixes, for the average speed
    Track track;               // its samples (usable fixes or not, as read), for the trip's route

    Camera camera() const { return name.camera; }
    ClipKind kind() const { return name.kind; }
};
