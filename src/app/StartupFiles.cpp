#include "app/StartupFiles.h"

#include "app/MainWindow.h"
#include "library/LibraryFiles.h"
#include "library/VcVideoListWidget.h"
#include "media/FFmpegPtr.h"
#include "media/StreamReader.h"
#include "media/VcFFPlayer.h"
#include "trips/CardScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString problem(const QString &path, const QString &why)
{
    return QString("%1: %2").arg(path, why);
}

// Empty when the engine's reader opens the file with a picture or sound stream.
QString whyUnplayable(const QString &path)
{
    StreamReader reader;
    const int result = reader.open(path.toUtf8().constData());
    if (result < 0)
        return QString::fromStdString(ffmpeg::errorText(result));
    if (!reader.videoStream() && !reader.audioStream())
        return QCoreApplication::translate("main", "neither pictures nor sound");
    return QString();
}

QStringList folderRecordings(const QString &folder)
{
    QStringList recordings;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (isVideoFile(entry.fileName()))
            recordings << entry.absoluteFilePath();
    }
    return recordings;
}

} // namespace

StartupFiles collectStartupFiles(const QStringList &paths)
{
    StartupFiles files;
    for (const QString &given : paths) {
        const QFileInfo info(given);
        const QString path = info.absoluteFilePath();
        if (!info.exists()) {
            files.problems << problem(
                given, QCoreApplication::translate("main", "no such file or folder"));
        } else if (info.isDir()) {
            const QStringList inside = folderRecordings(path);
            // A camera card keeps its clips in sub-folders (Normal/, Event/, DCIM/...): one
            // clip anywhere below makes it a card, and the walk stops there.
            if (inside.isEmpty() && findClips(path, nullptr, 1).isEmpty()) {
                files.problems << problem(
                    given, QCoreApplication::translate("main", "no recordings in this folder"));
                continue;
            }
            files.cards << path;
            // Only its trips are listed; the playlist takes a folder's own recordings.
            if (inside.isEmpty())
                continue;
            files.playlist << path;
            files.recordings << inside;
        } else if (!info.isReadable()) {
            files.problems << problem(given, QCoreApplication::translate("main", "not readable"));
        } else {
            const QString why = whyUnplayable(path);
            if (why.isEmpty()) {
                files.playlist << path;
                files.recordings << path;
            } else {
                files.problems << problem(given, why);
            }
        }
    }
    return files;
}

QStringList openStartupFiles(MainWindow &window, const QStringList &paths)
{
    StartupFiles files = collectStartupFiles(paths);
    // A folder may be a camera card, its clips in sub-folders: its trips are scanned in the
    // background.
    for (const QString &card : qAsConst(files.cards))
        window.addFolder(card, true);
    for (const QString &path : files.playlist) {
        if (QFileInfo(path).isDir())
            window.listWidget()->addDir(path, true);
        else
            window.listWidget()->addFile(path, true);
    }
    // A folder's recording that is broken is skipped for the next one.
    for (const QString &recording : files.recordings) {
        window.openVideo(recording);
        if (window.player()->isOpened())
            break;
        files.problems << problem(recording,
                                  QCoreApplication::translate("main", "the player cannot open it"));
    }
    // Where the user looks, not only on standard error: the program may have been started
    // from a file manager.
    window.showProblems(files.problems);
    return files.problems;
}
