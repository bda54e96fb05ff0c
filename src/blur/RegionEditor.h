#pragma once

#include "blur/BlurRegion.h"
#include "blur/NeighbourRecording.h"
#include "blur/RegionFinder.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

// The regions of the recording being looked at, as the user marks them: each box drawn is
// followed through the recording (forward and backward) on a worker thread; a correction at a
// picture replaces the box there and follows on from it; finding proposes regions the same
// way. Every change is kept in the region store at once. Widget-free; GUI thread, but for the
// worker, whose results come back as queued calls.
class RegionEditor : public QObject
{
    Q_OBJECT
public:
    // How far a box drawn is followed each way, in seconds, while no range is set.
    static constexpr double kFollowSpan = 60;

    explicit RegionEditor(QObject *parent = nullptr);
    ~RegionEditor() override;

    // The recording's regions from the store (none for an empty path); a job under way stops.
    void setRecording(const QString &path);
    QString recording() const { return m_path; }
    const std::vector<BlurRegion> &regions() const { return m_regions; }

    // A new region with `box` (source pixels) at `t`, then followed.
    void addRegion(double t, const QRectF &box, BlurRegion::Shape shape);
    // The box of region `index` at `t` is `box`: the keys after `t` go, and it is followed on
    // from there.
    void correct(int index, double t, const QRectF &box);
    void setEnabled(int index, bool on);
    void remove(int index);
    // Keeps region `index` only within [from, to].
    void cut(int index, double from, double to);
    // Follows region `index` on from its last box (`forward`) or back from its first: to the
    // range's end (or start) when it lies beyond, else kFollowSpan further. What a cut took
    // away comes back this way.
    void extend(int index, bool forward);

    // The span, in seconds of the recording, over which boxes are followed and things found:
    // the export's range. None set (a negative `to`): a box is followed kFollowSpan each way
    // and finding looks at the whole recording. A negative `from`: the range starts in the
    // clip before (see setNeighbours); rangeFrom() is then this recording's start.
    void setRange(double from, double to);
    double rangeFrom() const { return std::max(0.0, m_rangeFrom); }
    double rangeTo() const { return m_rangeTo; }
    bool hasRange() const { return m_rangeTo >= 0; }
    // The clips before and after this recording in its trip. A box still followed at the
    // recording's last (or first) picture while the span followed goes on past it is followed
    // on in the next (or previous) clip from its first (or last) picture, within the span, and
    // kept in that recording's store. None set: a region ends with its recording.
    void setNeighbours(NeighbourLookup lookup) { m_neighbours = std::move(lookup); }
    // Proposes regions found over [from, to] of the recording (a negative `to`: its end).
    void find(RegionFinder::Kind kind, double from, double to);
    // Stops the job under way; what it found so far stays.
    void stop();
    // A job under way or waiting.
    bool busy() const { return (m_worker.joinable() && !m_done) || !m_pending.empty(); }

    // The regions as a file beside the video, and back; false with `error` set on failure.
    bool exportTo(const QString &path, QString *error) const;
    bool importFrom(const QString &path, QString *error);

signals:
    void regionsChanged();
    // Of the job under way, 0 to 1; 1 when it ended.
    void progress(double share);

private:
    struct Job;
    void start(std::unique_ptr<Job> job);
    void run(std::unique_ptr<Job> job);
    // The jobs following region `index`, under way or waiting, end (a correction replaces them).
    void stopJobsOn(int index);
    void join();
    void save();
    void apply(int serial, int index, std::vector<RegionKey> keys, double share);
    void applyFound(int serial, std::vector<BlurRegion> found);
    void finished(int id);
    // The clips of the trip a span followed to `to` reaches into (after this recording or
    // before it), each placed in this recording's seconds, nearest first.
    std::vector<NeighbourRecording> reachedClips(double to, bool forward) const;

    QString m_path;
    std::vector<BlurRegion> m_regions;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{true};
    int m_serial = 0;   // results posted before a stop have an older one and are dropped
    int m_jobId = 0;    // of the job run last
    int m_running = -1; // the region the job under way follows; -1: none or a find
    std::deque<std::unique_ptr<Job>> m_pending; // GUI thread: to run after it, in order
    double m_rangeFrom = 0, m_rangeTo = -1;
    NeighbourLookup m_neighbours;
    bool m_unsaved = false; // a job's results applied since the last save
};
