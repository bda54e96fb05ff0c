/*
 * Packs the clip facts of one card into a binary store and takes them back, checking lengths and
 * counts before using them. A store is a header (magic, format, stamp, card, clip count) followed
 * by frames of length, payload and CRC-32. write() chooses the clips first, because their count
 * precedes them, then frames what encodeClip() gives. read() refuses the whole store when the
 * header differs, but drops damaged clips one by one, passing payloads with a matching checksum to
 * decodeClip(). Encoder and decoder must agree on field order, widths and flags, so a layout
 * change needs both, and a new kFormat.
 */
#include "trips/ClipStoreFile.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <array>
#include <cmath>

namespace clipstore {

namespace {

// The length is given because the text holds a zero byte, at which the constructor would otherwise
// stop. The magic is 8 bytes, that zero included.
const QByteArray kMagic("DCCLIPS\0", 8);
// Applied by write() as well as decodeClip(), and small enough for the 16-bit length in front of
// the path.
constexpr int kMaxPathBytes = 4096;
constexpr int kMaxCardBytes = 16384;
constexpr int kMaxStampBytes = 256;
constexpr int kMaxFormBytes = 64;
// The largest length a probe can state (FFmpeg's 64-bit microsecond duration), and the widest
// wall time a read gives (the creation tag is read for years up to 9999): anything beyond
// comes from a damaged or forged entry and would overflow the grouping's integer arithmetic.
constexpr double kMaxDurationSeconds = 9.2e12;
constexpr qint64 kMaxWallMs = 253402300799999;

// kNoStart lies far below the range but is a legal value, meaning no time, so it is let through by
// name.
bool wallTimeFits(qint64 ms)
{
    return ms == kNoStart || (ms > -kMaxWallMs && ms <= kMaxWallMs);
}
// Flag byte, latitude, longitude, speed, course, altitude, time, clock.
constexpr int kSampleBytes = 1 + 6 * 8 + 8;
constexpr int kAccelBytes = 3 * 8;

// These bits are stored, so renumbering one changes the format. A bit outside KnownClipFlags makes
// decodeClip() refuse the clip.
enum ClipFlag : quint8
{
    Readable = 1,
    TracksRead = 2,
    HasTrack = 4,
    KnownClipFlags = 7,
};

// Valid, HasAccel and HasCar are masks, while ClockShift is a shift count that merely shares the
// value of HasAccel. A valid sample with clock 2 and acceleration is 1 + 2 + (2 << 2) = 11, and
// decodeClip() gets the clock back as (11 >> 2) & 3 = 2.
enum SampleFlag : quint8
{
    Valid = 1,
    HasAccel = 2,
    ClockShift = 2, // the clock in bits 2 and 3
    HasCar = 16,    // the car's own state follows: steering angle, then its packed word
    KnownSampleFlags = 31,
};

// Encoder and decoder both call this before the first field. With DoublePrecision a float or a
// double takes 8 bytes, which kSampleBytes and kAccelBytes count on.
void prepare(QDataStream &stream)
{
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// Exactly `n` bytes, or false; `n` is checked by the caller against what is left.
bool readExact(QIODevice &in, qint64 n, QByteArray &bytes)
{
    bytes = in.read(n);
    return bytes.size() == n;
}

bool readU32(QIODevice &in, quint32 &value)
{
    char raw[4];
    if (in.read(raw, 4) != 4)
        return false;
    value = qFromLittleEndian<quint32>(raw);
    return true;
}

void appendU32(QByteArray &out, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    out.append(raw, 4);
}

// A length-prefixed string of at most `limit` bytes from the header.
bool readBytes(QIODevice &in, int limit, QByteArray &bytes)
{
    // Both bounds are tested before the read: the limit stops a damaged length, bytesAvailable() a
    // file cut short.
    quint32 n = 0;
    if (!readU32(in, n) || n > quint32(limit) || n > in.bytesAvailable())
        return false;
    return readExact(in, n, bytes);
}

void appendBytes(QByteArray &out, const QByteArray &bytes)
{
    appendU32(out, quint32(bytes.size()));
    out.append(bytes);
}

// Raw bytes of a clip's payload, with the count checked against what the payload has left.
bool takeRaw(QDataStream &in, int n, QByteArray &bytes)
{
    // A count of zero passes, as an empty form gives.
    if (n < 0 || n > in.device()->bytesAvailable())
        return false;
    bytes.resize(n);
    return in.readRawData(bytes.data(), n) == n;
}

} // namespace

// The usual reflected CRC-32, as in zlib, taking one byte at a time through a table. The sum
// starts inverted so that leading zero bytes change it; empty input gives 0.
quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        // Each entry is what eight single-bit steps make of one byte value, so the main loop
        // replaces those eight steps with one lookup.
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Makes the payload of one frame. The path's length must fit 16 bits, which write() sees to by
// letting only 1 to kMaxPathBytes bytes through. facts.lasting is not stored, because write()
// passes over clips without it.
QByteArray encodeClip(const StoredClip &clip)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    const QByteArray path = clip.path.toUtf8();
    out << quint16(path.size());
    out.writeRawData(path.constData(), path.size());
    const ClipFacts &f = clip.facts;
    quint8 flags = 0;
    flags |= f.readable ? Readable : 0;
    flags |= f.tracksRead ? TracksRead : 0;
    flags |= f.figures.hasTrack ? HasTrack : 0;
    out << qint64(clip.size) << qint64(clip.modifiedMs) << flags << f.duration << qint64(f.creation)
        << f.figures.distanceKm << f.figures.maxKmh << f.figures.drivingSeconds
        << qint64(f.figures.firstFixStart);
    const QByteArray form = f.track.form.toUtf8().left(kMaxFormBytes);
    out << quint8(form.size());
    out.writeRawData(form.constData(), form.size());
    out << quint32(f.track.samples.size());
    for (const TrackSample &s : f.track.samples) {
        quint8 sampleFlags = quint8(int(s.clock) << ClockShift);
        sampleFlags |= s.valid ? Valid : 0;
        sampleFlags |= s.hasAccel ? HasAccel : 0;
        sampleFlags |= s.hasCarState() ? HasCar : 0;
        out << sampleFlags << s.latitude << s.longitude << s.speedKmh << s.course << s.altitude
            << s.time << qint64(s.clockMs);
        // Optional fields follow only under their flag, so flag and fields must be decided by the
        // same test. Otherwise the decoder would read every later sample from the wrong place.
        if (s.hasAccel)
            out << s.accelX << s.accelY << s.accelZ;
        if (s.hasCarState())
            out << s.steeringDeg << quint64(s.car);
    }
    return bytes;
}

// On false, clip may be half filled and has to be dropped, as read() does. Range tests take the
// form !(x >= 0 && x <= max) because every comparison with NaN is false, so NaN is refused along
// with values out of range.
bool decodeClip(const QByteArray &bytes, StoredClip &clip)
{
    QDataStream in(bytes);
    prepare(in);
    quint16 pathBytes = 0;
    in >> pathBytes;
    QByteArray path;
    if (pathBytes == 0 || pathBytes > kMaxPathBytes || !takeRaw(in, pathBytes, path))
        return false;
    clip = StoredClip();
    // fromUtf8() puts replacement characters in place of bad bytes, so encoding the text again
    // then gives other bytes than were read.
    clip.path = QString::fromUtf8(path);
    // Every path written came from text, so bytes that are no UTF-8 were not written here.
    if (clip.path.toUtf8() != path)
        return false;
    ClipFacts &f = clip.facts;
    // Not in the payload: write() stores only lasting reads, so a decoded clip is one.
    f.lasting = true;
    // Locals of fixed width mirror the casts in encodeClip(), so the number of bytes taken does
    // not hang on the fields' own types.
    qint64 size = 0, modified = 0, creation = 0, firstFix = 0;
    quint8 flags = 0;
    in >> size >> modified >> flags >> f.duration >> creation >> f.figures.distanceKm >>
        f.figures.maxKmh >> f.figures.drivingSeconds >> firstFix;
    clip.size = size;
    clip.modifiedMs = modified;
    f.creation = creation;
    f.figures.firstFixStart = firstFix;
    f.readable = flags & Readable;
    f.tracksRead = flags & TracksRead;
    f.figures.hasTrack = flags & HasTrack;
    // What a read gives: a track only from a clip that opened, figures a track can give.
    if (in.status() != QDataStream::Ok || size < 0 || (flags & ~KnownClipFlags) != 0 ||
        (f.tracksRead && !f.readable) || (f.figures.hasTrack && !f.tracksRead) ||
        !(f.duration >= 0 && f.duration <= kMaxDurationSeconds) ||
        !std::isfinite(f.figures.distanceKm) || f.figures.distanceKm < 0 ||
        !(f.figures.maxKmh >= 0 && f.figures.maxKmh < 1000) ||
        !(std::isfinite(f.figures.drivingSeconds) && f.figures.drivingSeconds >= 0) ||
        !wallTimeFits(creation) || !wallTimeFits(firstFix))
        return false;
    quint8 formBytes = 0;
    in >> formBytes;
    QByteArray form;
    if (formBytes > kMaxFormBytes || !takeRaw(in, formBytes, form))
        return false;
    f.track.form = QString::fromUtf8(form);
    quint32 count = 0;
    in >> count;
    // The count is held against the bytes left before the resize, so a damaged count cannot ask
    // for a huge allocation. A sample takes at least 57 bytes, so with 570 left a count of 11 is
    // refused.
    if (in.status() != QDataStream::Ok || (count > 0 && !f.figures.hasTrack) ||
        count > in.device()->bytesAvailable() / kSampleBytes)
        return false;
    f.track.samples.resize(int(count));
    // A read past the end sets the stream's status, which stays set until the final return tests
    // it, so the loop need not test each read.
    for (TrackSample &s : f.track.samples) {
        quint8 sampleFlags = 0;
        qint64 clockMs = 0;
        in >> sampleFlags >> s.latitude >> s.longitude >> s.speedKmh >> s.course >> s.altitude >>
            s.time >> clockMs;
        if ((sampleFlags & ~KnownSampleFlags) != 0)
            return false;
        s.clockMs = clockMs;
        s.valid = sampleFlags & Valid;
        s.clock = TrackClock((sampleFlags >> ClockShift) & 3);
        s.hasAccel = sampleFlags & HasAccel;
        if (s.hasAccel)
            in >> s.accelX >> s.accelY >> s.accelZ;
        if (sampleFlags & HasCar) {
            quint64 car = 0;
            in >> s.steeringDeg >> car;
            s.car = car;
        }
    }
    // Every byte accounted for, none missing.
    return in.status() == QDataStream::Ok && in.atEnd();
}

// Moves the device past the bytes it compares, so a caller that wants to read the store must go
// back to the start. A shorter file gives false.
bool startsLikeStore(QIODevice &in)
{
    return in.read(kMagic.size()) == kMagic;
}

// Each header check returns at once with its reason, so nothing behind an unknown format is
// interpreted. The caller has to test state before using clips.
ReadResult read(QIODevice &in, const QString &card, const QByteArray &stamp)
{
    ReadResult result;
    if (in.size() > kMaxFileBytes) {
        result.reason = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
        return result;
    }
    QByteArray magic, fileStamp, fileCard;
    quint32 format = 0, count = 0;
    if (!readExact(in, kMagic.size(), magic) || magic != kMagic) {
        result.reason = QStringLiteral("not a clip store");
        return result;
    }
    if (!readU32(in, format) || format != kFormat) {
        result.reason = QStringLiteral("format %1, not %2").arg(format).arg(kFormat);
        return result;
    }
    if (!readBytes(in, kMaxStampBytes, fileStamp) || fileStamp != stamp) {
        result.reason = QStringLiteral("written by another version");
        return result;
    }
    if (!readBytes(in, kMaxCardBytes, fileCard) || fileCard != card.toUtf8()) {
        result.reason = QStringLiteral("the store of another card");
        return result;
    }
    if (!readU32(in, count) || count > quint32(kMaxClips)) {
        result.reason = QStringLiteral("a count of %1 clips").arg(count);
        return result;
    }
    // The header has matched, so the store counts as Loaded even if every clip proves damaged. A
    // nonzero ignored makes ClipCache::load() mark the store for rewriting.
    result.state = ReadResult::Loaded;
    // Every entry takes at least its length and checksum, so the file bounds the count too.
    result.clips.reserve(int(std::min<qint64>(count, in.bytesAvailable() / 8)));
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0, sum = 0;
        QByteArray bytes;
        // The 4 is the checksum behind the payload. Without a usable length the next frame cannot
        // be found, so the rest is given up: with 10 clips and a break at index 7, ignored grows
        // by 3.
        if (!readU32(in, length) || length > kMaxClipBytes || length + 4 > in.bytesAvailable() ||
            !readExact(in, length, bytes) || !readU32(in, sum)) {
            result.ignored += int(count - i);
            result.reason = QStringLiteral("cut short or misframed at clip %1").arg(i);
            return result;
        }
        StoredClip clip;
        // The frame itself was whole, so the next one can still be found and only this clip is
        // lost. The checksum is tested first, which spares decoding a damaged payload.
        if (crc32(bytes) != sum || !decodeClip(bytes, clip)) {
            ++result.ignored;
            result.reason = QStringLiteral("damaged clips");
            continue;
        }
        result.clips.append(clip);
    }
    return result;
}

namespace {

// What encodeClip() gives, without making it.
qint64 encodedSize(const StoredClip &clip)
{
    const ClipFacts &f = clip.facts;
    qint64 n = 2 + clip.path.toUtf8().size() + 8 + 8 + 1 + 8 + 8 + 3 * 8 + 8;
    n += 1 + std::min(f.track.form.toUtf8().size(), kMaxFormBytes) + 4;
    for (const TrackSample &s : f.track.samples)
        n += kSampleBytes + (s.hasAccel ? kAccelBytes : 0);
    return n;
}

} // namespace

// Returns how many clips were written, which can be fewer than given, or -1 when the device takes
// less than asked. It may then hold part of a store, and ClipCache::save() does not commit it.
int write(QIODevice &out, const QString &card, const QByteArray &stamp,
          const QVector<StoredClip> &clips)
{
    // Which clips fit, from their sizes, so that only one clip's bytes are held at a time.
    QByteArray header = kMagic;
    appendU32(header, kFormat);
    appendBytes(header, stamp.left(kMaxStampBytes));
    appendBytes(header, card.toUtf8().left(kMaxCardBytes));
    // The 4 stands for the clip count, which is appended only once the choice is made.
    qint64 total = header.size() + 4;
    QVector<int> chosen;
    for (int i = 0; i < clips.size() && chosen.size() < kMaxClips; ++i) {
        const StoredClip &clip = clips.at(i);
        const int pathBytes = clip.path.toUtf8().size();
        if (pathBytes == 0 || pathBytes > kMaxPathBytes || !clip.facts.lasting)
            continue;
        const qint64 size = encodedSize(clip);
        if (size > kMaxClipBytes)
            continue;
        // An oversized clip is merely skipped, but the first one that would pass the file limit
        // ends the choice, even if a smaller one follows. The 8 is the frame's length and
        // checksum.
        if (total + size + 8 > kMaxFileBytes)
            break;
        total += size + 8;
        chosen.append(i);
    }
    appendU32(header, quint32(chosen.size()));
    if (out.write(header) != header.size())
        return -1;
    for (const int i : chosen) {
        const QByteArray bytes = encodeClip(clips.at(i));
        QByteArray frame;
        appendU32(frame, quint32(bytes.size()));
        frame.append(bytes);
        // The checksum covers the payload alone, as read() expects, not the length in front of it.
        appendU32(frame, crc32(bytes));
        if (out.write(frame) != frame.size())
            return -1;
    }
    return chosen.size();
}

} // namespace clipstore
