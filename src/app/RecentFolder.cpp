/*
 * Keeps one folder in the settings as the open dialog's start and checks on each request that it
 * still exists.
 */
#include "app/RecentFolder.h"

#include "config/VcConfigure.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const char *const kLastFolderKey = "LastFolder";
}

QString openDialogFolder()
{
    VcConfigure configure;
    const QString last = configure.getString(kLastFolderKey, QString());
    // A folder on a removed card fails this test, but the setting stays, so it counts again once
    // the card is back.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Without XDG user folders Qt names ~/Movies, which then does not exist.
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

void rememberRecordingFolder(const QString &recordingPath)
{
    const QFileInfo info(recordingPath);
    if (!info.exists())
        return;
    VcConfigure configure;
    configure.setString(kLastFolderKey, info.absolutePath());
}
