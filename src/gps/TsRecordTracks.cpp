// Two camera forms in MPEG-TS private_stream_2 PES, beside Novatek's and LigoGPS's:
//
// DOD LS600W: from PES body offset 32, the 32-byte big-endian "$S" records of Nextbase 512G
// (signed degrees × 1e7, speed in metres per 100 s, course × 100, UTC with tenths of seconds).
//
// INNOVV (PID 0x300 on its cameras, found here by content): the PES body holds INNOVV's
// clockless 32-byte records, as in its MP4 freeGPS blocks; each PES is placed by the video
// beside it. No source names the stream id of these PES: private_stream_2 is assumed, as for
// every other camera's GPS PES.
#include "gps/CameraReaders.h"
#include "gps/FreeGpsDialects.h"
#include "gps/SampleTimes.h"
#include "gps/TsPackets.h"

namespace {

// A camera writes one GPS PES a second: 64 MB without one is no such stream.
constexpr qint64 kGiveUp = 64 << 20;
constexpr int kMaxSamples = 1 << 20;
constexpr int kPesHeader = 6;
constexpr int kDodFirst = kPesHeader + 32;

bool dodPes(const QByteArray &pes, QVector<TrackSample> &samples)
{
    return decodeSRecords(pes, kDodFirst, samples) > 0;
}

bool innovvPes(const QByteArray &pes, QVector<TrackSample> &samples)
{
    return decodeInnovvRecords(pes, kPesHeader, samples);
}

bool readPesForm(ByteSource &source, Track &track, const char *form,
                 bool (*decode)(const QByteArray &, QVector<TrackSample> &))
{
    track = Track();
    if (!looksLikeTransportStream(source))
        return false;
    int gpsPid = -1;
    QVector<TrackSample> samples;
    walkPrivatePes(
        source,
        [&](int pid, const QByteArray &pes, const TsPlace &place, bool &found) {
            if (gpsPid >= 0 && pid != gpsPid)
                return true;
            QVector<TrackSample> got;
            if (!decode(pes, got))
                return true;
            gpsPid = pid;
            found = true;
            for (TrackSample &s : got) {
                if (s.hasClock() && !samples.isEmpty() && samples.last().hasClock() &&
                    s.clockMs <= samples.last().clockMs)
                    continue; // restated
                s.time = place.videoTime;
                samples.append(s);
            }
            return samples.size() < kMaxSamples;
        },
        kGiveUp);
    if (samples.isEmpty())
        return false;
    dropImplausiblePlacement(samples);
    track.form = QString::fromLatin1(form);
    track.samples = samples;
    return true;
}

bool recognisePes(ByteSource &source, bool (*decode)(const QByteArray &, QVector<TrackSample> &))
{
    return looksLikeTransportStream(source) && anyPrivatePes(
                                                   source,
                                                   [&](const QByteArray &pes) {
                                                       QVector<TrackSample> got;
                                                       return decode(pes, got);
                                                   },
                                                   kGiveUp);
}

} // namespace

bool readDodTs(ByteSource &source, Track &track)
{
    return readPesForm(source, track, "dod-ts", dodPes);
}

bool readInnovvTs(ByteSource &source, Track &track)
{
    return readPesForm(source, track, "innovv-ts", innovvPes);
}

bool recogniseDodTs(ByteSource &source)
{
    return recognisePes(source, dodPes);
}

bool recogniseInnovvTs(ByteSource &source)
{
    return recognisePes(source, innovvPes);
}
