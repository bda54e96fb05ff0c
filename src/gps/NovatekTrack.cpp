#include "gps/CameraReaders.h"
#include "gps/FreeGpsDialects.h"
#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/NmeaText.h"
#include "gps/NovatekFreeGps.h"
#include "gps/NovatekRecord.h"
#include "gps/SampleTimes.h"
#include "gps/TrackSampleReading.h"
#include "gps/XorGpsText.h"

#include <QtEndian>

#include <functional>
#include <memory>

#include <algorithm>

#include <cmath>
#include <cstdlib>

namespace {

const QByteArray kLiteral("freeGPS ", 8);
// Every dialect read here sits in the first 512 bytes of its 16 or 32 KiB block, those of
// FreeGpsDialects.h within the first kilobyte.
constexpr qint64 kBlockRead = kFreeGpsBlockRead;
constexpr qint64 kScanChunk = 32 * 1024;
// Without an index or sample tables to tell the blocks' places by, blocks are searched for;
// cameras put the first within a few MB of the media data, so a file with none in its first
// 20 MB is given up.
constexpr qint64 kScanGiveUp = 20 << 20;
// Where the sample tables leave no block beside the pictures, a muxer may have counted the
// blocks into the picture samples: they are looked for there too, in the first 2 MB (the
// peer reader's samples all hold their first block within 2 MB of the media data's start).
constexpr qint64 kInsideSamplesGiveUp = 2 << 20;
// 70mai writes one block per video frame: an hour at 30 fps is 108 000.
constexpr int kMaxBlocks = 1 << 20;
constexpr int kMaxIndexEntries = 1 << 20;

quint16 u16At(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

qint32 i32At(const QByteArray &b, int at)
{
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

struct Decoder
{
    SeventyMaiCoordinates coordinates = kSeventyMaiCoordinates;
    QVector<TrackSample> samples;
    // 70mai blocks keep their raw values until the whole file is seen (see finish()).
    struct Raw
    {
        int sample;
        qint32 lat, lon;
    };
    QVector<Raw> seventyMai;
    bool seventyMaiNotDdmm = false;
    int blocks = 0;
    qint64 blockOffset = 0;  // of the block being decoded
    QVector<qint64> offsets; // of each sample's block

    const FreeGpsDialect *only = nullptr; // read this dialect alone
    const char *form = nullptr;           // the dialect of the first block one decoded

    bool dialectBlock(const QByteArray &b)
    {
        const auto decoded = [&](const FreeGpsDialect &d) {
            QVector<TrackSample> found;
            if (!d.decode(b, found))
                return false;
            if (!form)
                form = d.form;
            for (const TrackSample &f : found) {
                // Ring buffers restate earlier rows in every block: only rows that move the
                // clock on are new.
                if (f.hasClock() && !samples.isEmpty() && samples.last().hasClock() &&
                    f.clockMs <= samples.last().clockMs)
                    continue;
                samples.append(f);
                offsets.append(blockOffset);
            }
            return true;
        };
        if (only)
            return decoded(*only);
        for (const FreeGpsDialect &d : freeGpsDialects())
            if (decoded(d))
                return true;
        return false;
    }

    void add(const TrackSample &s)
    {
        // Some firmware writes two blocks in one second: the second restates the first.
        if (!samples.isEmpty() && s.hasClock() && samples.last().clockMs == s.clockMs)
            return;
        samples.append(s);
        offsets.append(blockOffset);
    }

    // A 70mai block: no clock, and repeated once per video frame.
    bool seventyMaiBlock(const QByteArray &b)
    {
        if (b.size() < 47 || u16At(b, 8) == 0 || u16At(b, 8) != u16At(b, 14) || u16At(b, 10) != 0 ||
            (b[26] != 'A' && b[26] != 'V'))
            return false;
        if (b[26] != 'A')
            return true; // no fix, and no clock to keep a slot by
        const qint32 lat = i32At(b, 27), lon = i32At(b, 31);
        if (!seventyMai.isEmpty() && seventyMai.last().sample == samples.size() - 1 &&
            seventyMai.last().lat == lat && seventyMai.last().lon == lon)
            return true;
        const double minutesLat = std::fmod(std::fabs(lat / 1e5), 100);
        const double minutesLon = std::fmod(std::fabs(lon / 1e5), 100);
        if (minutesLat >= 60 || minutesLon >= 60)
            seventyMaiNotDdmm = true;
        TrackSample s;
        const qint32 heading = i32At(b, 35);
        if (heading >= 0 && heading < 360)
            s.course = heading;
        seventyMai.append({samples.size(), lat, lon});
        samples.append(s);
        offsets.append(blockOffset);
        return true;
    }

    bool xorBlock(const QByteArray &b)
    {
        static const QByteArray mark("\xaa\xaa\xf2\xe1\xf0\xee\x54\x54", 8);
        if (b.mid(14, 8) != mark)
            return false;
        TrackSample s;
        if (parseXorGpsText(xorAA(b.mid(14, 0x100)), s))
            add(s);
        return true;
    }

    bool nmeaBlock(const QByteArray &b)
    {
        const QByteArray window = b.left(512);
        for (int at = window.indexOf("RMC,"); at >= 0; at = window.indexOf("RMC,", at + 4)) {
            if (at < 3 || window[at - 3] != '$' || window[at - 2] != 'G')
                continue;
            const int begin = at - 3;
            int end = begin;
            while (end < window.size() && window[end] != '\r' && window[end] != '\n' &&
                   window[end] != '\0')
                ++end;
            TrackSample s;
            if (!parseRmc(window.mid(begin, end - begin), s))
                continue;
            // The Vantrue preamble ends with the accelerometer (g / 1000, all zero = none); a
            // sentence that starts earlier overlaps it.
            if (begin >= 100) {
                const qint32 x = i32At(b, 88), y = i32At(b, 92), z = i32At(b, 96);
                if (x || y || z) {
                    s.hasAccel = true;
                    s.accelX = x / 1000.0;
                    s.accelY = y / 1000.0;
                    s.accelZ = z / 1000.0;
                }
            }
            add(s);
            return true;
        }
        return false;
    }

    static void accelAt(const QByteArray &b, int at, TrackSample &s)
    {
        static const QByteArray placeholder("\1\0\2\0\3\0\4\0\5\0\6\0", 12);
        if (b.size() < at + 12 || b.mid(at, 12) == placeholder)
            return;
        const qint32 x = i32At(b, at), y = i32At(b, at + 4), z = i32At(b, at + 8);
        if (!x && !y && !z)
            return;
        s.hasAccel = true;
        s.accelX = x / 256.0;
        s.accelY = y / 256.0;
        s.accelZ = z / 256.0;
    }

    bool recordBlock(const QByteArray &b)
    {
        // Layouts in the order that keeps them apart: A (most firmware), B (newer Viofo),
        // Kenwood's longer header. A record said to sit at L+16 has no source: not read.
        TrackSample s;
        if (readNovatekRecord(b, 44, NovatekYear::TwoDigit, s)) {
            add(s);
            return true;
        }
        if (readNovatekRecord(b, 12, NovatekYear::TwoDigit, s)) {
            accelAt(b, 56, s);
            add(s);
            return true;
        }
        if (readNovatekRecord(b, 60, NovatekYear::TwoDigitOrAbsolute, s)) {
            accelAt(b, 104, s);
            add(s);
            return true;
        }
        // Before the first fix: the no-fix placeholder, or a block with nothing in it.
        for (int at : {44, 12, 60}) {
            if (readNovatekNoFix(b, at, s)) {
                add(s);
                return true;
            }
        }
        const QByteArray rest = b.mid(8, 504);
        if (rest.size() >= 64 && rest.count('\0') == rest.size()) {
            TrackSample none;
            add(none);
            return true;
        }
        return false;
    }

    // `b` starts at the literal, at `offset` in the file.
    bool block(const QByteArray &b, qint64 offset)
    {
        if (!b.startsWith(kLiteral) || blocks >= kMaxBlocks)
            return false;
        ++blocks;
        blockOffset = offset;
        return dialectBlock(b) ||
               (!only && (seventyMaiBlock(b) || xorBlock(b) || nmeaBlock(b) || recordBlock(b)));
    }

    // Viofo's newer firmware writes the receiver's UTC into the blocks before the first fix and
    // its wall clock after it: a jump of whole quarter hours at the first fix means every fix's
    // clock is local time in UTC's place.
    void markLocalAfterFirstFix()
    {
        int first = -1;
        for (int i = 0; i < samples.size() && first < 0; ++i)
            if (samples[i].valid && samples[i].hasClock())
                first = i;
        int before = -1;
        for (int i = first - 1; i >= 0 && before < 0; --i)
            if (samples[i].hasClock())
                before = i;
        if (first < 0 || before < 0)
            return;
        constexpr qint64 quarter = 15 * 60 * 1000;
        const qint64 jump =
            samples[first].clockMs - samples[before].clockMs - (first - before) * 1000LL;
        const qint64 quarters = (jump + (jump < 0 ? -quarter / 2 : quarter / 2)) / quarter;
        if (quarters == 0 || std::llabs(jump - quarters * quarter) > 2 * 60 * 1000)
            return;
        for (int i = first; i < samples.size(); ++i)
            if (samples[i].valid && samples[i].clock == TrackClock::Utc)
                samples[i].clock = TrackClock::LocalAsUtc;
    }

    void finish()
    {
        markLocalAfterFirstFix();
        const bool degrees = coordinates == SeventyMaiCoordinates::DegreesE7 || seventyMaiNotDdmm;
        for (const Raw &r : seventyMai) {
            TrackSample &s = samples[r.sample];
            s.latitude = degrees ? r.lat / 1e7 : nmeaDegrees(r.lat / 1e5);
            s.longitude = degrees ? r.lon / 1e7 : nmeaDegrees(r.lon / 1e5);
            s.valid = std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180 &&
                      !(s.latitude == 0 && s.longitude == 0);
        }
    }
};

// The block an index entry points at: its size dword, then the literal (some writers put the
// block in a "free" box of its own, so the literal is looked for in the first bytes).
QByteArray blockAt(ByteSource &source, qint64 offset, qint64 length)
{
    const QByteArray bytes = source.read(offset, qMin(length, kBlockRead + 16));
    const int at = bytes.left(24).indexOf(kLiteral);
    return at < 0 ? QByteArray() : bytes.mid(at);
}

void readIndex(ByteSource &source, Decoder &decoder)
{
    Mp4Box moov, index;
    if (!mp4FindPath(source, {fourcc("moov")}, moov) ||
        !mp4FindChild(source, moov.payloadOffset(), moov.end(), fourcc("gps "), index))
        return;
    const qint64 entries = qMin<qint64>((index.payloadSize() - 8) / 8, kMaxIndexEntries);
    if (entries <= 0)
        return;
    const QByteArray table = source.read(index.payloadOffset(), 8 + entries * 8);
    if (table.size() < 8)
        return;
    const auto *p = reinterpret_cast<const uchar *>(table.constData());
    const qint64 count = qMin<qint64>(qFromBigEndian<quint32>(p + 4), (table.size() - 8) / 8);
    qint64 last = -1;
    for (qint64 i = 0; i < count && decoder.blocks < kMaxBlocks; ++i) {
        const qint64 offset = qFromBigEndian<quint32>(p + 8 + 8 * i);
        const qint64 length = qFromBigEndian<quint32>(p + 12 + 8 * i);
        // Entries run in file order; one that goes back (or points where the last did)
        // restates a block or points into the index itself.
        if (offset <= last)
            continue;
        const QByteArray b = blockAt(source, offset, length);
        if (decoder.block(b, offset))
            last = offset;
    }
}

// The parts of the file the blocks can be in: the media data less its picture and sound
// samples, and the top-level boxes beside it (not the moov or ftyp), in file order. `known` is
// false when no picture or sound track has a sample table to tell by.
QVector<QPair<qint64, qint64>> blockRegions(ByteSource &source, bool &known)
{
    QVector<QPair<qint64, qint64>> covered, regions;
    for (const Mp4Track &t : mp4Tracks(source)) {
        if (t.handler != fourcc("vide") && t.handler != fourcc("soun"))
            continue;
        for (int i = 0; i < t.sampleCount() && i < t.sizes.size(); ++i)
            covered.append({t.offsets[i], t.offsets[i] + t.sizes[i]});
    }
    known = !covered.isEmpty();
    if (!known)
        return regions;
    std::sort(covered.begin(), covered.end());
    for (const Mp4Box &box : mp4TopLevel(source)) {
        if (box.type == fourcc("moov") || box.type == fourcc("ftyp"))
            continue;
        if (box.type != fourcc("mdat")) {
            regions.append({box.offset, box.end()});
            continue;
        }
        qint64 at = box.payloadOffset();
        const qint64 end = box.end();
        auto c = std::lower_bound(covered.begin(), covered.end(), qMakePair(at, qint64(0)));
        if (c != covered.begin())
            at = qMax(at, (c - 1)->second); // a sample that starts before and runs on
        for (; c != covered.end() && c->first < end && at < end; ++c) {
            if (c->first > at)
                regions.append({at, c->first});
            at = qMax(at, c->second);
        }
        if (at < end)
            regions.append({at, end});
    }
    return regions;
}

// Calls `take(block, offset)` for each block found without an index, in file order, while
// `more()` holds; `take` says whether the block was one it reads. Cameras write the blocks
// between the picture and sound samples of the media data, or as boxes of their own beside
// it, so where the sample tables say what the media data holds only the bytes no picture or
// sound sample covers are looked at: each block's own size leads to the next, about 2 KB read
// a block (and, where none is there, the first 2 MB for blocks inside the samples). A file
// without such tables is searched in 32 KB steps, given up after 20 MB without a block.
void findBlocks(ByteSource &source, const std::function<bool(const QByteArray &, qint64)> &take,
                const std::function<bool()> &more)
{
    qint64 searched = 0; // bytes searched without finding a block
    qint64 giveUp = kScanGiveUp;
    bool found = false;
    const auto search = [&](qint64 begin, qint64 end) {
        for (qint64 base = begin; base < end && more(); base += kScanChunk) {
            if (!found && searched >= giveUp)
                return;
            const qint64 length = qMin(kScanChunk, end - base);
            searched += length;
            // The overlap finds a literal that straddles two chunks.
            const QByteArray chunk =
                source.read(base, qMin(length + kLiteral.size() - 1, end - base));
            for (int at = chunk.indexOf(kLiteral); at >= 0 && at < length && more();
                 at = chunk.indexOf(kLiteral, at + 1)) {
                QByteArray b = chunk.mid(at, kBlockRead);
                if (b.size() < kBlockRead && base + at + b.size() < end)
                    b = source.read(base + at, qMin<qint64>(kBlockRead, end - base - at));
                found |= take(b, base + at);
            }
        }
    };
    bool known = false;
    const QVector<QPair<qint64, qint64>> regions = blockRegions(source, known);
    if (!known) {
        search(0, source.size());
        return;
    }
    for (const auto &region : regions) {
        qint64 at = region.first;
        while (at + qint64(kLiteral.size()) + 4 <= region.second && more()) {
            const QByteArray head = source.read(at, qMin(region.second - at, kBlockRead + 24));
            const int literal = head.left(24).indexOf(kLiteral);
            if (literal < 4) {
                search(at, region.second); // not a chain of blocks: look through the rest
                break;
            }
            found |= take(head.mid(literal, kBlockRead), at + literal);
            const qint64 size = qFromBigEndian<quint32>(
                reinterpret_cast<const uchar *>(head.constData()) + literal - 4);
            if (size < kLiteral.size() + 4) {
                search(at + literal + 1, region.second);
                break;
            }
            at += literal - 4 + size;
        }
    }
    if (!found) {
        searched = 0;
        giveUp = kInsideSamplesGiveUp;
        search(0, source.size());
    }
}

void scan(ByteSource &source, Decoder &decoder)
{
    findBlocks(
        source, [&](const QByteArray &b, qint64 offset) { return decoder.block(b, offset); },
        [&] { return decoder.blocks < kMaxBlocks; });
}

// Blocks sit in the media data between the video samples they were written with: each gets the
// time of the last video sample before it. This is the only placement 70mai's blocks have.
void placeByVideo(ByteSource &source, Decoder &decoder)
{
    for (const Mp4Track &t : mp4Tracks(source)) {
        if (t.handler != fourcc("vide") || t.sampleCount() == 0 ||
            t.times.size() != t.sampleCount())
            continue;
        QVector<QPair<qint64, double>> frames;
        frames.reserve(t.sampleCount());
        for (int i = 0; i < t.sampleCount(); ++i)
            frames.append({t.offsets[i], t.times[i]});
        std::sort(frames.begin(), frames.end());
        for (int i = 0; i < decoder.samples.size(); ++i) {
            const qint64 at = decoder.offsets[i];
            auto it = std::upper_bound(frames.begin(), frames.end(), qMakePair(at, HUGE_VAL));
            decoder.samples[i].time =
                it == frames.begin() ? frames.first().second : (it - 1)->second;
            // Several rows of one block (a 10 Hz receiver) keep their spacing by their clocks.
            const TrackSample &previous = decoder.samples[qMax(0, i - 1)];
            TrackSample &s = decoder.samples[i];
            if (i > 0 && decoder.offsets[i - 1] == at && previous.hasClock() && s.hasClock() &&
                s.clockMs > previous.clockMs && s.clockMs - previous.clockMs < 60000)
                s.time = previous.time + (s.clockMs - previous.clockMs) / 1000.0;
        }
        return;
    }
}

} // namespace

namespace {

bool readBlocks(ByteSource &source, Track &track, Decoder &decoder)
{
    track = Track();
    readIndex(source, decoder);
    // A broken or empty index (some firmware writes one): look for the blocks.
    if (decoder.samples.isEmpty())
        scan(source, decoder);
    decoder.finish();
    if (decoder.samples.isEmpty())
        return false;
    placeByVideo(source, decoder);
    dropImplausiblePlacement(decoder.samples);
    track.form = QString::fromLatin1(decoder.form ? decoder.form : "novatek-freegps");
    track.samples = decoder.samples;
    return true;
}

} // namespace

bool readNovatekFreeGps(ByteSource &source, Track &track, SeventyMaiCoordinates coordinates)
{
    Decoder decoder;
    decoder.coordinates = coordinates;
    return readBlocks(source, track, decoder);
}

bool readFreeGpsDialect(ByteSource &source, Track &track, const FreeGpsDialect &dialect)
{
    Decoder decoder;
    decoder.only = &dialect;
    return readBlocks(source, track, decoder) && decoder.form;
}

bool readNovatekFreeGps(ByteSource &source, Track &track)
{
    return readNovatekFreeGps(source, track, kSeventyMaiCoordinates);
}

namespace {

// The first blocks of the carrier: those the moov's "gps " index points at first, or, without
// an index, the first ones found where the reader looks (findBlocks).
struct FirstBlocksMemo : ByteSourceMemo
{
    QVector<QByteArray> blocks;
};

QVector<QByteArray> findFirstBlocks(ByteSource &source);

// Every freeGPS dialect's row asks for the same first blocks: without an index they are looked
// for beside the samples (or in up to 20 MB of a file without tables), which is done once per
// file, not once per row.
QVector<QByteArray> firstBlocks(ByteSource &source)
{
    if (auto *memo = static_cast<FirstBlocksMemo *>(source.memo(kMemoFreeGpsBlocks)))
        return memo->blocks;
    auto memo = std::make_unique<FirstBlocksMemo>();
    memo->blocks = findFirstBlocks(source);
    const QVector<QByteArray> blocks = memo->blocks;
    source.setMemo(kMemoFreeGpsBlocks, std::move(memo));
    return blocks;
}

QVector<QByteArray> findFirstBlocks(ByteSource &source)
{
    // Every dialect decodes its own blocks without a fix too: the first few tell.
    constexpr int kBlocks = 16;
    QVector<QByteArray> blocks;
    Mp4Box moov, index;
    if (mp4FindPath(source, {fourcc("moov")}, moov) &&
        mp4FindChild(source, moov.payloadOffset(), moov.end(), fourcc("gps "), index)) {
        const QByteArray table = source.read(index.payloadOffset() + 8, 8 * kBlocks);
        const auto *p = reinterpret_cast<const uchar *>(table.constData());
        for (int i = 0; i + 8 <= table.size(); i += 8) {
            const QByteArray b =
                blockAt(source, qFromBigEndian<quint32>(p + i), qFromBigEndian<quint32>(p + i + 4));
            if (!b.isEmpty())
                blocks << b;
        }
        if (!blocks.isEmpty())
            return blocks;
    }
    findBlocks(
        source,
        [&](const QByteArray &b, qint64) {
            if (!b.startsWith(kLiteral))
                return false;
            blocks << b;
            return true;
        },
        [&] { return blocks.size() < kBlocks; });
    return blocks;
}

} // namespace

const char *freeGpsFormOf(ByteSource &source)
{
    const QVector<QByteArray> blocks = firstBlocks(source);
    if (blocks.isEmpty())
        return nullptr;
    // The first block a dialect decodes names it; a cold start's blocks may be of none.
    for (const QByteArray &b : blocks) {
        for (const FreeGpsDialect &d : freeGpsDialects()) {
            QVector<TrackSample> ignored;
            if (d.decode(b, ignored))
                return d.form;
        }
    }
    return "novatek-freegps";
}

bool recogniseNovatekFreeGps(ByteSource &source)
{
    return freeGpsFormOf(source) != nullptr;
}
