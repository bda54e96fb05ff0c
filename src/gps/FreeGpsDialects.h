#pragma once
// The "freeGPS" block dialects beyond Novatek's own records, one decoder per camera family,
// each in its own file. The blocks are one carrier: the freeGPS reader finds them once (index,
// else the media-data scan) and offers each block to these decoders before its own layouts,
// so every decoder here recognises its block by a marker or layout that Novatek's records
// never have. Offsets are counted from the "f" of "freeGPS " (the block's size dword is at -4).

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"

#include <QByteArray>
#include <QVector>

struct FreeGpsDialect
{
    const char *form; // the track's form when its blocks are this dialect
    // False when `block` (its first kFreeGpsBlockRead bytes or fewer) is not this dialect;
    // else true, with the block's samples appended (none, or no-fix slots, for a block that
    // holds no fix).
    bool (*decode)(const QByteArray &block, QVector<TrackSample> &samples);
};

// What a freeGPS reader reads of each block; every dialect's fields lie within it.
constexpr int kFreeGpsBlockRead = 1024;

// Nextbase 512G: 32-byte big-endian "$S" records from 44, fractional seconds.
bool decodeNextbase512gBlock(const QByteArray &block, QVector<TrackSample> &samples);

// Every dialect above in the order they are offered a block.
const QVector<FreeGpsDialect> &freeGpsDialects();

// The form of the carrier's first blocks that a dialect decodes (a cold start's blocks may be of
// none): that dialect's form, else "novatek-freegps"; nullptr when the file has no blocks.
// Reads the first index entries' blocks, or searches as the reader does.
const char *freeGpsFormOf(ByteSource &source);

// The freeGPS carrier read with one dialect only (for tests and the fuzz target); false when
// no block is that dialect.
bool readFreeGpsDialect(ByteSource &source, Track &track, const FreeGpsDialect &dialect);
