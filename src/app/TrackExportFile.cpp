/*
 * Exports the GPS tracks of recordings to one file. exportTrackFile() takes the format from the
 * target's name, collects a NamedTrack from each recording that has one, and hands them to
 * writeTrackOutput(), which writes through an OutputFile and finishes with commit(). The reading
 * and writing steps can also be called on their own.
 */
#include "app/TrackExportFile.h"

#include "config/OutputFile.h"
#include "gps/CameraTrack.h"
#include "media/MediaPath.h"

#include <QFileInfo>

namespace {

bool formatOf(const QString &target, TrackFormat &format)
{
    QString suffix = QFileInfo(target).suffix().toLower();
    // Both endings are looked up as "json", so `drive.JSONL` gives the same format as
    // `drive.json`.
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

bool readTrackForExport(const QString &path, NamedTrack &named, QString *why)
{
    named.path = path;
    // Clears what the caller's struct held, so a failed check leaves an empty track.
    named.track = Track();
    const MediaPathCheck check = checkMediaPath(path);
    if (!check.ok()) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(path, check.reason);
        return false;
    }
    if (!readTrack(path, named.track) || named.track.validCount() == 0) {
        named.track = Track();
        if (why)
            *why = QStringLiteral("no GPS track found in %1").arg(path);
        return false;
    }
    return true;
}

bool writeTrackOutput(TrackFormat format, const QVector<NamedTrack> &tracks, const QString &target,
                      const QStringList &inputs, QString *error)
{
    // An existing file is replaced: scripts and the window's own overwrite question rely on it.
    OutputFile out(target);
    if (!out.open(inputs, true, error))
        return false;
    // Returning before commit() leaves an older target in place.
    if (!writeTracks(format, tracks, *out.device())) {
        if (error)
            *error =
                QStringLiteral("could not write %1: %2").arg(target, out.device()->errorString());
        return false;
    }
    return out.commit(error);
}

TrackExportResult exportTrackFile(const QStringList &recordings, const QString &target,
                                  QString *error)
{
    TrackFormat format;
    // An unknown ending fails here, before any recording is read.
    if (!formatOf(target, format))
        return TrackExportResult::UnknownFormat;
    QVector<NamedTrack> tracks;
    for (const QString &path : recordings) {
        NamedTrack named;
        if (readTrackForExport(path, named, nullptr))
            tracks << named;
    }
    if (tracks.isEmpty())
        return TrackExportResult::NoTrack;
    // The full list goes along as inputs, so even a recording that gave no track cannot be the
    // target.
    return writeTrackOutput(format, tracks, target, recordings, error)
               ? TrackExportResult::Written
               : TrackExportResult::WriteFailed;
}
