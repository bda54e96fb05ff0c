#pragma once
// One export of a range of a drive: checked, written aside, given its GPS track, and put in
// place only when whole. Runs on any thread; nothing here touches a widget.

#include "export/ExportDrive.h"
#include "export/OverlayPainter.h"
#include "export/RangeMuxer.h"
#include "export/ReencodeMuxer.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <map>

struct ClipExportRequest
{
    ExportDrive drive;
    double from = 0, to = 0; // seconds of the drive
    bool exact = false;
    // A copy with every camera of the moments: each other camera as its own video track in
    // step with the front (false: the front alone). A re-encode lays cameras out instead.
    bool allCameras = false;
    bool gpmd = true;  // the fixes as a GPMF timed-metadata track
    bool nmea = false; // as NMEA sentences in a text track (MOV only: others miss it in MP4)
    bool gpx = false;  // a GPX file of the range's fixes beside the output
    QString output;    // .mp4 or .mov
    bool replaceExisting = false;
    // Made anew with libx264 instead of copied: sized, cropped, with the overlays drawn. The
    // overlays need a QGuiApplication (fonts).
    bool reencode = false;
    QSize size; // empty: the source's (cropped)
    QRect crop; // empty: none
    OverlayOptions overlays;
    // Regions hidden on the lead camera's pictures, their times in seconds of the drive; they
    // need a re-encode (a copy keeps every picture as it is).
    std::vector<BlurRegion> blur;
    // Regions hidden on each camera's pictures, by camera as its clips' names give it
    // (cameraLabel: "front", "rear", "interior", ...), their times in seconds of the drive on
    // the lead's line (a camera's picture of the drive's moment t gets its boxes at t). The
    // lead camera's here add to `blur`; the others' are hidden in their tiles of the layout.
    std::map<QString, std::vector<BlurRegion>> cameraBlur;
    BlurStyle blurStyle;
    int quality = 1; // 0 fast, 1 balanced, 2 best
    ExportLayout layout = ExportLayout::Front;
    bool hevc = false; // libx265 instead of libx264
};

struct ClipExportResult
{
    MuxResult mux;
    int fixes = 0;   // fixes written into the output
    QString gpxPath; // when one was written
};

class ClipExport
{
public:
    // Seconds of output written so far, out of `total`.
    using Progress = std::function<void(double done, double total)>;

    // False with `error` saying why; then no output (nor GPX) is left behind and an existing
    // file at the output path is as it was.
    static bool run(const ClipExportRequest &request, ClipExportResult &result,
                    const Progress &progress, const std::atomic<bool> *cancel, QString *error);
};
