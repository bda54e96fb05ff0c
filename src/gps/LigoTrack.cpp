#include "gps/CameraReaders.h"
#include "gps/LigoText.h"
#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/SampleTimes.h"
#include "gps/TrackSampleReading.h"
#include "gps/TsPackets.h"

#include <QtEndian>

namespace {

constexpr int kMaxSamples = 1 << 20;
// The trailer's boxes walked back from the end: a plaintext and an encrypted directory seen,
// a few more allowed.
constexpr int kMaxTrailerBoxes = 16;
// A day at 1 Hz in 0x84-byte table is 11 MB.
constexpr qint64 kMaxDirectory = 16 << 20;
constexpr int kSlot = 0x84;
// An "ssmd" fix sample is under 200 bytes; a larger one is read only this far.
constexpr qint64 kMaxSsmdSample = 4096;
// A camera writes one fix PES a second; none in the first 64 MB means none at all.
constexpr qint64 kTsGiveUp = 64 << 20;

const QByteArray kInfo("LIGOGPSINFO\0", 12);

quint32 u32be(const QByteArray &b, int at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// A restated record (same second, same position) is dropped. Two different positions in one
// second are both kept: the camera's clock then skips a second elsewhere, and each record
// is its own second of the recording.
void append(QVector<TrackSample> &samples, const TrackSample &s)
{
    if (!samples.isEmpty()) {
        const TrackSample &last = samples.last();
        const bool samePosition = (last.latitude == s.latitude && last.longitude == s.longitude) ||
                                  (!last.valid && !s.valid);
        if (last.clockMs == s.clockMs && samePosition)
            return;
    }
    samples.append(s);
}

bool isFooterMark(const QByteArray &m)
{
    return m == "####" || m == "****" || m == "&&&&";
}

void readDirectory(ByteSource &source, qint64 offset, qint64 size, QVector<TrackSample> &samples)
{
    // "LIGOGPSINFO" + five spaces marks the plaintext directory; the encrypted one ("\0" after
    // the name) restates it and is skipped.
    const QByteArray head = source.read(offset + 8, 20);
    if (head.size() < 20 || !head.startsWith("LIGOGPSINFO     "))
        return;
    const qint64 room = (qMin(size, kMaxDirectory) - 28) / kSlot;
    const qint64 count = qMin<qint64>(u32be(head, 16), room);
    if (count <= 0)
        return;
    const QByteArray table = source.read(offset + 28, count * kSlot);
    for (qint64 i = 0; i + 1 <= table.size() / kSlot && samples.size() < kMaxSamples; ++i) {
        const QByteArray slot = table.mid(int(i * kSlot), kSlot);
        if (slot.startsWith("####"))
            break;
        TrackSample s;
        // The camera's own clock, the one in the file name.
        if (parseLigoText(slot.mid(4), TrackClock::Local, s))
            append(samples, s);
    }
}

} // namespace

bool recogniseLigoTrailer(ByteSource &source)
{
    const QByteArray footer = source.read(source.size() - 8, 8);
    return source.size() >= 16 && footer.size() == 8 && isFooterMark(footer.left(4)) &&
           u32be(footer, 4) >= 8;
}

bool readLigoTrailer(ByteSource &source, Track &track)
{
    track = Track();
    QVector<qint64> boxes, sizes;
    qint64 end = source.size();
    for (int n = 0; n < kMaxTrailerBoxes; ++n) {
        const QByteArray footer = source.read(end - 8, 8);
        if (end < 16 || footer.size() != 8 || !isFooterMark(footer.left(4)))
            break;
        const qint64 size = u32be(footer, 4);
        if (size < 8)
            break;
        // The box before the footer: writers differ on whether its size counts the footer and
        // pad to 4 bytes, so its header is looked for a few bytes either side.
        qint64 at = -1;
        for (qint64 candidate = end - 16 - size; candidate <= end - size + 8; candidate += 4) {
            const QByteArray header = source.read(candidate, 8);
            if (candidate >= 0 && header.size() == 8 && u32be(header, 0) == size &&
                header.mid(4) == "SKIP") {
                at = candidate;
                break;
            }
        }
        if (at < 0)
            break;
        boxes.prepend(at);
        sizes.prepend(size);
        end = at;
    }
    QVector<TrackSample> samples;
    for (int i = 0; i < boxes.size(); ++i)
        readDirectory(source, boxes[i], sizes[i], samples);
    if (samples.isEmpty())
        return false;
    track.form = QStringLiteral("ligogps-trailer");
    track.samples = samples;
    return true;
}

namespace {

// A PES of the form: plain text after a lower-case mode word, or the enciphered record.
bool isLigoPes(const QByteArray &pes)
{
    const QByteArray body = pes.mid(6);
    const int colon = body.indexOf(':');
    bool plain = colon > 0 && colon <= 16;
    for (int i = 0; plain && i < colon; ++i)
        plain = body[i] >= 'a' && body[i] <= 'z';
    if (plain)
        return true;
    const int info = body.left(64).indexOf(kInfo);
    const int record = info < 0 ? -1 : body.indexOf("####", info + kInfo.size());
    return record >= 0 && record <= info + 0x40;
}

} // namespace

bool recogniseLigoTs(ByteSource &source)
{
    return anyPrivatePes(source, isLigoPes, kTsGiveUp);
}

bool recogniseLigoSsmd(ByteSource &source)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.sampleEntry != fourcc("ssmd"))
            continue;
        for (int i = 0; i < t.sampleCount() && i < trackreading::kRecogniseSamples; ++i) {
            const QByteArray bytes = mp4Sample(source, t, i, kMaxSsmdSample);
            const int at = bytes.indexOf(kInfo);
            const int record = at < 0 ? -1 : bytes.indexOf("####", at + kInfo.size());
            if (record >= 0 && record <= at + 0x40)
                return true;
        }
    }
    return false;
}

bool readLigoTs(ByteSource &source, Track &track)
{
    track = Track();
    if (!looksLikeTransportStream(source))
        return false;
    QVector<TrackSample> samples, deciphered;
    walkPrivatePes(
        source,
        [&](int, const QByteArray &pes, const TsPlace &place, bool &found) {
            // Each second comes twice: as plain text after a mode word ("normal:…"), read
            // first, and enciphered ("LIGOGPSINFO\0 …####…", also in a "skip" box), read only
            // where a stream has no plain text.
            const QByteArray body = pes.mid(6);
            TrackSample s;
            const int colon = body.indexOf(':');
            bool plain = colon > 0 && colon <= 16;
            for (int i = 0; plain && i < colon; ++i)
                plain = body[i] >= 'a' && body[i] <= 'z';
            if (plain && parseLigoText(body.mid(colon + 1), TrackClock::Local, s)) {
                s.time = place.videoTime;
                append(samples, s);
            } else {
                const int info = body.left(64).indexOf(kInfo);
                const int record = info < 0 ? -1 : body.indexOf("####", info + kInfo.size());
                if (record < 0 || record > info + 0x40 ||
                    !parseLigoText(decryptLigoRecord(body.mid(record)), TrackClock::Local, s))
                    return true;
                s.time = place.videoTime;
                append(deciphered, s);
            }
            found = true;
            return samples.size() < kMaxSamples && deciphered.size() < kMaxSamples;
        },
        kTsGiveUp);
    if (samples.isEmpty())
        samples = deciphered;
    if (samples.isEmpty())
        return false;
    dropImplausiblePlacement(samples);
    track.form = QStringLiteral("ligogps-ts");
    track.samples = samples;
    return true;
}

bool readLigoSsmd(ByteSource &source, Track &track)
{
    track = Track();
    // "ssmd" tracks carry other things too (SigmaStar 40-byte fixes, other cameras' records,
    // JPEG previews): only samples with the LIGOGPSINFO literal are this form.
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.sampleEntry != fourcc("ssmd"))
            continue;
        QVector<TrackSample> samples;
        for (int i = 0; i < t.sampleCount(); ++i) {
            const QByteArray bytes = mp4Sample(source, t, i, kMaxSsmdSample);
            const int at = bytes.indexOf(kInfo);
            if (at < 0)
                continue;
            const int record = bytes.indexOf("####", at + kInfo.size());
            if (record < 0 || record > at + 0x40)
                continue;
            TrackSample s;
            // Knots (the text has no unit) and UTC. Coordinates as written: the one real file
            // checked against its known place was right without the "un-fuzzing" a header
            // rule would apply to it, and a wrong un-fuzz moves a fix tens of km.
            if (!parseLigoText(decryptLigoRecord(bytes.mid(record)), TrackClock::Utc, s))
                continue;
            if (i < t.times.size())
                s.time = t.times[i];
            append(samples, s);
        }
        if (!samples.isEmpty()) {
            track.form = QStringLiteral("ligogps-ssmd");
            track.samples = samples;
            return true;
        }
    }
    return false;
}
