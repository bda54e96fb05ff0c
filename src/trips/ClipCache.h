#pragma once

#include "trips/CardScan.h"

#include <QHash>
#include <QString>

#include <atomic>

// What the reads of one card's clips gave, kept in the per-user cache ("clips" beside the
// thumbnails) so that the next scan of the card, in this run or a later one, reads only the
// clips that are new or changed. A clip is known by its canonical path, size and modification
// time; anything else about it (the name, the start) is worked out again from what was read.
// One file per card (named by a hash of the card's canonical path), at most kMaxStores files
// and kMaxStoreBytes in all: the least recently scanned cards go first.
//
// Not thread-safe: one thread uses an instance (the scan thread, or --scan's main thread).
class ClipCache
{
public:
    static constexpr int kMaxStores = 64;
    static constexpr qint64 kMaxStoreBytes = 512 * 1024 * 1024;

    enum class LoadState
    {
        NoStore,  // no cache folder: the clips are kept in memory only
        Missing,  // no store for this card yet
        Loaded,   // entries taken (some may have been ignored as damaged)
        Rejected, // the file was not a store of this card by this program: nothing taken
    };
    struct LoadReport
    {
        LoadState state = LoadState::Missing;
        int entries = 0; // clips taken
        int ignored = 0; // damaged entries left out
        QString reason;  // what was wrong with the file, if anything
    };

    // The store of the card at `cardFolder`, in `storeFolder` (an empty one: memory only).
    explicit ClipCache(const QString &cardFolder, const QString &storeFolder = defaultFolder());

    QString card() const { return _card; } // canonical, else absolute
    QString file() const { return _file; } // empty without a store folder

    // Reads the card's store, replacing what this instance knew. A file that is no store of
    // this card is left to be replaced by the next save.
    LoadReport load();

    // Starts a scan: every clip known counts as unseen until clip() takes it.
    void beginScan();
    // The clip at `path`: as known when its file has the size and time recorded (and its track
    // was read when `options` want tracks), else read from the file and recorded when the read
    // is lasting (not cut short by `stop`). `read` tells which.
    Clip clip(const QString &path, const ClipReadOptions &options = ClipReadOptions(),
              const std::atomic<bool> *stop = nullptr, bool *read = nullptr);

    // Writes the store (OutputFile: the old one stays whole until the new one is complete)
    // when anything changed since load() or the last save. With `complete`, clips the scan
    // did not see are dropped first: their files are gone. Then removes the oldest stores
    // beyond the bounds. False when the store could not be written.
    bool save(bool complete);

    int size() const { return _entries.size(); }
    bool isDirty() const { return _dirty; }

    // "clips" in QStandardPaths::CacheLocation, else in the user's private temporary folder;
    // empty when neither can be had or "clips" is not a real folder (a link: not the program's).
    static QString defaultFolder();
    // The program and read revision a store must have been written with.
    static QByteArray stamp();
    // Removes the least recently used stores in `folder` (by file time) beyond `keep` files or
    // `maxBytes` in all; the newest is always kept. Only the program's own stores (a card's
    // hash name, the store's first bytes) in a real folder, never through a link. Returns how
    // many went.
    static int prune(const QString &folder, int keep = kMaxStores,
                     qint64 maxBytes = kMaxStoreBytes);

private:
    struct Entry
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        ClipFacts facts;
        bool seen = false; // taken by the current scan
    };

    QString _card;
    QString _file;
    QHash<QString, Entry> _entries; // by canonical path
    bool _dirty = false;
};
