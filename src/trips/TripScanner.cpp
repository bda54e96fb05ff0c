#include "trips/TripScanner.h"

#include "trips/CardEvent.h"
#include "trips/CardScan.h"
#include "trips/TripGrouping.h"

#include <QFileInfo>
#include <QMetaType>

#include <algorithm>
#include <chrono>

namespace {

// Closed trips are sent at most this often, so a card of many short trips does not flood the
// GUI thread with row updates.
constexpr auto kSendInterval = std::chrono::milliseconds(100);
// A long first scan of a card is saved on the way, so that quitting in the middle keeps it.
constexpr auto kSaveInterval = std::chrono::seconds(60);

struct Registered
{
    Registered() { qRegisterMetaType<QVector<Trip>>("QVector<Trip>"); }
};

} // namespace

TripScanner::TripScanner(QObject *parent, const QString &storeFolder)
    : QObject(parent), _storeFolder(storeFolder)
{
    static Registered registered;
}

TripScanner::~TripScanner()
{
    cancel();
}

void TripScanner::cancel()
{
    if (_stop)
        _stop->store(true);
    join();
}

void TripScanner::join()
{
    if (_thread.joinable())
        _thread.join();
}

void TripScanner::scan(const QString &folder, bool readTracks)
{
    cancel();
    _folder = QFileInfo(folder).absoluteFilePath();
    _stop = std::make_shared<std::atomic<bool>>(false);
    _running = true;
    _thread = std::thread(&TripScanner::run, this, _folder, readTracks, _stop);
}

void TripScanner::run(const QString &folder, bool readTracks,
                      std::shared_ptr<std::atomic<bool>> stop)
{
    QStringList leftOut;
    const QStringList paths = findClips(folder, stop.get(), kMaxCardClips, &leftOut);
    if (!leftOut.isEmpty())
        emit clipsLeftOut(folder, leftOut);
    // Names that carry a time first, in that order; the others' starts are known only once
    // they are read, and they come last.
    struct Pending
    {
        QString path;
        ClipName name;
    };
    QVector<Pending> pending;
    pending.reserve(paths.size());
    for (const QString &p : paths)
        pending.append({p, parseClipPath(p)});
    std::stable_sort(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) {
        if (a.name.hasStart() != b.name.hasStart())
            return a.name.hasStart();
        return a.name.start < b.name.start;
    });

    if (stop->load()) {
        _running = false;
        return;
    }
    // The store is read here, off the GUI thread, and only when the card is another one.
    if (!_store || _store->card() != ClipCache(folder, QString()).card()) {
        _store = std::make_unique<ClipCache>(folder, _storeFolder);
        _store->load();
    }
    _store->beginScan();

    ClipReadOptions options;
    options.readTracks = readTracks;
    QVector<Clip> clips;
    QVector<Clip> readable; // the ones grouped
    clips.reserve(pending.size());
    int sentTrips = 0;
    // The first closed trip goes out at once: it is the one the user is waiting to play.
    auto lastSend = std::chrono::steady_clock::now() - kSendInterval;
    int reads = 0;
    auto lastSave = std::chrono::steady_clock::now();
    for (int i = 0; i < pending.size() && !stop->load(); ++i) {
        bool read = false;
        clips.append(_store->clip(pending.at(i).path, options, stop.get(), &read));
        // A file that does not open is counted but no part of a drive: it would not play.
        if (clips.last().readable)
            readable.append(clips.last());
        if (read) {
            ++reads;
            if (stop->load())
                break;
            if (std::chrono::steady_clock::now() - lastSave > kSaveInterval) {
                _store->save(false);
                lastSave = std::chrono::steady_clock::now();
            }
        }
        // Only dated names keep the order that makes earlier trips final.
        const bool orderHolds = i + 1 < pending.size() && pending.at(i + 1).name.hasStart();
        const auto now = std::chrono::steady_clock::now();
        if (!orderHolds || now - lastSend < kSendInterval)
            continue;
        const WallMs nextStart = pending.at(i + 1).name.start;
        QVector<Trip> trips = groupClips(readable);
        addCardEvents(trips);
        // A trip is closed when the next clip starts beyond its end and the trip gap.
        int closed = 0;
        while (closed < trips.size()) {
            const Trip &t = trips.at(closed);
            const WallMs end = t.start + qint64(t.duration * 1000);
            if (t.start == kNoStart || nextStart - end < kTripGapMs)
                break;
            ++closed;
        }
        if (closed > sentTrips) {
            emit tripsClosed(folder, trips.mid(sentTrips, closed - sentTrips));
            sentTrips = closed;
            lastSend = now;
        }
    }
    _reads = reads;
    // Written before the grouping goes out: the GUI thread's next scan() joins this thread,
    // and must not wait for the write. A scan cut short keeps the clips it did not reach, and
    // so does a card that lists nothing (not mounted, say).
    _store->save(!stop->load() && !paths.isEmpty());
    if (!stop->load()) {
        QVector<Trip> trips = groupClips(readable);
        addCardEvents(trips);
        emit finished(folder, trips, clips.size());
    }
    _running = false;
}

#include "moc_TripScanner.cpp"
