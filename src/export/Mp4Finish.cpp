/*
 * Takes a finished MP4 or MOV whose index (moov) is its last box and puts the index, and the GPS
 * samples if there are any, right after the ftyp. moveIndexToFront() lists the top-level boxes,
 * reads the moov into memory and has rewrite() rebuild it with every chunk offset raised by the
 * distance the media data will move. That distance depends on the rebuilt index's own length, so
 * the layout is repeated until both agree. Only then is the file changed: room is made by
 * inserting blocks or by copying, the new head is written, and the old index is cut off the end.
 */
#include "export/Mp4Finish.h"

#include "export/ExportError.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// 536,870,912 bytes, which also keeps positions inside the index within an int.
constexpr qint64 kMaxIndex = 512 << 20; // an index this large is no export of ours

// No bounds check here or in rd64: the caller makes sure the bytes from `at` on exist.
quint32 rd32(const QByteArray &b, int at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}

quint64 rd64(const QByteArray &b, int at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(b.constData() + at));
}

void put32(QByteArray &b, quint32 v)
{
    uchar d[4];
    qToBigEndian(v, d);
    b.append(reinterpret_cast<const char *>(d), 4);
}

void put64(QByteArray &b, quint64 v)
{
    uchar d[8];
    qToBigEndian(v, d);
    b.append(reinterpret_cast<const char *>(d), 8);
}

void set32(QByteArray &b, int at, quint32 v)
{
    qToBigEndian(v, reinterpret_cast<uchar *>(b.data() + at));
}

// The size field counts its own 8 header bytes: a payload of 20 gives 28. It has 32 bits, so the
// payload must stay below 4 GiB.
QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray b;
    put32(b, quint32(payload.size() + 8));
    b.append(type, 4);
    return b + payload;
}

// Version and flags share one word, the version in the top byte and the flags in the lower 24
// bits.
QByteArray fullBox(const char *type, int version, quint32 flags, const QByteArray &payload)
{
    QByteArray head;
    put32(head, (quint32(version) << 24) | (flags & 0xFFFFFF));
    return box(type, head + payload);
}

// The payload starts after the header, whether that was 8 or 16 bytes long.
struct Child
{
    QByteArray type;
    QByteArray payload;
};

// The boxes inside `body`; false when one runs past its end.
bool children(const QByteArray &body, std::vector<Child> &out)
{
    int at = 0;
    while (at < body.size()) {
        if (at + 8 > body.size())
            return false;
        qint64 size = rd32(body, at);
        int header = 8;
        // A size of 1 means the real size follows the type as 64 bits; 0 means the box reaches to
        // the end of its parent.
        if (size == 1) {
            if (at + 16 > body.size())
                return false;
            size = qint64(rd64(body, at + 8));
            header = 16;
        } else if (size == 0) {
            size = body.size() - at;
        }
        // A size below the header's would stop the loop from moving forward, so it counts as
        // damage.
        if (size < header || at + size > body.size())
            return false;
        out.push_back({body.mid(at + 4, 4), body.mid(at + header, int(size - header))});
        at += int(size);
    }
    return true;
}

// State of one layout pass. `shift` and `wide` are set before it and decide the offsets written;
// the rest is gathered from the boxes on the way.
struct Rewrite
{
    qint64 shift = 0;
    bool wide = false; // every chunk offset as 64 bits
    qint64 maxOffset = 0;
    int offsets = 0;
    quint32 movieScale = 1000;
    quint64 movieDuration = 0;
    quint32 nextTrack = 1;
};

// Appends the rebuilt box to `out`, going down into the containers that lead to the chunk offsets.
// Other boxes are copied with their payload unchanged.
bool rewrite(const QByteArray &type, const QByteArray &payload, Rewrite &r, QByteArray &out,
             QString *error)
{
    static const QList<QByteArray> containers = {"moov", "trak", "mdia", "minf", "stbl"};
    if (containers.contains(type)) {
        std::vector<Child> kids;
        if (!children(payload, kids))
            return failWith(error, QStringLiteral("the written index is damaged"));
        QByteArray body;
        for (const Child &k : kids)
            if (!rewrite(k.type, k.payload, r, body, error))
                return false;
        out += box(type.constData(), body);
        return true;
    }
    if (type == "stco" || type == "co64") {
        if (payload.size() < 8)
            return failWith(error, QStringLiteral("the written index is damaged"));
        const quint32 count = rd32(payload, 4);
        const int width = type == "stco" ? 4 : 8;
        // Checked in 64 bits before the loop, so a huge count neither wraps nor leads to reads
        // past the table.
        if (qint64(count) * width + 8 > payload.size())
            return failWith(error, QStringLiteral("the written index is damaged"));
        QByteArray body;
        put32(body, count);
        for (quint32 i = 0; i < count; ++i) {
            // Offsets count from the start of the file, so each one grows by the shift: 5000
            // becomes 9096 with a shift of 4096. The table's width on output follows `wide`, not
            // the width it was read with.
            const qint64 at =
                width == 4 ? rd32(payload, 8 + 4 * int(i)) : qint64(rd64(payload, 8 + 8 * int(i)));
            const qint64 moved = at + r.shift;
            r.maxOffset = std::max(r.maxOffset, moved);
            ++r.offsets;
            if (r.wide)
                put64(body, quint64(moved));
            else
                put32(body, quint32(moved));
        }
        out += fullBox(r.wide ? "co64" : "stco", 0, 0, body);
        return true;
    }
    if (type == "mvhd" && payload.size() >= 100) {
        const int version = quint8(payload[0]);
        // Version 1 stores the two dates before the time scale in 8 bytes each rather than 4: 4 +
        // 16 = 20 against 4 + 8 = 12.
        const int scaleAt = version == 1 ? 20 : 12;
        if (payload.size() >= (version == 1 ? 112 : 100)) {
            r.movieScale = std::max<quint32>(1, rd32(payload, scaleAt));
            r.movieDuration =
                version == 1 ? rd64(payload, scaleAt + 4) : rd32(payload, scaleAt + 4);
            // The next track id is the last field in both versions.
            const int nextAt = payload.size() - 4;
            r.nextTrack = rd32(payload, nextAt);
        }
    }
    out += box(type.constData(), payload);
    return true;
}

// The GPS track's box; `dataAt` is where its samples' bytes start in the file.
QByteArray gpsTrack(const QVector<GpmfSample> &gps, const Rewrite &r, quint32 trackId,
                    qint64 dataAt, bool wide)
{
    // The track counts in milliseconds.
    const quint32 scale = 1000;
    std::vector<quint32> durations;
    quint64 total = 0;
    for (const GpmfSample &s : gps) {
        // Each duration is the rounded end less the total so far, so rounding errors do not add
        // up: three samples of a third of a second end at 333, 667 and 1000 and last 333, 334 and
        // 333. The minimum of 1 keeps a sample from having no duration.
        const quint64 end = quint64(std::llround((s.start + s.duration) * scale));
        const quint32 d = quint32(std::max<qint64>(1, qint64(end) - qint64(total)));
        durations.push_back(d);
        total += d;
    }
    // The track header counts in the movie's time scale, not the track's: 5000 ms at a scale of
    // 600 are 3000.
    const quint64 movieDuration = total * r.movieScale / scale;

    QByteArray tkhd;
    put32(tkhd, 0); // created
    put32(tkhd, 0); // modified
    put32(tkhd, trackId);
    put32(tkhd, 0);
    put32(tkhd, quint32(movieDuration));
    tkhd += QByteArray(8, '\0'); // reserved
    tkhd += QByteArray(4, '\0'); // layer, alternate group
    tkhd += QByteArray(4, '\0'); // volume, reserved
    for (quint32 v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        put32(tkhd, v);          // unity matrix
    tkhd += QByteArray(8, '\0'); // width, height

    QByteArray mdhd;
    put32(mdhd, 0);
    put32(mdhd, 0);
    put32(mdhd, scale);
    put32(mdhd, quint32(total));
    mdhd += QByteArray("\x55\xC4\0\0", 4); // language "und"

    QByteArray hdlr(4, '\0');
    hdlr += "meta";
    hdlr += QByteArray(12, '\0');
    // The 9 bytes include the zero that ends the name.
    hdlr += QByteArray("GPMF GPS\0", 9);

    QByteArray dref;
    put32(dref, 1);
    // Flag 1 says the media data is in this same file, so no location follows.
    dref += fullBox("url ", 0, 1, QByteArray());
    const QByteArray dinf = box("dinf", fullBox("dref", 0, 0, dref));

    QByteArray entry(6, '\0');
    entry += QByteArray("\0\1", 2); // data reference 1
    QByteArray stsd;
    put32(stsd, 1);
    stsd += box("gpmd", entry);

    QByteArray stts;
    // The time table stores runs of equal durations: 1000, 1000, 1000 is one entry (3, 1000),
    // while 333, 334, 333 takes three.
    std::vector<std::pair<quint32, quint32>> runs;
    for (quint32 d : durations) {
        if (!runs.empty() && runs.back().second == d)
            ++runs.back().first;
        else
            runs.push_back({1, d});
    }
    put32(stts, quint32(runs.size()));
    for (const auto &run : runs) {
        put32(stts, run.first);
        put32(stts, run.second);
    }
    // All samples form one chunk, so a single offset is enough. This needs the payloads to lie
    // back to back in the order of `gps`, as moveIndexToFront() joins them.
    QByteArray stsc;
    put32(stsc, 1);
    put32(stsc, 1);
    put32(stsc, quint32(gps.size()));
    put32(stsc, 1);
    QByteArray stsz;
    // Zero means there is no common sample size; one size per sample follows.
    put32(stsz, 0);
    put32(stsz, quint32(gps.size()));
    for (const GpmfSample &s : gps)
        put32(stsz, quint32(s.payload.size()));
    // The width depends on `wide` alone, not on the value, so the track's length can be measured
    // before `dataAt` is known.
    QByteArray chunk;
    put32(chunk, 1);
    if (wide)
        put64(chunk, quint64(dataAt));
    else
        put32(chunk, quint32(dataAt));

    const QByteArray stbl =
        box("stbl", fullBox("stsd", 0, 0, stsd) + fullBox("stts", 0, 0, stts) +
                        fullBox("stsc", 0, 0, stsc) + fullBox("stsz", 0, 0, stsz) +
                        fullBox(wide ? "co64" : "stco", 0, 0, chunk));
    const QByteArray minf = box("minf", fullBox("nmhd", 0, 0, QByteArray()) + dinf + stbl);
    const QByteArray mdia =
        box("mdia", fullBox("mdhd", 0, 0, mdhd) + fullBox("hdlr", 0, 0, hdlr) + minf);
    return box("trak", fullBox("tkhd", 0, 1, tkhd) + mdia);
}

// Position and size of a box in the file, its header included.
struct TopBox
{
    QByteArray type;
    qint64 at = 0, size = 0;
};

// The file system's block, when it is one that space can be inserted in by (a power of two up
// to 64 KiB); 0 otherwise.
qint64 insertBlock(int fd)
{
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const qint64 b = st.st_blksize;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 6144 & 6143 is
    // 4096.
    return b > 0 && b <= 65536 && (b & (b - 1)) == 0 ? b : 0;
}

// Inserts `length` bytes at the start of the file without moving its data, where the file
// system can (ext4, XFS); false where it cannot, and the data is then moved by copying.
bool insertAtStart(int fd, qint64 length)
{
#ifdef FALLOC_FL_INSERT_RANGE
    // The system call takes only whole blocks, which is why the shift is rounded to them
    // beforehand.
    return ::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, off_t(length)) == 0;
#else
    (void)fd;
    (void)length;
    return false;
#endif
}

} // namespace

// Up to the insertion or the first copied piece the file is only read, so a failure before that
// leaves it as it was. `cancel` may be null and is looked at between copied pieces.
bool moveIndexToFront(const QString &path, const QVector<GpmfSample> &gps,
                      const std::atomic<bool> *cancel, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return failWith(error,
                        QStringLiteral("cannot reopen %1: %2").arg(path, file.errorString()));
    const qint64 length = file.size();
    std::vector<TopBox> boxes;
    for (qint64 at = 0; at < length;) {
        if (!file.seek(at))
            return failWith(error, QStringLiteral("cannot read back %1").arg(path));
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return failWith(error, QStringLiteral("the written file is damaged"));
        qint64 size = rd32(head, 0);
        if (size == 1 && head.size() == 16)
            size = qint64(rd64(head, 8));
        else if (size == 0)
            size = length - at;
        if (size < 8 || at + size > length)
            return failWith(error, QStringLiteral("the written file is damaged"));
        boxes.push_back({head.mid(4, 4), at, size});
        at += size;
    }
    // Whatever lies between the ftyp and the moov is moved as one stretch, so only the two ends
    // need to be in place.
    if (boxes.size() < 2 || boxes.front().type != "ftyp" || boxes.back().type != "moov" ||
        boxes.back().size > kMaxIndex)
        return failWith(error, QStringLiteral("the written file is not laid out as expected"));
    const TopBox moovBox = boxes.back();
    const qint64 dataStart = boxes.front().size;
    file.seek(moovBox.at);
    const QByteArray moov = file.read(moovBox.size);
    // Comparing the 32-bit size also rules out a moov with a 16-byte header; the payload can then
    // be taken from byte 8.
    if (moov.size() != moovBox.size || rd32(moov, 0) != moovBox.size)
        return failWith(error, QStringLiteral("cannot read back the index of %1").arg(path));

    QByteArray gpsData;
    for (const GpmfSample &s : gps)
        gpsData += s.payload;
    const QByteArray gpsMdat = gps.isEmpty() ? QByteArray() : box("mdat", gpsData);

    // The media data moves up by a whole number of the file system's blocks, the index and a
    // free box after it filling the rest: where the file system can insert blocks at the start,
    // nothing is then copied (an export of gigabytes is not written twice).
    const qint64 block = insertBlock(file.handle());
    // The 8 reserves room for the free box's header, so the gap is never too small for one: with
    // blocks of 4096, a need of 10000 gives 12288, leaving 2288. Without usable blocks the shift
    // is exactly the need.
    auto shiftFor = [&](qint64 need) {
        return block > 0 ? (need + 8 + block - 1) / block * block : need;
    };

    // The index's length moves every chunk, and the offsets' width can change its length:
    // laid out until the shift it gives is the shift it was laid out with.
    Rewrite r;
    QByteArray index;
    // The first pass starts from a shift of 0 and only finds the real one; the second normally
    // confirms it. Going over to 64-bit offsets lengthens the tables and can take another pass.
    for (int pass = 0; pass < 4 && index.isEmpty(); ++pass) {
        Rewrite attempt = r;
        attempt.maxOffset = 0;
        QByteArray moovOut;
        if (!rewrite("moov", moov.mid(8), attempt, moovOut, error))
            return false;
        qint64 gpsAt = 0;
        if (!gps.isEmpty()) {
            // Measured with a placeholder offset, because the real one depends on this length. The
            // samples then start after the ftyp, the enlarged moov and the 8-byte header of their
            // own mdat.
            const int trackSize = gpsTrack(gps, attempt, attempt.nextTrack, 0, attempt.wide).size();
            gpsAt = dataStart + moovOut.size() + trackSize + 8;
            moovOut = box("moov", moovOut.mid(8) + gpsTrack(gps, attempt, attempt.nextTrack, gpsAt,
                                                            attempt.wide));
        }
        const qint64 shift = shiftFor(moovOut.size() + gpsMdat.size());
        // The largest offset was computed with the old shift; that is taken off and the new one
        // added before checking whether 32 bits still hold it.
        const qint64 largest = std::max(attempt.maxOffset - attempt.shift + shift, gpsAt);
        const bool wide = attempt.wide || largest > 0xFFFFFFFFLL;
        // Accepted only if the pass was written with the very values it leads to; otherwise its
        // offsets are wrong and it is discarded.
        if (shift == r.shift && wide == r.wide)
            index = moovOut;
        r.shift = shift;
        r.wide = wide;
        r.nextTrack = attempt.nextTrack;
        r.movieScale = attempt.movieScale;
    }
    if (index.isEmpty())
        return failWith(error, QStringLiteral("the index could not be laid out"));
    // The movie's next track id, past the GPS track.
    if (!gps.isEmpty()) {
        const int mvhd = index.indexOf("mvhd");
        if (mvhd > 4) {
            // The id is the last word of the box, whatever its version: a box starting at 8 with
            // size 108 has it at 112.
            const int size = int(rd32(index, mvhd - 4));
            set32(index, mvhd - 4 + size - 4, r.nextTrack + 1);
        }
    }

    // Move the media data up by the index's length: blocks inserted at the start (the ftyp then
    // written again before the index), or copied from the end down in fixed steps.
    const qint64 shift = r.shift;
    const qint64 moveEnd = moovBox.at;
    // Zero when the shift is exactly the need; otherwise the free box makes the head exactly
    // `shift` bytes long.
    const qint64 padding = shift - index.size() - gpsMdat.size();
    QByteArray head;
    qint64 headAt = dataStart;
    if (padding > 0) {
        if (padding < 8)
            return failWith(error, QStringLiteral("the index could not be laid out"));
        QByteArray pad(int(padding), '\0');
        set32(pad, 0, quint32(padding));
        pad.replace(4, 4, "free");
        head = index + gpsMdat + pad;
    } else {
        head = index + gpsMdat;
    }
    // Kept in memory before the insertion, which pushes the ftyp away from the start of the file.
    QByteArray ftyp;
    if (!file.seek(0) || (ftyp = file.read(dataStart)).size() != dataStart)
        return failWith(error, QStringLiteral("cannot read back %1").arg(path));
    // Where the insertion is refused, the copying below uses the same shift, so the offsets in the
    // index hold either way.
    const bool inserted = block > 0 && file.flush() && insertAtStart(file.handle(), shift);
    if (inserted) {
        // Everything moved up by `shift`: the ftyp goes first again, the index after it.
        head = ftyp + head;
        headAt = 0;
    }
    std::vector<char> buffer(inserted ? 0 : 4 << 20);
    // The last piece goes first, as the target overlaps the data that lies above its source. From
    // the front, a piece would overwrite bytes not yet read. After an insertion the loop does not
    // run.
    for (qint64 end = inserted ? dataStart : moveEnd; end > dataStart;) {
        if (cancel && cancel->load())
            return failWith(error, QStringLiteral("cancelled"));
        const qint64 begin = std::max(dataStart, end - qint64(buffer.size()));
        const qint64 n = end - begin;
        if (!file.seek(begin) || file.read(buffer.data(), n) != n)
            return failWith(
                error, QStringLiteral("cannot read back %1: %2").arg(path, file.errorString()));
        if (!file.seek(begin + shift) || file.write(buffer.data(), n) != n)
            return failWith(error,
                            QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
        end = begin;
    }
    // In the copied case this fills the gap left behind the ftyp. In the inserted case it covers
    // the new blocks and also the displaced old ftyp, which ends where the media data begins.
    if (!file.seek(headAt) || file.write(head) != head.size() || !file.flush())
        return failWith(error,
                        QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    // The media data now ends here; what is left of the old index behind it is dropped.
    if (!file.resize(moveEnd + shift))
        return failWith(error,
                        QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    return true;
}
