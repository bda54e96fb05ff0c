#include "library/VcVideoInfoLoadThread.h"

#include "config/DebugLog.h"
#include "library/LibraryFiles.h"
#include "library/VcVideoItemWidget.h"
#include "media/MediaPath.h"
#include "video/StillImageWriter.h"
#include "video/VcVideoDetails.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

VcVideoInfoLoadThread::VcVideoInfoLoadThread(QObject *parent) : QThread(parent) {}

VcVideoInfoLoadThread::~VcVideoInfoLoadThread() = default;

bool VcVideoInfoLoadThread::addItemWidget(VcVideoItemWidget *widget)
{
    QMutexLocker lock(&mutex);
    qCDebug(lcDashcam, "VcVideoInfoLoadThread %p addItemWidget began", static_cast<void *>(this));
    items.append(Job{widget, widget->videoInfo()});
    qCDebug(lcDashcam, "VcVideoInfoLoadThread %p addItemWidget ended", static_cast<void *>(this));
    if (active)
        return true;
    // Set before the thread starts, so of three rows added together only the first returns false
    // and one restart() serves them all.
    active = true;
    return false;
}

void VcVideoInfoLoadThread::restart()
{
    // run() clears active shortly before it returns, so the previous run may still be ending;
    // starting a thread that still runs would have no effect and leave the new jobs waiting.
    wait();
    start();
}

void VcVideoInfoLoadThread::removeItemWidget(VcVideoItemWidget *widget)
{
    QMutexLocker lock(&mutex);
    // A job already taken by run() is not found here; VcListWidget::storeVideoInfo() drops its
    // result.
    for (auto it = items.begin(); it != items.end();) {
        if (it->row == widget)
            it = items.erase(it);
        else
            ++it;
    }
}

void VcVideoInfoLoadThread::removeAllItemWidgets()
{
    QMutexLocker lock(&mutex);
    items.clear();
}

void VcVideoInfoLoadThread::run()
{
    qCDebug(lcDashcam, "VcVideoInfoLoadThread %p began", static_cast<void *>(this));
    while (!stopRequested) {
        Job job;
        {
            // Finding the queue empty and clearing active share one lock; otherwise a row added in
            // between would be told that a run is coming and never be probed. The lock ends before
            // the probing, so adding rows does not wait for it.
            QMutexLocker lock(&mutex);
            if (items.isEmpty()) {
                active = false;
                break;
            }
            job = items.takeFirst();
        }
        process(job.info);
        // The row is looked up again in the GUI thread; the call is dropped with this object.
        QMetaObject::invokeMethod(
            this,
            [this, row = job.row, info = job.info] {
                // The widget may have been deleted while the call was queued.
                if (row)
                    emit onVideoInfoLoaded(row.data(), info);
            },
            Qt::QueuedConnection);
    }
    if (!stopRequested)
        finishing();
    qCDebug(lcDashcam, "VcVideoInfoLoadThread %p ended", static_cast<void *>(this));
}

void VcVideoInfoLoadThread::process(VcVideoInfo &info)
{
    for (VcVideoFile &video : info.videos) {
        // A recording replaced by another under the same name (a card used again) has another
        // size: what was stored for it no longer holds.
        const QFileInfo file(video.path);
        if (file.exists() && file.size() != qint64(video.size)) {
            video.size = double(file.size());
            video.width = video.height = 0;
            video.fps = video.duration = 0;
            // Its picture is made again; only ever one of the cache's own.
            if (isInsideCache(video.thumb))
                QFile::remove(video.thumb);
        }
        // Complete from its playlist file, where an earlier look stored it: nothing to open.
        if (video.isComplete())
            continue;
        // Said in the row, and never handed to FFmpeg: a named pipe would hold the loader
        // (and every later row, and Exit) for ever.
        const MediaPathCheck check = checkMediaPath(video.path);
        if (!check.ok()) {
            video.state = VcVideoFile::State::Unreadable;
            video.problemKey = QString::fromLatin1(mediaPathProblemKey(check.problem));
            video.problem = check.reason;
            continue;
        }
        if (video.thumb.isEmpty())
            video.thumb = thumbnailPath(video);
        VcVideoDetails details;
        details.thumb = video.thumb;
        const int result = probe(video.path.toUtf8(), details);
        if (result >= 0) {
            video.width = details.width;
            video.height = details.height;
            video.fps = details.fps;
            video.duration = details.duration;
        }
        if (stopRequested) {
            video.state = VcVideoFile::State::Unknown;
        } else if (result < 0) {
            video.state = VcVideoFile::State::Unreadable;
            video.problemKey = QStringLiteral("error_cannot_open");
            video.problem = QStringLiteral("cannot be opened");
        } else if (!details.pictureFound) {
            video.state = VcVideoFile::State::NoPicture;
            video.problemKey = QStringLiteral("error_no_picture");
            video.problem = QStringLiteral("no picture decodes");
        } else {
            video.state = VcVideoFile::State::Playable;
            video.problemKey.clear();
            video.problem.clear();
        }
        if (!video.problem.isEmpty())
            qCDebug(lcDashcam, "playlist: %s: %s", qPrintable(video.path),
                    qPrintable(video.problem));
    }
}

int VcVideoInfoLoadThread::probe(const QByteArray &path, VcVideoDetails &details)
{
    return probeVideo(path.constData(), details, &stopRequested);
}

#include "moc_VcVideoInfoLoadThread.cpp"
