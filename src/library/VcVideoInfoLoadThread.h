#pragma once

#include "library/VcVideoInfo.h"
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>

class VcVideoItemWidget;
struct VcVideoDetails;

// The playlist's background loader: takes rows in the order queued, probes every video of a
// copy of the row's record that is not complete (details and thumbnail), and hands the copy
// back to the GUI thread. It never touches a row widget; rows are only named, and the list
// stores a result only into a row that is still listed.
class VcVideoInfoLoadThread : public QThread
{
    Q_OBJECT
public:
    explicit VcVideoInfoLoadThread(QObject *parent);
    ~VcVideoInfoLoadThread() override;

    // GUI thread: asks the run to end after the current packet; waitStopped() joins it.
    void requestStop() { stopRequested = true; }
    void waitStopped() { wait(); }

    // GUI thread. Queues the row with a copy of its record. Returns true when a run already
    // under way has promised to take it; false when the caller must (re)start the thread,
    // which it does with restart(). The test and the loop's decision to end share the
    // mutex, so a row queued just as the loop finds its list empty is never left behind.
    bool addItemWidget(VcVideoItemWidget *widget);
    // GUI thread. Starts a new run after the previous one has returned (a run that has
    // decided to end is allowed to finish first, which takes no time).
    void restart();
    // GUI thread. Withdraws queued work for rows that leave the list; a row being probed
    // now still finishes, but its result is dropped.
    void removeItemWidget(VcVideoItemWidget *widget);
    void removeAllItemWidgets();

signals:
    // Delivered in the GUI thread, once per row taken, with the filled-in copy of its record.
    // The row may have been removed from its list meanwhile; the receiver checks.
    void onVideoInfoLoaded(VcVideoItemWidget *row, const VcVideoInfo &info);

protected:
    void run() override;
    // Raised by requestStop() for good; read by the run and the probe.
    std::atomic<bool> stopRequested{false};
    // Reads the details of one recording and writes its thumbnail when missing; the stop
    // flag ends it after the current packet. Replaceable so tests can watch or hold a probe.
    virtual int probe(const QByteArray &path, VcVideoDetails &details);
    // Called by the loop just after it has found its list empty and decided to end.
    virtual void finishing() {}

private:
    struct Job
    {
        QPointer<VcVideoItemWidget> row; // compared and dereferenced in the GUI thread only
        VcVideoInfo info;                // the loader's own copy
    };

    void process(VcVideoInfo &info);

    QList<Job> items; // guarded by mutex
    QMutex mutex;
    bool active = false; // guarded by mutex: a run is under way and will look at items again
};
