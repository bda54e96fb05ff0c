#include "app/CommandLineModes.h"

#include "config/ProgramFolders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

int runCommandLineMode(int argc, char *argv[])
{
    struct Mode
    {
        const char *flag;
        int (*run)(const QStringList &);
    };
    static const Mode modes[] = {
        {"--export-track", runExportTrackMode},   {"--scan", runScanMode},
        {"--data-paths", runDataPathsMode},       {"--export-clip", runExportClipMode},
        {"--follow-region", runFollowRegionMode}, {"--identify", runIdentifyMode},
    };
    for (int i = 1; i < argc; ++i) {
        for (const Mode &mode : modes) {
            if (qstrcmp(argv[i], mode.flag) != 0)
                continue;
            QCoreApplication app(argc, argv);
            const QStringList all = QCoreApplication::arguments();
            return mode.run(all.mid(i + 1));
        }
    }
    return -1;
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
    return status;
}

void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
