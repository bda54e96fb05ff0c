#pragma once
// What a dash camera's clip name says: when the clip started, which camera wrote it and why
// (a normal loop clip, an event, a parking watch, a manual save). Cameras differ in how they
// write this; the schemes are one table of patterns in ClipName.cpp.

#include <QString>
#include <QtGlobal>

#include <limits>

enum class Camera
{
    Front,
    Rear,
    Interior,
    Left, // a side camera; on a Tesla the left repeater
    Right,
    LeftPillar, // a Tesla's B-pillar cameras
    RightPillar,
    Other, // a camera the name gives in a word no table knows: ClipName::cameraWord says which
};

enum class ClipKind
{
    Normal,
    Event,
    Parking,
    Manual,
};

// Wall-clock digits as milliseconds since 1970-01-01 00:00 in UTC arithmetic (no zone applied):
// cameras write their own clock, whatever zone it was set to.
using WallMs = qint64;
constexpr WallMs kNoStart = std::numeric_limits<qint64>::min();

struct ClipName
{
    QString scheme;          // the table row that matched; empty when none did
    WallMs start = kNoStart; // from the name; kNoStart when it carries none
    Camera camera = Camera::Front;
    ClipKind kind = ClipKind::Normal;
    bool cameraFromName = false; // the name (or its folder) said which camera
    bool kindFromName = false;   // the name (or its folder) said which kind
    QString cameraWord;          // for Camera::Other, the name's word in lower case

    bool hasStart() const { return start != kNoStart; }
};

// Reads a file name (folders, if any, are ignored). A name that matches no scheme, or whose
// digits are no real date and time, is a front normal clip without a start.
ClipName parseClipName(const QString &fileName);

// Cameras that sort clips into folders (Event/, Parking/, Front/, Rear/, ...) say there what
// the name does not: fills camera and kind from the names of the two folders above `path`
// where the file name left them unsaid.
ClipName parseClipPath(const QString &path);

// "front", "rear", "interior", "left", "right", "left_pillar", "right_pillar", "other"
const char *cameraName(Camera camera);
// The camera as the name gave it: cameraName, or the word of an Other camera.
QString cameraLabel(const ClipName &name);
// The same camera: the same Camera and, for Other, the same word.
bool sameCamera(const ClipName &a, const ClipName &b);
const char *clipKindName(ClipKind kind); // "normal", "event", "parking", "manual"
// The order cameras are listed in a moment: front first.
int cameraOrder(Camera camera);
