#pragma once
// The copy of a range: the pictures and sound of every clip it crosses, their packets copied
// into one file with one continuous time line. Sound that cannot share one stream is made anew
// (SoundEncoder); with an exact start, the pictures before the first keyframe are made anew
// (HeadEncoder).

#include "export/ExportDrive.h"
#include "gps/TrackSample.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// Where a clip's part landed in the output.
struct SpanTiming
{
    QString path;
    double clipFrom = 0; // the clip's second shown at outStart
    double outStart = 0; // seconds of the output
    double outEnd = 0;
};

struct MuxJob
{
    QVector<ClipSpan> spans;
    bool exact = false; // start at the mark, not at the keyframe before it
    // Each other camera of the spans' moments copied too, as its own video track in step with
    // the lead (ClipSpan::others).
    bool otherCameras = false;
    QString path;   // what FFmpeg writes
    QString format; // "mp4" or "mov"
    // With subtitles: the fixes of each span's clip (times in the clip), written as NMEA cues.
    QVector<Track> cueTracks;
    std::function<void(double seconds)> progress; // seconds of output written so far
    const std::atomic<bool> *cancel = nullptr;
};

struct MuxResult
{
    QVector<SpanTiming> timings;
    bool soundMadeAnew = false;
    bool headMadeAnew = false;
    int otherTracks = 0; // video tracks of other cameras
    double length = 0;   // seconds of pictures written
    int pictures = 0;
};

// Checks first (every clip opens, the pictures can share one stream, an exact start can be
// matched), then writes. False with `error` saying why; what was written is the caller's to
// remove.
bool muxRange(const MuxJob &job, MuxResult &result, QString *error);
