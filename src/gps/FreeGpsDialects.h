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

// What a freeGPS reader reads of each block; every dialect's fields lie within it (the ATC
// ring of 30 records is the longest, 1 604 bytes).
constexpr int kFreeGpsBlockRead = 2048;

// Nextbase 512G: 32-byte big-endian "$S" records from 44, fractional seconds.
bool decodeNextbase512gBlock(const QByteArray &block, QVector<TrackSample> &samples);
// The "$S" records alone, from `first` while they hold (DOD writes them into MPEG-TS PES too):
// how many were appended.
int decodeSRecords(const QByteArray &bytes, int first, QVector<TrackSample> &samples);
// Vantrue S1: "horsontech" at 44, longitude before latitude, knots.
bool decodeHorsontechBlock(const QByteArray &block, QVector<TrackSample> &samples);
// Akaso plaintext: letters in u32 words at 56, 64 and 72, km/h, absolute year.
bool decodeAkasoBlock(const QByteArray &block, QVector<TrackSample> &samples);
// Akaso V1 / Redtiger F7N: an enciphered position, recognised and refused (clock-only slots).
bool decodeAkasoEncryptedBlock(const QByteArray &block, QVector<TrackSample> &samples);
// Transcend DrivePro 230: Novatek's layout A plus f64 DDmm position and altitude.
bool decodeTranscendBlock(const QByteArray &block, QVector<TrackSample> &samples);
// Transcend Drive Body Camera 70: layout A in decimal degrees and km/h, told by its values.
bool decodeTranscendBodyCamBlock(const QByteArray &block, QVector<TrackSample> &samples);
// E-ACE: layout-B clock, the position as plain or Base64 + RC4 DDmm text at 40 and 60.
bool decodeEaceBlock(const QByteArray &block, QVector<TrackSample> &samples);
// E-ACE whose text deciphers under no key of the ring: recognised and refused (clock-only slots).
bool decodeEaceEncryptedBlock(const QByteArray &block, QVector<TrackSample> &samples);
// Unattributed ATC: a ring of XOR-enciphered 52-byte records from 44, the newest taken.
bool decodeAtcBlock(const QByteArray &block, QVector<TrackSample> &samples);
// Unattributed: f64 DDmm layout, and "IQS" int32 × 1e7 degrees.
bool decodeFreeGpsDoublesBlock(const QByteArray &block, QVector<TrackSample> &samples);
bool decodeIqsBlock(const QByteArray &block, QVector<TrackSample> &samples);
// INNOVV: clockless 32-byte records from 12 (MP4); the records alone from `first` (also TS).
bool decodeInnovvBlock(const QByteArray &block, QVector<TrackSample> &samples);
bool decodeInnovvRecords(const QByteArray &bytes, int first, QVector<TrackSample> &samples);

// Every dialect above in the order they are offered a block.
const QVector<FreeGpsDialect> &freeGpsDialects();

// The form of the carrier's first blocks that a dialect decodes (a cold start's blocks may be of
// none): that dialect's form, else "novatek-freegps"; nullptr when the file has no blocks.
// Reads the first index entries' blocks, or searches as the reader does.
const char *freeGpsFormOf(ByteSource &source);

// The freeGPS carrier read with one dialect only (for tests and the fuzz target); false when
// no block is that dialect.
bool readFreeGpsDialect(ByteSource &source, Track &track, const FreeGpsDialect &dialect);
