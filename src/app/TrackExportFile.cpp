/*
 * Gathers the tracks of several recordings into one file. The target's suffix is judged before any
 * recording is read, and the target is not opened until a track has been found. Recordings without
 * a track are passed over.
 */
#include "app/TrackExportFile.h"

#include "gps/CameraTrack.h"
#include "gps/TrackExport.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

bool formatOf(const QString &target, TrackFormat &format)
{
    // "Ride.JSONL" is lowered to jsonl and looked up as json.
    QString suffix = QFileInfo(target).suffix().toLower();
    if (suffix == QLatin1String("jsonl"))
        suffix = QStringLiteral("json");
    return trackFormatFromName(suffix, format);
}

} // namespace

bool hasTrackExportSuffix(const QString &target)
{
    TrackFormat format;
    return formatOf(target, format);
}

TrackExportResult exportTrackFile(const QStringList &recordings, const QString &target)
{
    TrackFormat format;
    if (!formatOf(target, format))
        return TrackExportResult::UnknownFormat;
    QVector<NamedTrack> tracks;
    for (const QString &path : recordings) {
        NamedTrack named;
        named.path = path;
        if (readTrack(path, named.track) && !named.track.isEmpty())
            tracks << named;
    }
    if (tracks.isEmpty())
        return TrackExportResult::NoTrack;
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(target);
    // The order matters: commit() runs only after a complete write, and an uncommitted QSaveFile
    // discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || !writeTracks(format, tracks, file) || !file.commit())
        return TrackExportResult::WriteFailed;
    return TrackExportResult::Written;
}
