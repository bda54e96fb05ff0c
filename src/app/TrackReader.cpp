#include "app/TrackReader.h"

#include "gps/CameraTrack.h"

#include <QPointer>
#include <QThread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TrackReader::TrackReader(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Track>();
}

TrackReader::~TrackReader()
{
    cancel();
    for (QThread *thread : threads)
        thread->wait();
    qDeleteAll(threads);
}

quint64 TrackReader::start(const QString &path)
{
    cancel();
    const quint64 generation = ++current;
    job = std::make_shared<Job>();
    reading = true;
    std::shared_ptr<Job> mine = job;
    QThread *thread = QThread::create([this, mine, generation, path] {
        Track track;
        readTrack(path, track, &mine->stop);
#ifdef __GLIBC__
        // The read's buffers (the file's text, the samples' growth) were freed in this
        // thread's own heap, which the window's thread never reuses: given back here, they do
        // not stay on top of what the window holds.
        malloc_trim(0);
#endif
        if (mine->stop.load())
            return;
        // Queued to the reader's own thread; the destructor joins this thread before the
        // reader goes, so `this` outlives the call.
        QMetaObject::invokeMethod(
            this, [this, generation, path, track] { deliver(generation, path, track); },
            Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("track reader"));
    threads << thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        threads.removeOne(thread);
        thread->deleteLater();
    });
    thread->start(QThread::LowPriority);
    return generation;
}

void TrackReader::cancel()
{
    if (job)
        job->stop.store(true);
    job.reset();
    reading = false;
}

void TrackReader::deliver(quint64 generation, const QString &path, const Track &track)
{
    // A result queued just before a newer start() or a cancel() belongs to nobody.
    if (generation != current || !reading)
        return;
    reading = false;
    job.reset();
    emit trackRead(path, track);
}

#include "moc_TrackReader.cpp"
