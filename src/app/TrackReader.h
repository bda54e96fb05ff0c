#pragma once

#include "gps/TrackSample.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Reads recordings' camera tracks on threads of their own, so that a picture starts at once
// and a slow or large file never holds the window up. Each start() raises the stop flag of
// the read before it and gives the new read the next generation; only the read of the
// current generation reports, stale ones end quietly. Lives in the GUI thread; the
// destructor stops and joins every read still under way.
class TrackReader : public QObject
{
    Q_OBJECT
public:
    explicit TrackReader(QObject *parent = nullptr);
    ~TrackReader() override;

    // Starts reading `path`; returns the read's generation.
    quint64 start(const QString &path);
    // Stops the read under way (if any); it will not report.
    void cancel();
    // True while a read of the current generation has not reported.
    bool isReading() const { return reading; }
    quint64 generation() const { return current; }

signals:
    // The current read's result, in the GUI thread; `track` is empty when none was found.
    void trackRead(const QString &path, const Track &track);

private:
    struct Job
    {
        std::atomic<bool> stop{false};
    };
    void deliver(quint64 generation, const QString &path, const Track &track);

    quint64 current = 0;
    bool reading = false;
    std::shared_ptr<Job> job; // the current read's stop flag
    QList<QThread *> threads; // reads not yet joined, stale ones included
};

Q_DECLARE_METATYPE(Track)
