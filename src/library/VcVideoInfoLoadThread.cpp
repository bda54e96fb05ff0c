#include "library/VcVideoInfoLoadThread.h"

#include "config/DebugLog.h"
#include "library/LibraryFiles.h"
#include "library/VcVideoItemWidget.h"
#include "video/StillImageWriter.h"
#include "video/VcVideoDetails.h"

#include <QDebug>
#include <QMutexLocker>

VcVideoInfoLoadThread::VcVideoInfoLoadThread(QObject *parent) : VcThread(parent) {}

VcVideoInfoLoadThread::~VcVideoInfoLoadThread() = default;

bool VcVideoInfoLoadThread::addItemWidget(VcVideoItemWidget *widget)
{
    QMutexLocker lock(&mutex);
    qCDebug(lcDashcam, "VcVideoInfoLoadThread %p addItemWidget began", static_cast<void *>(this));
    items.append(Job{widget, widget->videoInfo()});
    qCDebug(lcDashcam, "VcVideoInfoLoadThread %p addItemWidget ended", static_cast<void *>(this));
    if (active)
        return true;
    active = true;
    return false;
}

void VcVideoInfoLoadThread::restart()
{
    wait();
    start();
}

void VcVideoInfoLoadThread::removeItemWidget(VcVideoItemWidget *widget)
{
    QMutexLocker lock(&mutex);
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
        if (video.isComplete())
            continue;
        if (video.thumb.isEmpty())
            video.thumb = thumbnailPath(video.name);
        VcVideoDetails details;
        details.thumb = video.thumb;
        if (probe(video.path.toUtf8(), details) >= 0) {
            video.width = details.width;
            video.height = details.height;
            video.fps = details.fps;
            video.duration = details.duration;
        }
    }
}

int VcVideoInfoLoadThread::probe(const QByteArray &path, VcVideoDetails &details)
{
    return probeVideo(path.constData(), details, &stopRequested);
}
