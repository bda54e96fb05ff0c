#pragma once
// The tracks of an MP4/MOV file as their sample tables describe them (moov/trak: hdlr, stsd,
// mdhd, stts, stsc, stsz, stco/co64), for readers of GPS carried in a track's samples. Only the
// index atoms are read; a sample's bytes are read when asked for.

#include "gps/ByteSource.h"

#include <QByteArray>
#include <QVector>

struct Mp4Track
{
    quint32 trackId = 0;
    quint32 handler = 0;     // hdlr handler type: 'vide', 'soun', 'text', 'sbtl', 'meta', ...
    quint32 sampleEntry = 0; // first stsd entry's format: 'gpmd', 'ssmd', 'tx3g', 'mp4s', ...
    quint32 timescale = 0;   // mdhd
    double duration = 0;     // seconds, from mdhd
    QVector<qint64> offsets; // file offset of each sample
    QVector<quint32> sizes;  // size of each sample
    QVector<double> times;   // decode time of each sample, seconds from the track's start
    // ctts: each sample's picture time less its decode time, seconds; empty when the track has
    // no table (pictures are shown in decode order).
    QVector<double> compositionOffsets;
    // The first stsd entry as a box (header included), for readers of its child boxes
    // (avcC, hvcC); zero size when there is none.
    qint64 sampleEntryOffset = 0;
    qint64 sampleEntrySize = 0;

    int sampleCount() const { return offsets.size(); }
};

// Every track of the file's first moov; empty when there is none. Tables are bounded by what
// the file holds and by `maxSamples` per track; offsets past the end of the file are dropped
// with their samples.
QVector<Mp4Track> mp4Tracks(ByteSource &source, int maxSamples = 1 << 20);

// The same tracks with the sample tables of picture ('vide') and sound ('soun') tracks left out
// (they are listed with their handler and entry, and no samples): what the GPS forms carried in
// a track need, at a small part of the index's bytes.
QVector<Mp4Track> mp4DataTracks(ByteSource &source, int maxSamples = 1 << 20);

// Sample `index` of `track`, at most `limit` bytes; empty when out of range.
QByteArray mp4Sample(ByteSource &source, const Mp4Track &track, int index, qint64 limit = 1 << 20);

// mvhd's creation time as milliseconds since 1970 (the file's own clock), or kNoClock.
qint64 mp4CreationTimeMs(ByteSource &source);
