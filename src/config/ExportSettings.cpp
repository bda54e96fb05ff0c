/*
 * Reads the export settings from a new store instance at each call; nothing is cached here, so a
 * changed setting counts from the next call.
 */
#include "config/ExportSettings.h"

#include "config/VcConfigure.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

const char *const kExportFolderKey = "ExportFolder";
const char *const kExportBeforeKey = "ExportBefore";
const char *const kExportAfterKey = "ExportAfter";

namespace {

int seconds(const char *key)
{
    // The clamp holds for stored numbers: 0 gives 1 and 9999 gives 600, while a missing entry
    // gives 10.
    return std::clamp(VcConfigure().getInt(key, 10), 1, 600);
}

} // namespace

QString exportFolder()
{
    const QString chosen = VcConfigure().getString(kExportFolderKey, QString());
    if (!chosen.isEmpty())
        return chosen;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return videos.isEmpty() ? QDir::homePath() : videos;
}

int exportSecondsBefore()
{
    return seconds(kExportBeforeKey);
}

int exportSecondsAfter()
{
    return seconds(kExportAfterKey);
}
