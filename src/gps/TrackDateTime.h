#pragma once
// The date and time of a moment of a recording: from the track's fixes where they carry a
// clock, else from the clip's file name, else from the file's own time.

#include "gps/TrackSample.h"

#include <QDateTime>
#include <QString>

// How the "TimeDisplay" setting shows a fix's clock.
enum class TimeDisplay
{
    LocalZone = 0,   // satellite time in the computer's time zone
    Utc = 1,         // satellite time as it is, marked UTC
    CameraLocal = 2, // the camera's clock is local time: its digits as they are
};

struct MomentTime
{
    enum Source
    {
        None,
        Fix,      // the track's clock
        FileName, // digits of the clip's name
        FileTime, // the file's creation (or, without one, modification) time
    };
    Source source = None;
    // The digits to show; their zone says which: Qt::UTC (shown marked UTC) or
    // Qt::LocalTime (the computer's zone, or a camera's wall clock).
    QDateTime when;
    bool cameraClock = false; // a wall clock of unknown zone, shown as the camera wrote it
    bool isValid() const { return source != None && when.isValid(); }
};

// The moment at playback position `current`, sample `index` being the one shown (-1: none).
// A fix with a clock gives its date and time (advanced by the time since the sample where the
// sample has its own time, at most a few seconds); else the clip's name or file time plus
// `current`.
MomentTime momentTime(const Track &track, int index, double current, const QString &path,
                      TimeDisplay display);

// The start in a clip's file name (parseClipName, the reading the trips use) as local
// wall-clock time; invalid when none.
QDateTime clipNameTime(const QString &fileName);
