#include "blur/RegionEditor.h"

#include "blur/FollowRegion.h"
#include "blur/LumaReader.h"
#include "blur/RegionFile.h"
#include "blur/RegionFollower.h"
#include "blur/RegionStore.h"
#include "config/OutputFile.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

struct RegionEditor::Job
{
    enum Kind
    {
        Follow,
        Find
    } kind = Follow;
    QString path;
    int serial = 0; // the results' epoch: a stop raises it and drops what was posted before
    int id = 0;     // which job it is, for its end
    // Follow: the region and where it starts.
    int index = -1;
    double t = 0;
    QRectF box;
    bool forward = true, backward = true;
    double until = 0, since = 0; // the span followed: forward to `until`, backward to `since`
    // The clips of the trip the span reaches into, and what a region followed on there is.
    std::vector<NeighbourRecording> after, before;
    BlurRegion like;
    // Find:
    RegionFinder::Kind find = RegionFinder::Kind::Faces;
    double from = 0, to = -1;
};

namespace {

// Follows `box` backward from `t` (negative: the recording's last picture) down to `since`:
// the pictures of each second before it are decoded in turn and followed from the latest to
// the earliest, so that at most a second of pictures is held. `withFirst`: the picture of the
// box itself gets a key too. True when the box was still followed on the recording's first
// picture, `earliest` then its box there.
bool followBackward(const QString &path, double t, const QRectF &box, double since, bool withFirst,
                    const std::atomic<bool> &stop,
                    const std::function<void(std::vector<RegionKey>)> &emitKeys, QRectF *earliest)
{
    LumaReader reader;
    QString error;
    if (!reader.open(path, &error))
        return false;
    if (t < 0)
        t = reader.duration();
    RegionFollower follower;
    bool started = false;
    QRectF last = box;
    double upTo = t;
    auto inSpan = [since](const RegionKey &key) { return key.t >= since - 1e-3; };
    for (double chunk = t - 1; upTo > 0 && upTo > since && !stop; chunk -= 1) {
        const double from = std::max(0.0, chunk);
        if (!reader.seek(from))
            return false;
        std::vector<std::pair<double, cv::Mat>> pictures;
        double at = 0;
        for (;;) {
            // A new matrix each time: the reader writes into the one it is given.
            cv::Mat luma;
            if (stop || !reader.next(&at, &luma) || at >= upTo + reader.interval() / 2)
                break;
            pictures.emplace_back(at, std::move(luma));
        }
        if (pictures.empty())
            return false;
        std::vector<RegionKey> keys;
        for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
            if (!started) {
                // The picture of the box itself starts the following.
                if (!follower.start(it->second, last))
                    return false;
                started = true;
                if (withFirst)
                    keys.push_back({it->first, last});
                continue;
            }
            const std::optional<QRectF> followed = follower.follow(it->second);
            if (!followed) {
                keys.erase(std::stable_partition(keys.begin(), keys.end(), inSpan), keys.end());
                emitKeys(keys);
                return false;
            }
            last = *followed;
            keys.push_back({it->first, *followed});
        }
        // The last second read may reach before the span.
        keys.erase(std::stable_partition(keys.begin(), keys.end(), inSpan), keys.end());
        emitKeys(keys);
        upTo = pictures.front().first - reader.interval() / 2;
        if (from <= 0) {
            if (stop || follower.lost() || !(since < pictures.front().first))
                return false;
            *earliest = last;
            return true;
        }
    }
    return false;
}

// Keeps `region`, followed on from a neighbouring clip, in `path`'s store, unless a region
// there hides it already (it was followed on before, or marked there too). Nothing there is
// replaced: a region the user made or corrected stays as it is.
void keepContinued(const QString &path, const BlurRegion &region)
{
    if (region.keys.empty())
        return;
    const RegionStore store;
    std::vector<BlurRegion> regions = store.load(path);
    if (alreadyHidden(region, regions))
        return;
    regions.push_back(region);
    QString error;
    if (!store.save(path, regions, &error))
        qWarning("regions: %s", qUtf8Printable(error));
}

} // namespace

RegionEditor::RegionEditor(QObject *parent) : QObject(parent) {}

RegionEditor::~RegionEditor()
{
    join();
    // What a job stopped here had followed so far is kept.
    if (m_unsaved)
        save();
}

void RegionEditor::join()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    m_stop = false;
}

void RegionEditor::stop()
{
    m_pending.clear();
    join();
    // What the job had followed so far stays, kept as every other change.
    if (m_unsaved)
        save();
    ++m_serial;
    emit progress(1);
}

void RegionEditor::setRecording(const QString &path)
{
    stop();
    m_path = path;
    m_regions = path.isEmpty() ? std::vector<BlurRegion>() : RegionStore().load(path);
    emit regionsChanged();
}

void RegionEditor::save()
{
    if (m_path.isEmpty())
        return;
    QString error;
    if (!RegionStore().save(m_path, m_regions, &error))
        qWarning("regions: %s", qUtf8Printable(error));
    m_unsaved = false;
}

void RegionEditor::start(std::unique_ptr<Job> job)
{
    if (job->kind == Job::Follow && job->index >= 0 && job->index < int(m_regions.size())) {
        const BlurRegion &region = m_regions[size_t(job->index)];
        job->like.name = region.name;
        job->like.enabled = region.enabled;
        job->like.shape = region.shape;
        if (job->forward)
            job->after = reachedClips(job->until, true);
        if (job->backward)
            job->before = reachedClips(job->since, false);
    }
    // One job at a time, in the order asked: a second box marked while the first is followed
    // waits for it rather than cutting it short.
    if (busy()) {
        m_pending.push_back(std::move(job));
        return;
    }
    run(std::move(job));
}

void RegionEditor::stopJobsOn(int index)
{
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [index](const std::unique_ptr<Job> &job) {
                                       return job->kind == Job::Follow && job->index == index;
                                   }),
                    m_pending.end());
    if (m_running == index) {
        if (m_worker.joinable())
            join();
        // What it posted and has not been applied yet is dropped, also when it had just ended.
        ++m_serial;
    }
}

void RegionEditor::run(std::unique_ptr<Job> job)
{
    join();
    job->serial = m_serial;
    job->id = ++m_jobId;
    m_running = job->kind == Job::Follow ? job->index : -1;
    job->path = m_path;
    m_done = false;
    emit progress(0);
    m_worker = std::thread([this, job = std::move(job)] {
        const int serial = job->serial, id = job->id;
        if (job->kind == Job::Follow) {
            auto post = [&](std::vector<RegionKey> keys, double share) {
                QMetaObject::invokeMethod(
                    this, [this, serial, index = job->index, keys = std::move(keys),
                           share]() mutable { apply(serial, index, std::move(keys), share); });
            };
            // Each way followed is its share of the bar.
            const double after = job->forward ? std::max(1e-3, job->until - job->t) : 0;
            const double before = job->backward ? std::max(1e-3, job->t - job->since) : 0;
            const double forwardShare = after / (after + before);
            if (job->forward) {
                std::vector<RegionKey> batch;
                QString error;
                bool atEnd = false;
                QRectF lastBox = job->box;
                followRegion(
                    job->path, job->t, job->box, job->until,
                    [&](double t, const QRectF &box) {
                        if (m_stop)
                            return false;
                        batch.push_back({t, box});
                        lastBox = box;
                        // A second's worth at a time keeps the window's redraws few.
                        if (batch.size() >= 30) {
                            post(std::move(batch), forwardShare * (t - job->t) / after);
                            batch.clear();
                        }
                        return true;
                    },
                    &error, &atEnd);
                post(std::move(batch), forwardShare);
                // Still in view at the end: on into the next clips the span reaches.
                for (const NeighbourRecording &next : job->after) {
                    if (!atEnd || m_stop)
                        break;
                    BlurRegion region = job->like;
                    atEnd = false;
                    followRegion(
                        next.path, 0, lastBox, job->until - next.start,
                        [&](double t, const QRectF &box) {
                            region.keys.push_back({t, box});
                            lastBox = box;
                            return !m_stop;
                        },
                        &error, &atEnd);
                    keepContinued(next.path, region);
                }
            }
            if (job->backward && !m_stop) {
                QRectF firstBox;
                bool atStart = followBackward(
                    job->path, job->t, job->box, job->since, false, m_stop,
                    [&](std::vector<RegionKey> keys) {
                        const double share =
                            keys.empty() ? forwardShare
                                         : forwardShare + (1 - forwardShare) *
                                                              (job->t - keys.back().t) / before;
                        post(std::move(keys), share);
                    },
                    &firstBox);
                // Already in view at the start: back into the previous clips the span reaches.
                for (const NeighbourRecording &previous : job->before) {
                    if (!atStart || m_stop)
                        break;
                    BlurRegion region = job->like;
                    atStart = followBackward(
                        previous.path, -1, firstBox, job->since - previous.start, true, m_stop,
                        [&](std::vector<RegionKey> keys) {
                            region.keys.insert(region.keys.begin(), keys.rbegin(), keys.rend());
                        },
                        &firstBox);
                    keepContinued(previous.path, region);
                }
            }
        } else {
            RegionFinder finder(job->find);
            std::vector<BlurRegion> found;
            QString error;
            finder.find(
                job->path, job->from, job->to,
                [&](double share) {
                    QMetaObject::invokeMethod(this, [this, share] { emit progress(share); });
                    return !m_stop.load();
                },
                &found, &error);
            QMetaObject::invokeMethod(this, [this, serial, found = std::move(found)]() mutable {
                applyFound(serial, std::move(found));
            });
        }
        m_done = true;
        QMetaObject::invokeMethod(this, [this, id] { finished(id); });
    });
}

void RegionEditor::apply(int serial, int index, std::vector<RegionKey> keys, double share)
{
    if (serial != m_serial || index < 0 || index >= int(m_regions.size()))
        return;
    for (const RegionKey &key : keys)
        m_regions[size_t(index)].setKey(key.t, key.box);
    m_unsaved = m_unsaved || !keys.empty();
    emit progress(std::clamp(share, 0.0, 1.0));
    emit regionsChanged();
}

void RegionEditor::applyFound(int serial, std::vector<BlurRegion> found)
{
    if (serial != m_serial)
        return;
    bool added = false;
    for (BlurRegion &region : found) {
        if (alreadyHidden(region, m_regions))
            continue;
        // Numbered among the list's own ("face 1", "face 2"), not by the finder's count, which
        // also counted what was left out.
        const QString word = region.name.section(' ', 0, -2);
        if (!word.isEmpty()) {
            int same = 0;
            for (const BlurRegion &other : m_regions)
                same += other.name.startsWith(word + ' ');
            region.name = QStringLiteral("%1 %2").arg(word).arg(same + 1);
        }
        m_regions.push_back(std::move(region));
        added = true;
    }
    m_unsaved = m_unsaved || added;
    emit regionsChanged();
}

void RegionEditor::finished(int id)
{
    if (id != m_jobId)
        return;
    if (m_worker.joinable())
        m_worker.join();
    save();
    if (!m_pending.empty()) {
        std::unique_ptr<Job> next = std::move(m_pending.front());
        m_pending.pop_front();
        run(std::move(next));
        return;
    }
    emit progress(1);
}

std::vector<NeighbourRecording> RegionEditor::reachedClips(double to, bool forward) const
{
    std::vector<NeighbourRecording> clips;
    if (!m_neighbours || m_path.isEmpty())
        return clips;
    // A trip of many short clips is crossed one clip at a time; a lookup going round in a
    // circle ends here too.
    constexpr int kMostClips = 64;
    QString from = m_path;
    double start = 0; // of `from`, in this recording's seconds
    for (int n = 0; n < kMostClips; ++n) {
        const std::optional<NeighbourRecording> next = m_neighbours(from, forward);
        if (!next || next->path.isEmpty() || next->path == m_path)
            break;
        const double at = start + next->start;
        // Forward: the span must reach the next clip's start; backward: go on before the
        // start of the clip it is in.
        if (forward ? !(at > start && to > at) : !(at < start && to < start))
            break;
        clips.push_back({next->path, at});
        from = next->path;
        start = at;
    }
    return clips;
}

void RegionEditor::addRegion(double t, const QRectF &box, BlurRegion::Shape shape)
{
    if (m_path.isEmpty() || !(box.width() > 1) || !(box.height() > 1))
        return;
    BlurRegion region;
    region.name = QString::number(m_regions.size() + 1);
    region.shape = shape;
    region.setKey(t, box);
    m_regions.push_back(region);
    save();
    emit regionsChanged();
    auto job = std::make_unique<Job>();
    job->index = int(m_regions.size()) - 1;
    job->t = t;
    job->box = box;
    job->until = hasRange() && m_rangeTo > t ? m_rangeTo : t + kFollowSpan;
    job->since = hasRange() && m_rangeFrom < t ? m_rangeFrom : t - kFollowSpan;
    start(std::move(job));
}

void RegionEditor::correct(int index, double t, const QRectF &box)
{
    if (index < 0 || index >= int(m_regions.size()) || !(box.width() > 1) || !(box.height() > 1))
        return;
    stopJobsOn(index);
    BlurRegion &region = m_regions[size_t(index)];
    // What was followed after the correction followed the wrong thing: it goes, and the
    // following resumes from the corrected box.
    region.keys.erase(std::remove_if(region.keys.begin(), region.keys.end(),
                                     [t](const RegionKey &k) { return k.t > t; }),
                      region.keys.end());
    region.setKey(t, box);
    save();
    emit regionsChanged();
    auto job = std::make_unique<Job>();
    job->index = index;
    job->t = t;
    job->box = box;
    job->backward = false;
    job->until = hasRange() && m_rangeTo > t ? m_rangeTo : t + kFollowSpan;
    start(std::move(job));
}

void RegionEditor::extend(int index, bool forward)
{
    if (index < 0 || index >= int(m_regions.size()) || m_regions[size_t(index)].keys.empty())
        return;
    stopJobsOn(index);
    const BlurRegion &region = m_regions[size_t(index)];
    const RegionKey &from = forward ? region.keys.back() : region.keys.front();
    auto job = std::make_unique<Job>();
    job->index = index;
    job->t = from.t;
    job->box = from.box;
    job->forward = forward;
    job->backward = !forward;
    // A range that reaches past the region's end: followed to there; else a span further.
    constexpr double kPicture = 0.05;
    job->until = hasRange() && m_rangeTo > from.t + kPicture ? m_rangeTo : from.t + kFollowSpan;
    job->since = hasRange() && m_rangeFrom < from.t - kPicture ? m_rangeFrom : from.t - kFollowSpan;
    start(std::move(job));
}

void RegionEditor::setRange(double from, double to)
{
    // The start may lie before this recording, in the trip's clip before it.
    m_rangeFrom = std::isfinite(from) ? from : 0;
    m_rangeTo = to >= 0 && to > std::max(0.0, m_rangeFrom) ? to : -1;
}

void RegionEditor::setEnabled(int index, bool on)
{
    if (index < 0 || index >= int(m_regions.size()) || m_regions[size_t(index)].enabled == on)
        return;
    m_regions[size_t(index)].enabled = on;
    save();
    emit regionsChanged();
}

void RegionEditor::remove(int index)
{
    if (index < 0 || index >= int(m_regions.size()))
        return;
    // A job may be filling this region in, or a later one: it ends first.
    stop();
    m_regions.erase(m_regions.begin() + index);
    save();
    emit regionsChanged();
}

void RegionEditor::cut(int index, double from, double to)
{
    if (index < 0 || index >= int(m_regions.size()))
        return;
    stop();
    m_regions[size_t(index)].cut(from, to);
    if (m_regions[size_t(index)].keys.empty())
        m_regions.erase(m_regions.begin() + index);
    save();
    emit regionsChanged();
}

void RegionEditor::find(RegionFinder::Kind kind, double from, double to)
{
    if (m_path.isEmpty())
        return;
    auto job = std::make_unique<Job>();
    job->kind = Job::Find;
    job->find = kind;
    job->from = from;
    job->to = to;
    start(std::move(job));
}

bool RegionEditor::exportTo(const QString &path, QString *error) const
{
    OutputFile out(path);
    if (!out.open({m_path}, true, error))
        return false;
    const QByteArray json = regionsToJson(m_regions);
    if (out.device()->write(json) != json.size()) {
        *error = out.device()->errorString();
        return false;
    }
    return out.commit(error);
}

bool RegionEditor::importFrom(const QString &path, QString *error)
{
    std::vector<BlurRegion> read;
    if (!readRegionFile(path, &read, error))
        return false;
    stop();
    for (BlurRegion &region : read)
        m_regions.push_back(std::move(region));
    save();
    emit regionsChanged();
    return true;
}

#include "moc_RegionEditor.cpp"
