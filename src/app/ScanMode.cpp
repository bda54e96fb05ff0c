#include "app/CommandLineModes.h"

#include "config/DebugLog.h"

#include "trips/CardEvent.h"
#include "trips/CardScan.h"
#include "trips/ClipCache.h"
#include "trips/TripGrouping.h"
#include "trips/TripJson.h"

#include <QDir>
#include <QFileInfo>
#include <QVector>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

// --scan FOLDER: the card's clips grouped into trips and moments, as JSON.
int runScanMode(const QStringList &arguments)
{
    if (arguments.size() != 1) {
        std::fputs("usage: dashcam-player --scan FOLDER\n", stderr);
        return 2;
    }
    const QFileInfo folder(arguments.first());
    if (!folder.isDir()) {
        std::fprintf(stderr, "--scan: not a folder: %s\n", qPrintable(arguments.first()));
        return 1;
    }
    // Probing damaged or odd clips makes FFmpeg talk; each unreadable clip gets its own line
    // below instead.
    if (lcDashcam().isDebugEnabled()) {
        av_log_set_level(AV_LOG_INFO);
    } else {
        qInstallMessageHandler(quietMessages);
        av_log_set_level(AV_LOG_FATAL);
    }
    const QString root = folder.absoluteFilePath();
    // The window's clip store of this card: clips it read before are not read again.
    ClipCache store(root);
    store.load();
    store.beginScan();
    QVector<Clip> clips;
    QStringList leftOut;
    const QStringList paths = findClips(root, nullptr, kMaxCardClips, &leftOut);
    for (const QString &path : leftOut)
        std::fprintf(stderr,
                     "--scan: left out %s: its name is not UTF-8; renamed, it can be read\n",
                     qPrintable(path));
    for (const QString &path : paths) {
        clips.append(store.clip(path));
        if (!clips.last().readable)
            std::fprintf(stderr, "--scan: cannot read %s\n", qPrintable(path));
    }
    store.save(!paths.isEmpty());
    QVector<Trip> trips = groupClips(clips);
    addCardEvents(trips);
    const QByteArray json = scanJson(QDir::cleanPath(root), trips);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return standardOutputWritten() ? 0 : 2;
}
