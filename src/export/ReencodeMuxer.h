#pragma once
// A range made anew with libx264: every picture decoded, cropped and scaled to the output size,
// the drive's data drawn over it, and encoded; the sound made anew as AAC. Pictures and fixes
// keep their times, so the output's time line is that of the range.

#include "blur/BlurPictures.h"
#include "export/ExportDrive.h"
#include "export/OverlayPainter.h"
#include "export/RangeMuxer.h"

#include <QRect>
#include <QSize>

#include <map>

enum class ExportLayout
{
    Front, // the lead camera alone
    Pip,   // the next camera small in the top right corner
    Side,  // the lead and the next camera side by side
    Grid,  // up to four cameras, two by two
};

struct ReencodeJob
{
    ExportLayout layout = ExportLayout::Front;
    QVector<ClipSpan> spans;
    QVector<Track> tracks;      // each span's clip track, sample times in the clip
    QVector<WallMs> clipStarts; // each span's clip start on the camera's clock
    QSize size;                 // empty: the cropped source's
    QRect crop;                 // in source pixels; empty: the whole picture
    OverlayOptions overlays;
    // Regions hidden on the lead camera's pictures, their times in seconds of the output.
    std::vector<BlurRegion> blur;
    // Regions hidden on the other cameras' pictures, by camera as their clips' names give it
    // (cameraLabel: "rear", "interior", ...), their times in seconds of the output on the
    // lead's line: a camera's picture of the lead's moment t gets its regions' boxes at t.
    std::map<QString, std::vector<BlurRegion>> cameraBlur;
    BlurStyle blurStyle;
    int quality = 1;   // 0 fast, 1 balanced, 2 best
    bool nmea = false; // the fixes also as NMEA text (MOV)
    bool hevc = false; // libx265 instead of libx264
    QString path;
    QString format; // "mp4" or "mov"
    std::function<void(double seconds)> progress;
    const std::atomic<bool> *cancel = nullptr;
};

bool reencodeRange(const ReencodeJob &job, MuxResult &result, QString *error);
