// The telemetry a Tesla writes into its pictures' SEI, read by walking the length-prefixed NAL
// units of the video samples: only each unit's length and header are read, and only SEI units
// whole, so no picture is decoded and little of the file is touched.
#include "gps/CameraReaders.h"

#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/SeiMessages.h"
#include "gps/TeslaTelemetry.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// Telemetry is in every picture: a clip whose first pictures carry none has none.
constexpr int kProbePictures = 90;
// An SEI unit larger than this is no telemetry (a message is some 100 bytes); it is skipped.
constexpr qint64 kMaxSeiBytes = 64 * 1024;
// A sample with more units than this is broken; the rest of it is skipped.
constexpr int kMaxUnitsPerSample = 512;
// The bytes read at once from a sample: a telemetry unit and the next unit's header fit.
constexpr qint64 kWindow = 512;

enum class Codec
{
    H264,
    Hevc,
};

bool videoCodec(const Mp4Track &t, Codec &codec)
{
    if (t.handler != fourcc("vide"))
        return false;
    if (t.sampleEntry == fourcc("avc1") || t.sampleEntry == fourcc("avc3"))
        codec = Codec::H264;
    else if (t.sampleEntry == fourcc("hvc1") || t.sampleEntry == fourcc("hev1"))
        codec = Codec::Hevc;
    else
        return false;
    return true;
}

// The size of a NAL unit's length prefix, from avcC or hvcC; 4 (what cars write) when the
// configuration cannot be read.
int lengthSize(ByteSource &source, const Mp4Track &t, Codec codec)
{
    // A visual sample entry: 8 header bytes and 78 of fields, then its child boxes.
    constexpr qint64 kVisualEntryFields = 8 + 78;
    const qint64 begin = t.sampleEntryOffset + kVisualEntryFields;
    const qint64 end = t.sampleEntryOffset + t.sampleEntrySize;
    Mp4Box config;
    const bool avc = codec == Codec::H264;
    if (t.sampleEntrySize <= kVisualEntryFields ||
        !mp4FindChild(source, begin, end, avc ? fourcc("avcC") : fourcc("hvcC"), config))
        return 4;
    const qint64 at = avc ? 4 : 21; // lengthSizeMinusOne in the low two bits
    const QByteArray b = source.read(config.payloadOffset() + at, 1);
    if (b.size() != 1 || config.payloadSize() <= at)
        return 4;
    const int size = (quint8(b[0]) & 3) + 1;
    return size == 3 ? 4 : size; // 3 is not allowed
}

bool isSei(Codec codec, quint8 header)
{
    if (codec == Codec::H264)
        return (header & 0x1F) == kH264Sei;
    const int type = (header >> 1) & 0x3F;
    return type == kHevcPrefixSei || type == kHevcSuffixSei;
}

// Reads the telemetry of one sample into `sample`; false when it carries none.
bool sampleTelemetry(ByteSource &source, qint64 offset, qint64 size, int prefix, Codec codec,
                     bool &sawMarker, TrackSample &sample)
{
    const int headerBytes = codec == Codec::H264 ? 1 : 2;
    QByteArray window;
    qint64 windowAt = 0;
    qint64 pos = 0;
    for (int units = 0; units < kMaxUnitsPerSample && pos + prefix + headerBytes <= size; ++units) {
        if (pos < windowAt || pos + prefix + headerBytes > windowAt + window.size()) {
            windowAt = pos;
            window = source.read(offset + pos, qMin(kWindow, size - pos));
            if (window.size() < prefix + headerBytes)
                return false;
        }
        const uchar *p = reinterpret_cast<const uchar *>(window.constData()) + (pos - windowAt);
        quint64 length = 0;
        for (int i = 0; i < prefix; ++i)
            length = (length << 8) | p[i];
        if (length < quint64(headerBytes) || length > quint64(size - pos - prefix))
            return false; // a broken prefix: the rest of the sample cannot be found
        const qint64 unitAt = pos + prefix;
        pos = unitAt + qint64(length);
        if (!isSei(codec, p[prefix]) || qint64(length) > kMaxSeiBytes)
            continue;
        QByteArray unit;
        if (unitAt + qint64(length) <= windowAt + window.size())
            unit = window.mid(int(unitAt - windowAt), int(length));
        else
            unit = source.read(offset + unitAt, qint64(length));
        if (unit.size() != qint64(length))
            return false;
        for (const QByteArray &payload :
             seiPayloads(nalPayload(unit, headerBytes), kSeiUserDataUnregistered)) {
            if (!isTeslaTelemetry(payload))
                continue;
            sawMarker = true;
            if (decodeTeslaTelemetry(payload, sample))
                return true;
        }
    }
    return false;
}

// The first video track in H.264 or H.265, with its codec and length-prefix size.
struct Video
{
    Mp4Track track;
    Codec codec = Codec::H264;
    int prefix = 4;
};

bool findVideo(ByteSource &source, Video &video)
{
    for (const Mp4Track &t : mp4Tracks(source))
        if (videoCodec(t, video.codec)) {
            video.track = t;
            video.prefix = lengthSize(source, t, video.codec);
            return true;
        }
    return false;
}

} // namespace

bool recogniseTeslaSei(ByteSource &source)
{
    Video v;
    if (!findVideo(source, v))
        return false;
    bool sawMarker = false;
    const int count = qMin(v.track.sampleCount(), kProbePictures);
    for (int i = 0; i < count && !sawMarker; ++i) {
        TrackSample s;
        sampleTelemetry(source, v.track.offsets[i], v.track.sizes[i], v.prefix, v.codec, sawMarker,
                        s);
    }
    return sawMarker;
}

bool readTeslaSei(ByteSource &source, Track &track)
{
    track = Track();
    Video v;
    if (!findVideo(source, v))
        return false;
    const Mp4Track *video = &v.track;
    const int prefix = v.prefix;
    const Codec codec = v.codec;

    QVector<TrackSample> samples;
    bool sawMarker = false;
    double firstPicture = INFINITY;
    const int count = qMin(video->sampleCount(), video->times.size());
    for (int i = 0; i < count; ++i) {
        if (!sawMarker && i >= kProbePictures)
            return false;
        // The picture's own time: decode time plus its composition offset.
        const double time = video->times[i] + video->compositionOffsets.value(i, 0.0);
        if (!std::isfinite(time))
            continue; // a track without a timescale places nothing
        firstPicture = qMin(firstPicture, time);
        TrackSample s;
        s.time = time;
        if (sampleTelemetry(source, video->offsets[i], video->sizes[i], prefix, codec, sawMarker,
                            s))
            samples.append(s);
    }
    if (samples.isEmpty())
        return false;
    // Seconds from the first picture, in the order they are shown.
    for (TrackSample &s : samples)
        s.time = std::isfinite(firstPicture) ? s.time - firstPicture : s.time;
    std::stable_sort(samples.begin(), samples.end(),
                     [](const TrackSample &a, const TrackSample &b) { return a.time < b.time; });
    track.form = QStringLiteral("tesla-sei");
    track.samples = std::move(samples);
    return true;
}
