#pragma once
// The drive a range is taken from: its recordings in order, each placed on the drive's time
// line, and the part of each that a range covers.

#include "media/ClipName.h"
#include "trips/Trip.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Another camera's clip of the same moment: what the lead shows at its second t, this clip
// shows at t + shift (the two started `shift` seconds apart).
struct OtherClip
{
    QString path;
    double shift = 0;
    // Which camera wrote it, so that a camera's clips of successive moments are one stream.
    Camera camera = Camera::Rear;
    QString cameraWord; // for Camera::Other: the name's word
};

struct DriveClip
{
    QString path;
    QVector<OtherClip> others; // the moment's other cameras, in camera order
    double offset = 0;         // seconds from the drive's start to this clip's first picture
    double duration = 0;       // seconds the container states
    WallMs start = kNoStart;
};

struct ExportDrive
{
    QVector<DriveClip> clips;
    WallMs start = kNoStart; // the first clip's start on the camera's clock

    // Seconds this clip covers on the drive's time line: up to the next clip's start, as a
    // camera that overlaps its clips by a moment shows that moment once.
    double coveredLength(int clip) const;
    double length() const;
};

// Files given in order are one drive, laid end to end; a single folder is a card, and its trip
// `trip` (1 = the first) is the drive, with its lead camera's clips placed at their starts.
// False with `error` set when nothing usable is found.
bool driveFromPaths(const QStringList &paths, int trip, ExportDrive &drive, QString *error);
// A trip as scanned: its lead clips at their places in it, with their moments' other cameras.
// False with `error` set when a lead clip cannot be read.
bool driveFromTrip(const Trip &trip, ExportDrive &drive, QString *error);

// A time on the drive: seconds ("12.5"), [HH:]MM:SS[.mmm], or an ISO date-time on the
// camera's clock (needs the drive's start). False for anything else.
bool parseDriveTime(const QString &text, const ExportDrive &drive, double &seconds);

// The part of one clip a range covers, in the clip's own seconds.
struct ClipSpan
{
    QString path;
    double from = 0; // seconds from the clip's first picture
    double to = 0;
    double clipDuration = 0; // the whole clip's
    QVector<OtherClip> others;
};

// The clips [from, to) crosses, in order, each cut to the part the range covers.
QVector<ClipSpan> spansOf(const ExportDrive &drive, double from, double to);
