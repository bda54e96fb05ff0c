#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaEpoch.h"
#include "gps/NmeaText.h"
#include "gps/TextFields.h"

#include <QtEndian>

namespace {

// An hour of 1 Hz NMEA with its six companion sentences is about 2 MB.
constexpr qint64 kMaxText = 32 << 20;
constexpr int kMaxSamples = 1 << 20;
// The accelerometer at 10 Hz in 10-byte records: an hour is 360 KB.
constexpr qint64 kMaxAccel = 8 << 20;
constexpr int kAccelRecord = 10;
// Counts per g: at rest the vertical axis reads about 124, so 128 per g fits gravity; the
// other published reading (/10) would make that 12 g.
constexpr double kCountsPerG = 128;

struct Accel
{
    qint64 ms;
    double x, y, z;
};

// "3gf ": u32 BE ms since the recording's start, three i16 BE; ms 0xFFFFFFFF ends the data.
QVector<Accel> readAccel(const QByteArray &bytes)
{
    QVector<Accel> out;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (int at = 0; at + kAccelRecord <= bytes.size(); at += kAccelRecord) {
        const quint32 ms = qFromBigEndian<quint32>(p + at);
        if (ms == 0xffffffffu || (!out.isEmpty() && ms < out.last().ms))
            break;
        out.append({qint64(ms), qFromBigEndian<qint16>(p + at + 4) / kCountsPerG,
                    qFromBigEndian<qint16>(p + at + 6) / kCountsPerG,
                    qFromBigEndian<qint16>(p + at + 8) / kCountsPerG});
    }
    return out;
}

// Each fix placed in the recording gets the accelerometer reading at or just before it.
void attachAccel(QVector<TrackSample> &samples, const QVector<Accel> &accel)
{
    int k = 0;
    for (TrackSample &s : samples) {
        if (!s.hasTime() || accel.isEmpty())
            continue;
        const qint64 ms = qint64(s.time * 1000);
        while (k + 1 < accel.size() && accel[k + 1].ms <= ms)
            ++k;
        while (k > 0 && accel[k].ms > ms)
            --k;
        if (accel[k].ms > ms || ms - accel[k].ms > 1000)
            continue;
        s.hasAccel = true;
        s.accelX = accel[k].x;
        s.accelY = accel[k].y;
        s.accelZ = accel[k].z;
    }
}

bool isChildType(const QByteArray &t)
{
    static const char *const kinds[] = {"cprt", "sttm", "ptnm", "ptrh", "thum", "gps ", "3gf "};
    for (const char *k : kinds)
        if (t == k)
            return true;
    return false;
}

// The top-level "free" box that holds BlackVue's boxes: its payload starts with a child header
// of one of the known types.
bool findContainer(ByteSource &source, Mp4Box &container)
{
    for (const Mp4Box &box : mp4TopLevel(source)) {
        if (box.type != fourcc("free") || box.payloadSize() < 8)
            continue;
        const QByteArray head = source.read(box.payloadOffset(), 8);
        if (head.size() == 8 && head[0] == '\0' && head[1] == '\0' && isChildType(head.mid(4))) {
            container = box;
            return true;
        }
    }
    return false;
}

} // namespace

bool recogniseBlackVueEmbedded(ByteSource &source)
{
    Mp4Box container, gps;
    return findContainer(source, container) &&
           mp4FindChild(source, container.payloadOffset(), container.end(), fourcc("gps "), gps);
}

bool readBlackVueEmbedded(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box container, gps;
    if (!findContainer(source, container) ||
        !mp4FindChild(source, container.payloadOffset(), container.end(), fourcc("gps "), gps))
        return false;
    // The recording's start on the camera clock, the same clock as the line prefixes.
    qint64 startMs = TrackSample::kNoClock;
    Mp4Box sttm;
    if (mp4FindChild(source, container.payloadOffset(), container.end(), fourcc("sttm"), sttm)) {
        const QByteArray v = mp4Payload(source, sttm, 8);
        if (v.size() == 8)
            startMs = qFromBigEndian<qint64>(reinterpret_cast<const uchar *>(v.constData()));
    }

    const QByteArray text = mp4Payload(source, gps, kMaxText);
    QVector<TrackSample> samples;
    NmeaEpoch epoch;
    int start = 0;
    while (start < text.size() && samples.size() < kMaxSamples) {
        int end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
            ++end;
        if (end - start > kMaxTextLine) {
            start = end + 1;
            continue;
        }
        QByteArray line = text.mid(start, end - start);
        start = end + 1;
        // "[<ms on the camera clock>]" before each sentence: the camera's local zone, so it
        // places the line in the recording but is never the fix's UTC.
        qint64 prefixMs = TrackSample::kNoClock;
        if (line.startsWith('[')) {
            const int close = line.indexOf(']');
            if (close < 0)
                continue;
            bool ok = false;
            const qint64 v = line.mid(1, close - 1).toLongLong(&ok);
            if (ok)
                prefixMs = v;
            line = line.mid(close + 1);
        }
        TrackSample s;
        // GGA and VTG lines after a restated sentence belong to the fix it restates.
        if (epoch.read(line, s, samples.isEmpty() ? nullptr : &samples.last()) !=
            NmeaEpoch::Line::Fix)
            continue;
        if (!samples.isEmpty() && samples.last().clockMs == s.clockMs)
            continue; // a restated sentence
        if (prefixMs != TrackSample::kNoClock && startMs != TrackSample::kNoClock &&
            prefixMs >= startMs && prefixMs - startMs < 86400000LL)
            s.time = (prefixMs - startMs) / 1000.0;
        samples.append(s);
    }
    if (samples.isEmpty())
        return false;
    Mp4Box accel;
    if (mp4FindChild(source, container.payloadOffset(), container.end(), fourcc("3gf "), accel))
        attachAccel(samples, readAccel(mp4Payload(source, accel, kMaxAccel)));
    track.form = QStringLiteral("blackvue-embedded");
    track.samples = samples;
    return true;
}
