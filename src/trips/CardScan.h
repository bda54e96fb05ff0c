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
// included, links not followed, in path order. At most `limit` paths. A recording or folder
// whose name is no UTF-8 cannot be named to the readers: it goes into `leftOut` instead,
// shown with replacement characters (U+FFFD), in path order.
constexpr int kMaxCardClips = 100000;
QStringList findClips(const QString &folder, const std::atomic<bool> *stop = nullptr,
                      int limit = kMaxCardClips, QStringList *leftOut = nullptr);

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

// What reading a clip's file gives, apart from what its path says: the probe and the track.
// The clip store keeps these, so a clip seen before is not read again; the name and the start
// are worked out from them each time (the name table and the zone may have changed).
struct ClipFacts
{
    bool readable = false;      // the container opened
    double duration = 0;        // seconds; 0 when the probe could not tell
    WallMs creation = kNoStart; // the creation time tag
    // False for a read whose result may change with the same bytes (cut short, a file that
    // could not be opened at all): it is not kept.
    bool lasting = false;
    bool tracksRead = false; // the GPS track was looked for
    TrackFigures figures;
    Track track; // the samples, only when the figures found a fix
};

ClipFacts readClipFacts(const QString &path, const ClipReadOptions &options = ClipReadOptions(),
                        const std::atomic<bool> *stop = nullptr);

// The clip `facts` describe: its name, then the start from the name, else the first fix, else
// the creation tag, else the file time. Without tracks in `options` the track is left out.
Clip clipFromFacts(const QString &path, const ClipFacts &facts,
                   const ClipReadOptions &options = ClipReadOptions());

// One clip read from its file: clipFromFacts(readClipFacts()). A file that does not open is
// kept, unreadable and without a duration.
Clip readClip(const QString &path, const ClipReadOptions &options = ClipReadOptions(),
              const std::atomic<bool> *stop = nullptr);

// The card a recording belongs to: its folder, or the folder above when that one is a folder
// cameras sort their clips into (Front/, Rear/, Event/, DCIM/, ...), at most two levels up.
QString cardFolderOf(const QString &file);
