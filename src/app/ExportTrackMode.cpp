#include "app/CommandLineModes.h"

#include "app/TrackExportFile.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

namespace {

void complain(const QString &text)
{
    std::fprintf(stderr, "dashcam-player: %s\n", qPrintable(text));
}

int usage(const QString &why)
{
    complain(why);
    std::fputs("usage: dashcam-player --export-track json|csv|gpx|kml|geojson [-o PATH] FILE...\n",
               stderr);
    return 2;
}

} // namespace

// Exit status: 0 when at least one file had a track, 1 when none had, 2 for a usage error or
// output that could not be written.
int runExportTrackMode(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usage(QStringLiteral("--export-track needs a format"));
    TrackFormat format;
    if (!trackFormatFromName(arguments.first(), format))
        return usage(QStringLiteral("unknown track format \"%1\"").arg(arguments.first()));

    QString output;
    QStringList files;
    bool optionsDone = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (!optionsDone && a == QLatin1String("--")) {
            optionsDone = true;
        } else if (!optionsDone && a == QLatin1String("-o")) {
            if (++i >= arguments.size())
                return usage(QStringLiteral("-o needs a path"));
            output = arguments.at(i);
        } else {
            files << a;
        }
    }
    if (files.isEmpty())
        return usage(QStringLiteral("--export-track needs at least one file"));

    qInstallMessageHandler(quietMessages);
    av_log_set_level(AV_LOG_ERROR);
    QVector<NamedTrack> tracks;
    for (const QString &path : files) {
        NamedTrack named;
        QString why;
        if (!readTrackForExport(path, named, &why)) {
            complain(why);
            continue;
        }
        tracks.append(named);
    }
    if (tracks.isEmpty())
        return 1;

    // Standard output is written as the stream it is: a full disk or a closed pipe behind it
    // is an error too.
    QString error;
    if (!writeTrackOutput(format, tracks, output.isEmpty() ? QStringLiteral("/dev/stdout") : output,
                          files, &error)) {
        complain(error);
        return 2;
    }
    return 0;
}
