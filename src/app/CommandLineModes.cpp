#include "app/CommandLineModes.h"

#include "config/ProgramFolders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

struct Mode
{
    const char *flag;
    const char *synopsis; // the mode's arguments, for --help
    const char *summary;  // one line for --help
    int (*run)(const QStringList &);
    // Whether these arguments draw text into pictures: that needs fonts, so a GUI application
    // (its platform plug-in and font configuration cost a start that others need not pay).
    // Null: never.
    bool (*paints)(const QStringList &arguments) = nullptr;
};

// Every mode, in the order --help lists them: a new mode is one row here.
const Mode kModes[] = {
    {"--export-track", "FORMAT [-o PATH] FILE...",
     "write the recordings' GPS tracks as json, csv, gpx, kml or geojson (-o: to PATH "
     "instead of standard output)",
     runExportTrackMode},
    {"--scan", "FOLDER", "list a camera card's clips grouped into trips, as JSON", runScanMode},
    {"--data-paths", "", "print where the language files and map pages are found",
     runDataPathsMode},
    {"--identify", "FILE...",
     "print each file's GPS storage form (or none) without reading its track", runIdentifyMode},
    {"--export-clip",
     "OUT --from T --to T [--exact] [--cameras front|all] [--gps gpmd|nmea|none] [--gpx] [--force] "
     "[--trip N] "
     "[--reencode [--overlay LIST] [--layout front|pip|side|grid] [--size WxH] "
     "[--crop X,Y,W,H] [--quality fast|balanced|best] [--codec h264|hevc] "
     "[--blur [CAMERA=]REGIONS.json]... [--blur-style gaussian|pixelate[:1-10]]] FILE...|FOLDER",
     "copy a range of a drive into one video with its GPS, or with --reencode make it anew "
     "with the drive's data drawn on it (LIST: "
     "time,speed,position,gforce,map,watermark=TEXT,telemetry, "
     "each optionally :tl :tr :bl :br); T is seconds or [HH:]MM:SS[.mmm] from the drive's "
     "start, or a date and time on the camera's clock; --blur hides the regions of a file on "
     "the lead camera, CAMERA=FILE on another (rear, interior, left, right, ...); --blur-style: "
     "how (Gaussian 6 unless given)",
     runExportClipMode, exportClipPaints},
    {"--follow-region", "T X,Y,W,H [--to T] FILE",
     "follow a box from time T through the pictures, one JSON object a line", runFollowRegionMode},
};

} // namespace

int runCommandLineMode(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const Mode &mode : kModes) {
            if (qstrcmp(argv[i], mode.flag) != 0)
                continue;
            QStringList rest;
            for (int k = i + 1; k < argc; ++k)
                rest << QString::fromLocal8Bit(argv[k]);
            const bool paints = mode.paints && mode.paints(rest);
            // No window is shown: the off-screen platform needs no display.
            if (paints && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            std::unique_ptr<QCoreApplication> app(paints ? new QGuiApplication(argc, argv)
                                                         : new QCoreApplication(argc, argv));
            const QStringList all = QCoreApplication::arguments();
            return mode.run(all.mid(i + 1));
        }
    }
    return -1;
}

QString commandLineModesHelp()
{
    QString text = QStringLiteral("\nModes (print on standard output and exit, no window):\n");
    for (const Mode &mode : kModes) {
        const QString call = QString("  %1 %2").arg(mode.flag, mode.synopsis).trimmed();
        text += QString("  %1\n      %2\n").arg(call, QString::fromUtf8(mode.summary));
    }
    return text;
}

// Where the program finds its language files and map pages: "language PATH" and "map PATH",
// then exit 0 when both hold what the window needs (the English texts, both map pages with their
// script and style, and Leaflet), 1 when one does not.
int runDataPathsMode(const QStringList &)
{
    struct Folder
    {
        const char *key;
        const char *name;
        QStringList needed;
    };
    const Folder folders[] = {
        {"language", "language", {"english.lg"}},
        {"map",
         "Map",
         {"googleMap.html", "baiduMap.html", "trackmap.js", "trackmap.css", "leaflet/leaflet.js"}},
    };
    int status = 0;
    for (const Folder &folder : folders) {
        const QString path = programDataFolder(folder.name);
        std::printf("%s %s\n", folder.key, qUtf8Printable(path));
        for (const QString &file : folder.needed) {
            if (!QFileInfo(path + "/" + file).isFile()) {
                std::fprintf(stderr, "missing: %s/%s\n", qUtf8Printable(path),
                             qUtf8Printable(file));
                status = 1;
            }
        }
    }
    return standardOutputWritten() ? status : 2;
}

bool standardOutputWritten()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fputs("dashcam-player: could not write standard output\n", stderr);
    return false;
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
