#pragma once
// A card's folder read into clips: the recordings under it, each with its name, start,
// duration and track figures. Runs on any thread; nothing here touches a widget.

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
