#pragma once
// The file a card's clip store is kept in, read as outside data: anyone may have written or
// cut it. Compact binary (QDataStream, little-endian): the tracks are thousands of doubles a
// clip, some of them NaN, which JSON can neither hold nor parse quickly.
//
//   "DCCLIPS" 0x00, format (u32), stamp (u32 length + bytes), card (u32 length + UTF-8),
//   count (u32), then per clip: length (u32), the clip's bytes, their CRC-32 (u32).
//
// A clip's bytes: path (u16 + UTF-8), size and modification time (i64 ms), flags (u8),
// duration, creation, track figures, track form (u8 + bytes), sample count (u32) and the
// samples (a flag byte, six doubles, the clock; three doubles more with accelerometer).
// Every length and count is checked against what is left before anything is allocated.

#include "trips/CardScan.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// One clip as the store keeps it: its file as it was when read, and what the read gave.
struct StoredClip
{
    QString path; // canonical
    qint64 size = -1;
    qint64 modifiedMs = 0; // since the epoch
    ClipFacts facts;
};

namespace clipstore {

constexpr quint32 kFormat = 1;
// Files above this are not read at all; writing stops before it.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
// A clip whose bytes would be larger (a track of about half a million samples) is not kept.
constexpr qint64 kMaxClipBytes = 32 * 1024 * 1024;
// As many clips as a folder walk lists.
constexpr int kMaxClips = 100000;

struct ReadResult
{
    enum State
    {
        Loaded,   // the header matched; clips holds the good entries
        Rejected, // not a store of this card by this program: nothing taken
    };
    State state = Rejected;
    QVector<StoredClip> clips;
    int ignored = 0; // entries dropped as damaged (bad checksum or contents)
    QString reason;  // why it was rejected, or what was wrong with the entries
};

// Whether the device starts as every store does (its first bytes read); for telling the
// program's own files from others of the same name pattern.
bool startsLikeStore(QIODevice &in);

// Reads a store written for `card` with `stamp` (the program that wrote it). Reads at most
// kMaxFileBytes; entries whose checksum or contents are wrong are skipped, and reading ends
// where the framing itself breaks, keeping the entries before.
ReadResult read(QIODevice &in, const QString &card, const QByteArray &stamp);

// Writes the header and as many of `clips` as fit in kMaxFileBytes (each one no larger than
// kMaxClipBytes), in order. Returns how many went in, or -1 when the device failed.
int write(QIODevice &out, const QString &card, const QByteArray &stamp,
          const QVector<StoredClip> &clips);

// The bytes of one clip, and back: false for anything a write would not have produced.
QByteArray encodeClip(const StoredClip &clip);
bool decodeClip(const QByteArray &bytes, StoredClip &clip);

quint32 crc32(const QByteArray &bytes);

} // namespace clipstore
