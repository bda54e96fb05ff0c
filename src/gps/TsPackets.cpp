#include "gps/TsPackets.h"

#include <QHash>

#include <cmath>
#include <cstring>

namespace {

constexpr int kPacket = 188;
constexpr qint64 kChunk = kPacket * 2048;
// Sync bytes that must follow each other before a position counts as a packet start.
constexpr int kSyncRun = 3;
// PES put together at one time: cameras use one or two PIDs; hostile streams get no more.
constexpr int kMaxPids = 64;

bool syncedAt(const QByteArray &bytes, int at)
{
    for (int i = 0; i < kSyncRun; ++i) {
        const int p = at + i * kPacket;
        if (p >= bytes.size())
            return i > 0; // the end of the data: what is there was in step
        if (bytes[p] != 0x47)
            return false;
    }
    return true;
}

// The first packet start at or after `from` in `bytes`, or -1.
int findSync(const QByteArray &bytes, int from)
{
    for (int at = from; at < bytes.size(); ++at)
        if (bytes[at] == 0x47 && syncedAt(bytes, at))
            return at;
    return -1;
}

struct Pending
{
    QByteArray pes;
    int expected = 0; // whole PES size from its header
};

// The PTS of a video PES start (stream ids 0xE0..0xEF), into `place`.
void videoPts(const char *payload, int length, qint64 &firstPts, TsPlace &place)
{
    const auto *p = reinterpret_cast<const uchar *>(payload);
    if (length < 14 || p[0] || p[1] || p[2] != 1 || (p[3] & 0xf0) != 0xe0 || !(p[7] & 0x80) ||
        (p[9] & 0xf1) < 0x21)
        return;
    const qint64 pts = (qint64(p[9] & 0x0e) << 29) | (qint64(p[10]) << 22) |
                       (qint64(p[11] & 0xfe) << 14) | (qint64(p[12]) << 7) | (p[13] >> 1);
    if (firstPts < 0)
        firstPts = pts;
    // The 33-bit clock wraps after 26.5 hours.
    const qint64 ticks = (pts - firstPts) & ((qint64(1) << 33) - 1);
    place.videoTime = ticks / 90000.0;
}

} // namespace

bool looksLikeTransportStream(ByteSource &source)
{
    const QByteArray head = source.read(0, kPacket * 8);
    const int at = findSync(head, 0);
    return at >= 0 && at < kPacket && head.size() >= at + kSyncRun * kPacket;
}

void walkPrivatePes(ByteSource &source, const PesHandler &onPes, qint64 giveUpAfter, int maxPes)
{
    qint64 firstPts = -1;
    TsPlace place{std::nan("")};
    QHash<int, Pending> pending;
    bool found = false;
    qint64 base = 0;
    const qint64 size = source.size();
    while (base < size) {
        if (!found && base >= giveUpAfter)
            return;
        const QByteArray chunk = source.read(base, kChunk);
        if (chunk.size() < kPacket)
            return;
        int at = findSync(chunk, 0);
        for (; at >= 0 && at + kPacket <= chunk.size(); at += kPacket) {
            if (chunk[at] != 0x47) {
                at = findSync(chunk, at);
                if (at < 0 || at + kPacket > chunk.size())
                    break;
            }
            const auto *p = reinterpret_cast<const uchar *>(chunk.constData()) + at;
            const bool start = p[1] & 0x40;
            const int pid = ((p[1] & 0x1f) << 8) | p[2];
            const int control = (p[3] >> 4) & 3;
            if (!(control & 1))
                continue; // no payload
            int offset = 4;
            if (control & 2)
                offset += 1 + p[4];
            if (offset >= kPacket)
                continue;
            const char *payload = reinterpret_cast<const char *>(p) + offset;
            const int length = kPacket - offset;
            // Only private_stream_2 PES are put together; every other packet is passed over
            // without a copy.
            if (start) {
                videoPts(payload, length, firstPts, place);
                pending.remove(pid);
                if (length >= 6 && std::memcmp(payload, "\0\0\1\xbf", 4) == 0) {
                    const int pesLength = (uchar(payload[4]) << 8) | uchar(payload[5]);
                    if (pesLength > 0 && pesLength + 6 <= maxPes && pending.size() < kMaxPids) {
                        Pending &next = pending[pid];
                        next.expected = pesLength + 6;
                        next.pes = QByteArray(payload, length);
                    }
                }
            } else {
                if (pending.isEmpty())
                    continue;
                auto it = pending.find(pid);
                if (it == pending.end())
                    continue;
                it->pes.append(payload, length);
            }
            auto it = pending.find(pid);
            if (it != pending.end() && it->pes.size() >= it->expected) {
                const QByteArray pes = it->pes.left(it->expected);
                pending.erase(it);
                if (!onPes(pid, pes, place, found))
                    return;
            }
        }
        // The last chunk of the file ends the walk whatever it held (a cut file ends in zeros).
        if (chunk.size() < kChunk)
            return;
        // Continue at the first packet not walked in this chunk; with no packet start in it,
        // a sync byte may still sit in the last packet's span. Always forward.
        base += at >= 0 ? at : chunk.size() - kPacket;
    }
}

bool anyPrivatePes(ByteSource &source, const std::function<bool(const QByteArray &)> &test,
                   qint64 giveUpAfter)
{
    if (!looksLikeTransportStream(source))
        return false;
    bool seen = false;
    walkPrivatePes(
        source,
        [&](int, const QByteArray &pes, const TsPlace &, bool &found) {
            seen = found = test(pes);
            return !seen;
        },
        giveUpAfter);
    return seen;
}
