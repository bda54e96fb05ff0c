#include "gps/Mp4Tracks.h"

#include "gps/Mp4Boxes.h"
#include "gps/TrackSample.h"

#include <QtEndian>

#include <cmath>
#include <limits>

namespace {

// A file with more tracks than this is not a camera recording; the rest are ignored.
constexpr int kMaxTracks = 64;
// All tracks together: a hostile file could otherwise make every one of many tracks claim the
// whole file again.
constexpr qint64 kTotalSampleFactor = 4;

quint32 be32(const QByteArray &b, qint64 at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

quint64 be64(const QByteArray &b, qint64 at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

quint16 be16(const QByteArray &b, qint64 at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// A table box: version/flags, then a u32 entry count and entries of `entrySize` bytes. The count
// is cut to what the payload holds and to `maxEntries`, and only that much is read.
struct Table
{
    QByteArray bytes; // the entries
    qint64 count = 0;
};

Table readTable(ByteSource &source, const Mp4Box &box, qint64 headerBytes, qint64 entrySize,
                qint64 maxEntries)
{
    Table t;
    const QByteArray head = source.read(box.payloadOffset(), headerBytes);
    if (head.size() < headerBytes)
        return t;
    const qint64 declared = be32(head, headerBytes - 4);
    const qint64 room = (box.payloadSize() - headerBytes) / entrySize;
    t.count = qMax<qint64>(0, qMin(qMin(declared, room), maxEntries));
    if (t.count > 0)
        t.bytes = source.read(box.payloadOffset() + headerBytes, t.count * entrySize);
    t.count = t.bytes.size() / entrySize;
    return t;
}

struct SampleTables
{
    bool haveStsz = false, haveChunks = false, haveStsc = false;
    // Sizes: either one constant size for `sizeCount` samples, or a table.
    quint32 constantSize = 0;
    qint64 sizeCount = 0;
    QVector<quint32> sizes;
    QVector<quint64> chunkOffsets;
    struct Run
    {
        quint32 firstChunk, samplesPerChunk;
    };
    QVector<Run> runs;
    struct Delta
    {
        quint32 count, delta;
    };
    QVector<Delta> deltas;
    QVector<Delta> compositions; // ctts: (count, offset)

    quint32 sizeOf(qint64 i) const { return constantSize ? constantSize : sizes.value(int(i)); }
};

void readStsz(ByteSource &source, const Mp4Box &box, qint64 maxSamples, SampleTables &t)
{
    const QByteArray head = source.read(box.payloadOffset(), 12);
    if (head.size() < 12)
        return;
    t.haveStsz = true;
    const quint32 constant = be32(head, 4);
    const qint64 declared = be32(head, 8);
    if (constant != 0) {
        t.constantSize = constant;
        // Samples of one size must fit in the file side by side.
        t.sizeCount = qMin(qMin(declared, maxSamples), source.size() / qint64(constant));
        return;
    }
    const Table table = readTable(source, box, 12, 4, maxSamples);
    t.sizes.resize(int(table.count));
    for (int i = 0; i < t.sizes.size(); ++i)
        t.sizes[i] = be32(table.bytes, qint64(i) * 4);
    t.sizeCount = t.sizes.size();
}

// The compact form: 4, 8 or 16 bits per size.
void readStz2(ByteSource &source, const Mp4Box &box, qint64 maxSamples, SampleTables &t)
{
    const QByteArray head = source.read(box.payloadOffset(), 12);
    if (head.size() < 12)
        return;
    const int bits = quint8(head[7]);
    if (bits != 4 && bits != 8 && bits != 16)
        return;
    t.haveStsz = true;
    const qint64 declared = be32(head, 8);
    const qint64 room = (box.payloadSize() - 12) * 8 / bits;
    const qint64 count = qMax<qint64>(0, qMin(qMin(declared, room), maxSamples));
    const QByteArray b = source.read(box.payloadOffset() + 12, (count * bits + 7) / 8);
    const qint64 have = qMin(count, qint64(b.size()) * 8 / bits);
    t.sizes.resize(int(have));
    for (qint64 i = 0; i < have; ++i) {
        if (bits == 16)
            t.sizes[int(i)] = be16(b, i * 2);
        else if (bits == 8)
            t.sizes[int(i)] = quint8(b[int(i)]);
        else
            t.sizes[int(i)] = (quint8(b[int(i / 2)]) >> (i % 2 ? 0 : 4)) & 0x0F;
    }
    t.sizeCount = have;
}

void readStbl(ByteSource &source, const Mp4Box &stbl, qint64 maxSamples, Mp4Track &track,
              SampleTables &t, bool entryOnly)
{
    for (const Mp4Box &box : mp4Children(source, stbl)) {
        if (entryOnly && box.type != fourcc("stsd"))
            continue;
        switch (box.type) {
        case fourcc("stsd"): {
            // version/flags, entry count, then the first entry's size and format.
            const QByteArray b = source.read(box.payloadOffset(), 16);
            if (b.size() == 16 && be32(b, 4) > 0 && be32(b, 8) >= 8) {
                track.sampleEntry = be32(b, 12);
                track.sampleEntryOffset = box.payloadOffset() + 8;
                track.sampleEntrySize =
                    qMin<qint64>(be32(b, 8), box.end() - track.sampleEntryOffset);
            }
            break;
        }
        case fourcc("ctts"): {
            const Table table = readTable(source, box, 8, 8, maxSamples);
            for (qint64 i = 0; i < table.count; ++i)
                t.compositions.append({be32(table.bytes, i * 8), be32(table.bytes, i * 8 + 4)});
            break;
        }
        case fourcc("stts"): {
            // Entries of a zero count add nothing; more entries than samples are never needed.
            const Table table = readTable(source, box, 8, 8, maxSamples);
            for (qint64 i = 0; i < table.count; ++i)
                t.deltas.append({be32(table.bytes, i * 8), be32(table.bytes, i * 8 + 4)});
            break;
        }
        case fourcc("stsc"): {
            t.haveStsc = true;
            const Table table = readTable(source, box, 8, 12, maxSamples);
            for (qint64 i = 0; i < table.count; ++i)
                t.runs.append({be32(table.bytes, i * 12), be32(table.bytes, i * 12 + 4)});
            break;
        }
        case fourcc("stsz"):
            if (!t.haveStsz)
                readStsz(source, box, maxSamples, t);
            break;
        case fourcc("stz2"):
            if (!t.haveStsz)
                readStz2(source, box, maxSamples, t);
            break;
        case fourcc("stco"):
        case fourcc("co64"): {
            if (t.haveChunks)
                break;
            t.haveChunks = true;
            const bool wide = box.type == fourcc("co64");
            // A chunk holds at least one sample, so more chunks than samples are never used.
            const Table table = readTable(source, box, 8, wide ? 8 : 4, maxSamples);
            t.chunkOffsets.resize(int(table.count));
            for (int i = 0; i < t.chunkOffsets.size(); ++i)
                t.chunkOffsets[i] =
                    wide ? be64(table.bytes, qint64(i) * 8) : be32(table.bytes, qint64(i) * 4);
            break;
        }
        default:
            break;
        }
    }
}

// Lays the samples out chunk by chunk. A sample that starts outside the file is dropped with
// its time; runs that name chunks the offset table lacks end the walk; the walk never yields
// more samples than the size table holds nor, together, more bytes than the file has.
void layOut(const SampleTables &t, qint64 fileSize, qint64 maxSamples, Mp4Track &track)
{
    const qint64 total = qMin(t.sizeCount, maxSamples);
    const qint64 chunks = t.chunkOffsets.size();
    if (total <= 0 || chunks == 0 || t.runs.isEmpty())
        return;
    const double scale = track.timescale ? 1.0 / track.timescale : TrackSample::kUnknown;

    // Decode times walk along with the sample index.
    int deltaEntry = 0;
    quint32 deltaLeft = t.deltas.isEmpty() ? 0 : t.deltas[0].count;
    quint32 lastDelta = 0;
    quint64 ticks = 0;
    auto nextTime = [&]() {
        const double at = double(ticks) * scale;
        while (deltaLeft == 0 && deltaEntry + 1 < t.deltas.size())
            deltaLeft = t.deltas[++deltaEntry].count;
        if (deltaLeft > 0) {
            lastDelta = t.deltas[deltaEntry].delta;
            --deltaLeft;
        }
        // Samples past the table keep the last duration.
        ticks += lastDelta;
        return at;
    };

    // Composition offsets walk along too; samples past the table have none.
    int ctsEntry = 0;
    quint32 ctsLeft = t.compositions.isEmpty() ? 0 : t.compositions[0].count;
    auto nextOffset = [&]() {
        while (ctsLeft == 0 && ctsEntry + 1 < t.compositions.size())
            ctsLeft = t.compositions[++ctsEntry].count;
        if (ctsLeft == 0)
            return 0.0;
        --ctsLeft;
        const quint32 raw = t.compositions[ctsEntry].delta;
        // Version 0 declares the offset unsigned, yet writers put negative ones there too.
        const double ticks = double(qint32(raw));
        return std::isfinite(scale) ? ticks * scale : 0.0;
    };
    const bool withOffsets = !t.compositions.isEmpty();

    qint64 sample = 0;
    quint64 bytesLaidOut = 0;
    for (int r = 0; r < t.runs.size() && sample < total; ++r) {
        const qint64 first = t.runs[r].firstChunk; // 1-based
        if (first < 1 || (r > 0 && first <= qint64(t.runs[r - 1].firstChunk)))
            break; // out of order: the table is broken from here on
        const qint64 next = r + 1 < t.runs.size() ? qint64(t.runs[r + 1].firstChunk) : chunks + 1;
        const qint64 last = qMin(next - 1, chunks);
        const qint64 perChunk = t.runs[r].samplesPerChunk;
        for (qint64 c = first; c <= last && sample < total; ++c) {
            quint64 at = t.chunkOffsets[int(c - 1)];
            const qint64 inChunk = qMin(perChunk, total - sample);
            for (qint64 k = 0; k < inChunk; ++k, ++sample) {
                const quint32 size = t.sizeOf(sample);
                const double time = nextTime();
                const double offset = withOffsets ? nextOffset() : 0.0;
                bytesLaidOut += size;
                if (bytesLaidOut > quint64(fileSize))
                    return;
                if (at < quint64(fileSize)) {
                    track.offsets.append(qint64(at));
                    track.sizes.append(size);
                    track.times.append(time);
                    if (withOffsets)
                        track.compositionOffsets.append(offset);
                }
                // Past the end stays past the end; no wrap-around.
                at = qMin<quint64>(at + size, quint64(std::numeric_limits<qint64>::max()));
            }
        }
    }
}

bool readTrak(ByteSource &source, const Mp4Box &trak, qint64 maxSamples, bool withMedia,
              Mp4Track &track)
{
    Mp4Box mdia;
    if (!mp4FindChild(source, trak.payloadOffset(), trak.end(), fourcc("mdia"), mdia))
        return false;
    Mp4Box box;
    if (mp4FindChild(source, trak.payloadOffset(), trak.end(), fourcc("tkhd"), box)) {
        const QByteArray b = source.read(box.payloadOffset(), 24);
        if (b.size() >= 16 && b[0] == 0)
            track.trackId = be32(b, 12);
        else if (b.size() >= 24 && b[0] == 1)
            track.trackId = be32(b, 20);
    }
    if (mp4FindChild(source, mdia.payloadOffset(), mdia.end(), fourcc("hdlr"), box)) {
        const QByteArray b = source.read(box.payloadOffset(), 12);
        if (b.size() == 12)
            track.handler = be32(b, 8);
    }
    if (mp4FindChild(source, mdia.payloadOffset(), mdia.end(), fourcc("mdhd"), box)) {
        const QByteArray b = source.read(box.payloadOffset(), 32);
        quint64 duration = 0;
        if (b.size() >= 20 && b[0] == 0) {
            track.timescale = be32(b, 12);
            duration = be32(b, 16);
            if (duration == 0xFFFFFFFFu)
                duration = 0; // unknown
        } else if (b.size() >= 32 && b[0] == 1) {
            track.timescale = be32(b, 20);
            duration = be64(b, 24);
            if (duration == std::numeric_limits<quint64>::max())
                duration = 0;
        }
        if (track.timescale)
            track.duration = double(duration) / track.timescale;
    }
    Mp4Box minf, stbl;
    if (!mp4FindChild(source, mdia.payloadOffset(), mdia.end(), fourcc("minf"), minf) ||
        !mp4FindChild(source, minf.payloadOffset(), minf.end(), fourcc("stbl"), stbl))
        return true; // a track without samples
    // The sample tables of picture and sound are most of the index, and no GPS form needs them
    // but to place what sits between the pictures.
    const bool entryOnly =
        !withMedia && (track.handler == fourcc("vide") || track.handler == fourcc("soun"));
    SampleTables tables;
    readStbl(source, stbl, maxSamples, track, tables, entryOnly);
    if (!entryOnly)
        layOut(tables, source.size(), maxSamples, track);
    return true;
}

} // namespace

namespace {

struct TracksMemo : ByteSourceMemo
{
    int maxSamples = 0;
    QVector<Mp4Track> tracks;
};

QVector<Mp4Track> parseTracks(ByteSource &source, int maxSamples, bool withMedia)
{
    QVector<Mp4Track> tracks;
    Mp4Box moov;
    if (maxSamples <= 0 || !mp4FindChild(source, 0, source.size(), fourcc("moov"), moov))
        return tracks;
    qint64 budget = kTotalSampleFactor * maxSamples;
    for (const Mp4Box &trak : mp4Children(source, moov)) {
        if (trak.type != fourcc("trak"))
            continue;
        if (tracks.size() >= kMaxTracks || budget <= 0)
            break;
        Mp4Track track;
        if (!readTrak(source, trak, qMin<qint64>(maxSamples, budget), withMedia, track))
            continue;
        budget -= track.sampleCount();
        tracks.append(track);
    }
    return tracks;
}

} // namespace

namespace {

// Every reader of a track form asks for the index in turn: it is parsed once per source.
QVector<Mp4Track> memoTracks(ByteSource &source, int key, int maxSamples, bool withMedia)
{
    if (auto *memo = static_cast<TracksMemo *>(source.memo(key)))
        if (memo->maxSamples == maxSamples)
            return memo->tracks;
    auto memo = std::make_unique<TracksMemo>();
    memo->maxSamples = maxSamples;
    memo->tracks = parseTracks(source, maxSamples, withMedia);
    QVector<Mp4Track> tracks = memo->tracks;
    source.setMemo(key, std::move(memo));
    return tracks;
}

} // namespace

QVector<Mp4Track> mp4Tracks(ByteSource &source, int maxSamples)
{
    return memoTracks(source, kMemoMp4Tracks, maxSamples, true);
}

QVector<Mp4Track> mp4DataTracks(ByteSource &source, int maxSamples)
{
    // The whole index, once parsed, holds these too.
    if (auto *memo = static_cast<TracksMemo *>(source.memo(kMemoMp4Tracks)))
        if (memo->maxSamples == maxSamples)
            return memo->tracks;
    return memoTracks(source, kMemoMp4DataTracks, maxSamples, false);
}

QByteArray mp4Sample(ByteSource &source, const Mp4Track &track, int index, qint64 limit)
{
    if (index < 0 || index >= track.offsets.size() || index >= track.sizes.size())
        return QByteArray();
    return source.read(track.offsets[index], qMin<qint64>(track.sizes[index], limit));
}

qint64 mp4CreationTimeMs(ByteSource &source)
{
    Mp4Box mvhd;
    if (!mp4FindPath(source, {fourcc("moov"), fourcc("mvhd")}, mvhd))
        return TrackSample::kNoClock;
    const QByteArray b = source.read(mvhd.payloadOffset(), 12);
    quint64 seconds = 0;
    if (b.size() >= 8 && b[0] == 0)
        seconds = be32(b, 4);
    else if (b.size() >= 12 && b[0] == 1)
        seconds = be64(b, 4);
    else
        return TrackSample::kNoClock;
    // Zero means the writer never set it; anything past the year 9999 is garbage.
    constexpr quint64 k1904To1970 = 2082844800ULL;
    constexpr quint64 kYear9999 = 253402300799ULL + k1904To1970;
    if (seconds == 0 || seconds > kYear9999)
        return TrackSample::kNoClock;
    return (qint64(seconds) - qint64(k1904To1970)) * 1000;
}
