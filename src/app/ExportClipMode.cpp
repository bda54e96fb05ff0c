/*
 * Runs --export-clip: turns the arguments into one ClipExportRequest, hands it to ClipExport::run
 * and reports the outcome. Plain options go straight into the request, while those that depend on
 * others are kept as strings and checked once the loop has seen them all. The drive is then loaded
 * from the paths, because the two times can only be read against it. Paths of the finished files
 * go to standard output; complaints, notes and progress go to standard error.
 */
#include "app/CommandLineModes.h"

#include "blur/BlurStyleSetting.h"
#include "blur/RegionFile.h"

#include "export/ClipExport.h"

#include <QFileInfo>
#include <QRegularExpression>

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Set by the signal handler, watched by the export through the pointer given to ClipExport::run,
// and read once more afterwards to choose the message.
std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

// Does nothing but store the flag: a signal can interrupt any code, so printing or allocating here
// could deadlock or corrupt state.
void onSignal(int)
{
    g_cancel = true;
}

void complain(const QString &text)
{
    std::fprintf(stderr, "dashcam-player: %s\n", qUtf8Printable(text));
}

int usage(const QString &why)
{
    complain(why);
    std::fputs(
        "usage: dashcam-player --export-clip OUT --from T --to T [--exact] [--cameras front|all] "
        "[--reencode [--overlay LIST] [--layout front|pip|side|grid] [--size WxH] [--crop X,Y,W,H] "
        "[--quality fast|balanced|best] [--codec h264|hevc] [--blur [CAMERA=]REGIONS.json]... "
        "[--blur-style gaussian|pixelate[:1-10]]] "
        "[--gps gpmd|nmea|none] [--gpx] "
        "[--force] "
        "[--trip N] FILE...|FOLDER\n",
        stderr);
    return 2;
}

} // namespace

// runCommandLineMode asks this before it creates the application object, so it scans the raw
// arguments and not a parsed request.
bool exportClipPaints(const QStringList &arguments)
{
    // A blur is made by re-encoding too; what follows "--" is recordings.
    for (const QString &a : arguments) {
        if (a == "--")
            return false;
        if (a == "--reencode" || a == "--blur")
            return true;
    }
    return false;
}

// Exit status: 0 when the output is complete, 1 when the export failed or was refused, 2 for
// a usage error.
int runExportClipMode(const QStringList &arguments)
{
    if (arguments.isEmpty() || arguments.first().startsWith("--"))
        return usage(QStringLiteral("--export-clip needs the output path"));
    ClipExportRequest request;
    request.output = arguments.first();
    QString from, to, gps;
    int trip = 1;
    QStringList paths;
    bool optionsDone = false;
    QString overlays, layout, size, crop, quality, codec; // the re-encode's
    QStringList blurs;                                    // region files, [CAMERA=]FILE
    QString blurStyle;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // Takes the next argument as the option's value and moves the loop's own index past it, so
        // the value is not read again as an option or a path. It returns false at the end of the
        // list.
        auto value = [&](QString &into) {
            if (i + 1 >= arguments.size())
                return false;
            into = arguments.at(++i);
            return true;
        };
        // Must stay the first branch: after "--" even a name that begins with two dashes is a
        // recording.
        if (optionsDone || !a.startsWith("--")) {
            paths << a;
        } else if (a == "--") {
            optionsDone = true;
        } else if (a == "--from") {
            if (!value(from))
                return usage(QStringLiteral("--from needs a time"));
        } else if (a == "--to") {
            if (!value(to))
                return usage(QStringLiteral("--to needs a time"));
        } else if (a == "--gps") {
            if (!value(gps) || (gps != "gpmd" && gps != "nmea" && gps != "none"))
                return usage(QStringLiteral("--gps takes gpmd, nmea or none"));
        } else if (a == "--trip") {
            QString n;
            bool ok = false;
            // The comma runs the conversion before ok is tested. "abc" fails on ok, "0" on the
            // range.
            if (!value(n) || (trip = n.toInt(&ok), !ok) || trip < 1)
                return usage(QStringLiteral("--trip needs a number from 1"));
        } else if (a == "--exact") {
            request.exact = true;
        } else if (a == "--gpx") {
            request.gpx = true;
        } else if (a == "--force") {
            request.replaceExisting = true;
        } else if (a == "--cameras") {
            QString which;
            if (!value(which) || (which != "front" && which != "all"))
                return usage(QStringLiteral("--cameras takes front or all"));
            request.allCameras = which == "all";
        } else if (a == "--reencode") {
            request.reencode = true;
        } else if (a == "--blur-style") {
            if (!value(blurStyle) || !parseBlurStyle(blurStyle, &request.blurStyle))
                return usage(QStringLiteral("--blur-style takes gaussian or pixelate, each "
                                            "optionally with :STRENGTH from 1 to 10"));
        } else if (a == "--blur") {
            QString file;
            if (!value(file))
                return usage(QStringLiteral("--blur needs a region file"));
            // Files are only collected here and read after the loop; the option may be repeated
            // and the regions add up.
            blurs << file;
        } else if (a == "--overlay" || a == "--layout" || a == "--size" || a == "--crop" ||
                   a == "--quality" || a == "--codec") {
            // Six options share one branch, each storing its text for the checks below; when one
            // is repeated, the last value wins.
            QString &into = a == "--overlay"  ? overlays
                            : a == "--layout" ? layout
                            : a == "--size"   ? size
                            : a == "--crop"   ? crop
                            : a == "--codec"  ? codec
                                              : quality;
            if (!value(into))
                return usage(QStringLiteral("%1 needs a value").arg(a));
        } else {
            return usage(QStringLiteral("unknown option %1").arg(a));
        }
    }
    const bool shaping = !overlays.isEmpty() || !size.isEmpty() || !crop.isEmpty() ||
                         !quality.isEmpty() || !layout.isEmpty() || !codec.isEmpty();
    // Comes before --blur switches re-encoding on, so --blur with --size still needs --reencode
    // spelled out.
    if (shaping && !request.reencode)
        return usage(
            QStringLiteral("--overlay, --layout, --size, --crop, --quality and --codec need "
                           "--reencode (a copy keeps the pictures as they are)"));
    for (const QString &blur : blurs) {
        // CAMERA=FILE gives another camera's regions ("rear=plates.json"); a file that is there
        // under the whole name is the lead's, whatever it is called.
        static const QRegularExpression named(QStringLiteral("^([a-z_]+)=(.+)$"));
        const QRegularExpressionMatch match = named.match(blur);
        // "rear=plates.json" puts the regions of plates.json under "rear", unless a file of that
        // whole name exists. The camera part matches only lower-case letters and underscores;
        // anything else is taken as a plain file name.
        const bool forCamera = match.hasMatch() && !QFileInfo::exists(blur);
        std::vector<BlurRegion> regions;
        QString why;
        if (!readRegionFile(forCamera ? match.captured(2) : blur, &regions, &why))
            return usage(why);
        std::vector<BlurRegion> &into =
            forCamera ? request.cameraBlur[match.captured(1)] : request.blur;
        into.insert(into.end(), regions.begin(), regions.end());
    }
    if (!blurs.isEmpty()) {
        // Blurring changes the pictures, which a copy cannot: the range is made anew.
        if (!request.reencode) {
            complain(QStringLiteral("--blur: the range is re-encoded, as a copy cannot blur"));
            request.reencode = true;
        }
    }
    if (!layout.isEmpty()) {
        static const QStringList names = {"front", "pip", "side", "grid"};
        const int at = names.indexOf(layout);
        if (at < 0)
            return usage(QStringLiteral("--layout takes front, pip, side or grid"));
        // The position in the list is cast to the enum, so the names must keep the order of
        // ExportLayout's values.
        request.layout = ExportLayout(at);
    }
    QString why;
    if (!overlays.isEmpty() && !parseOverlayList(overlays, request.overlays, &why))
        return usage(why);
    if (!size.isEmpty()) {
        // "1920X1080" is lowered and split into 1920 and 1080. With any other number of parts both
        // flags stay false and the size is refused.
        const QStringList wh = size.toLower().split('x');
        bool okW = false, okH = false;
        if (wh.size() == 2)
            request.size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
        if (!okW || !okH || request.size.width() < 16 || request.size.height() < 16 ||
            request.size.width() > 8192 || request.size.height() > 8192)
            return usage(QStringLiteral("--size takes WxH, each 16 to 8192: %1").arg(size));
    }
    if (!crop.isEmpty()) {
        const QStringList c = crop.split(',');
        bool ok = c.size() == 4;
        int v[4] = {};
        // Stops at the first part that is not a number, so a later good one cannot set ok back to
        // true.
        for (int i = 0; ok && i < 4; ++i)
            v[i] = c[i].toInt(&ok);
        if (!ok || v[0] < 0 || v[1] < 0 || v[2] < 16 || v[3] < 16)
            return usage(
                QStringLiteral("--crop takes X,Y,W,H (W and H at least 16): %1").arg(crop));
        request.crop = QRect(v[0], v[1], v[2], v[3]);
    }
    if (!codec.isEmpty() && codec != "h264" && codec != "hevc")
        return usage(QStringLiteral("--codec takes h264 or hevc"));
    request.hevc = codec == "hevc";
    if (!quality.isEmpty()) {
        static const QStringList names = {"fast", "balanced", "best"};
        // The index is the setting itself: fast 0, balanced 1, best 2. Without the option the
        // request keeps its default.
        request.quality = names.indexOf(quality);
        if (request.quality < 0)
            return usage(QStringLiteral("--quality takes fast, balanced or best"));
    }
    if (from.isEmpty() || to.isEmpty())
        return usage(QStringLiteral("--export-clip needs --from and --to"));
    if (paths.isEmpty())
        return usage(QStringLiteral("--export-clip needs recordings or a folder"));
    const bool mov = QFileInfo(request.output).suffix().compare("mov", Qt::CaseInsensitive) == 0;
    // Without --gps an .mp4 output asks for gpmd alone and a .mov for both forms; "none" turns
    // both off.
    request.gpmd = gps.isEmpty() || gps == "gpmd";
    request.nmea = gps == "nmea" || (gps.isEmpty() && mov);

    qInstallMessageHandler(quietMessages);
    av_log_set_level(AV_LOG_ERROR);
    QString error;
    // Has to come before the times are parsed, as they may count from the drive's start.
    if (!driveFromPaths(paths, trip, request.drive, &error)) {
        complain(error);
        return 1;
    }
    if (!parseDriveTime(from, request.drive, request.from))
        return usage(QStringLiteral("cannot read the time \"%1\"").arg(from));
    if (!parseDriveTime(to, request.drive, request.to))
        return usage(QStringLiteral("cannot read the time \"%1\"").arg(to));

    // Installed only now, so an interrupt while the arguments and the drive are read still ends
    // the program at once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // No percentage equals -1, so the first call draws even at 0%, and a value still at -1 later
    // means there is no line to erase.
    int shown = -1;
    auto progress = [&](double done, double total) {
        const int percent = total > 0 ? int(100 * done / total) : 0;
        // Redraws only when the whole percent changes, and never into a redirected standard error.
        if (!terminal || percent == shown)
            return;
        shown = percent;
        std::fprintf(stderr, "\rexporting: %3d%%  %.1f of %.1f s", percent, done, total);
        std::fflush(stderr);
    };
    ClipExportResult result;
    const bool ok = ClipExport::run(request, result, progress, &g_cancel, &error);
    // Returns to the line's start and erases the progress, so the next message begins on a clean
    // line.
    if (terminal && shown >= 0)
        std::fputs("\r\033[K", stderr);
    if (!ok) {
        complain(g_cancel ? QStringLiteral("export cancelled; nothing was written") : error);
        return 1;
    }
    // The export still counts as a success; the note only tells that asking for all cameras added
    // nothing.
    if (request.allCameras && result.mux.otherTracks == 0)
        complain(QStringLiteral("note: the range has no other camera; the front alone was "
                                "exported"));
    if (result.mux.soundMadeAnew && !request.reencode)
        complain(QStringLiteral("note: the clips' sound formats differ; the sound was made anew "
                                "as AAC"));
    // The video's path comes first and the GPX file's, if one was made, second, both absolute and
    // one to a line for scripts.
    std::printf("%s\n", qUtf8Printable(QFileInfo(request.output).absoluteFilePath()));
    if (!result.gpxPath.isEmpty())
        std::printf("%s\n", qUtf8Printable(QFileInfo(result.gpxPath).absoluteFilePath()));
    // The output is whole; a script that cannot be told where it is still hears of a failure.
    return standardOutputWritten() ? 0 : 2;
}
