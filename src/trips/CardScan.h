#pragma once
// A card's folder read into clips: the recordings under it, each with its name, start,
// duration and track figures. Runs on any thread; nothing here touches a widget.

#include "gps/TrackSample.h"
#include "trips/Clip.h"

#include <QString>
#include <QStringList>

#include <atomic>

struct ClipReadOptions
{
    bool readTracks = true; // GPS tracks for distances and first-fix starts
};

// Every recording under `folder` (.mp4 .mov .avi .mkv .ts, any letter case), sub-folders
// included, links not followed, in path order. At most `limit` paths.
QStringList findClips(const QString &folder, const std::atomic<bool> *stop = nullptr,
                      int limit = 100000);

// One clip: its name, then the probe, then the track; the start from the name, else the
// first fix, else the creation tag, else the file time. A file that does not open is kept,
// unreadable and without a duration.
Clip readClip(const QString &path, const ClipReadOptions &options = ClipReadOptions(),
              const std::atomic<bool> *stop = nullptr);

// What a clip's track adds: distance along its fixes (steps over 1 km between two fixes are
// bad fixes and left out), top speed, the seconds its fixes span, and the start its first
// dated fix gives (the fix's clock less its place in the recording).
struct TrackFigures
{
    bool hasTrack = false; // at least one usable fix
    double distanceKm = 0;
    double maxKmh = 0;
    double drivingSeconds = 0;
    WallMs firstFixStart = kNoStart;
};
TrackFigures trackFigures(const Track &track);

// The card a recording belongs to: its folder, or the folder above when that one is a folder
// cameras sort their clips into (Front/, Rear/, Event/, DCIM/, ...), at most two levels up.
QString cardFolderOf(const QString &file);
