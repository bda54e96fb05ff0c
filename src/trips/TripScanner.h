#pragma once

#include "trips/ClipCache.h"
#include "trips/Trip.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>
#include <thread>

// Scans a card's folder on a thread of its own and hands the trips to the GUI thread as they
// are closed: clips are read in the order their names date them, so every trip but the last
// is final as soon as a later clip starts more than the trip gap after it. The first trip can
// play while the rest of the card is read. Clips read before (same path, size and time), in
// this run or an earlier one, come from the card's ClipCache and are not read again.
//
// GUI thread: scan(), cancel(), the destructor and every signal's receiver. Scan thread: the
// reads, the grouping and the emits (queued to the receivers).
class TripScanner : public QObject
{
    Q_OBJECT
public:
    // `storeFolder` holds the cards' clip stores; an empty one keeps them in memory only.
    explicit TripScanner(QObject *parent = nullptr,
                         const QString &storeFolder = ClipCache::defaultFolder());
    // Stops and joins a running scan.
    ~TripScanner() override;

    // Starts scanning `folder`, ending a scan still running. With `readTracks` false clips are
    // grouped without their GPS (no distances, no first-fix starts).
    void scan(const QString &folder, bool readTracks = true);
    void cancel();
    bool isScanning() const { return _running.load(); }
    QString folder() const { return _folder; }
    // Clips the last finished scan read from their files (the others it knew already).
    int lastReads() const { return _reads.load(); }

signals:
    // Trips that no later clip can change, in start order, after the ones sent before.
    void tripsClosed(const QString &folder, const QVector<Trip> &trips);
    // The whole grouping once every clip was read; `clips` is how many were found.
    void finished(const QString &folder, const QVector<Trip> &trips, int clips);
    // Recordings the scan cannot name to the readers (see findClips()), before any trip.
    void clipsLeftOut(const QString &folder, const QStringList &paths);

private:
    void run(const QString &folder, bool readTracks, std::shared_ptr<std::atomic<bool>> stop);
    void join();

    QString _folder;                          // GUI thread
    std::thread _thread;                      // started and joined by the GUI thread
    std::shared_ptr<std::atomic<bool>> _stop; // raised by the GUI thread, read by the scan
    std::atomic<bool> _running{false};        // written by the scan thread
    std::atomic<int> _reads{0};               // written by the scan thread before finished
    const QString _storeFolder;
    // The last card's store. Used by the scan thread only; kept between scans (scans never
    // overlap), so a card scanned again is not loaded again.
    std::unique_ptr<ClipCache> _store;
};
