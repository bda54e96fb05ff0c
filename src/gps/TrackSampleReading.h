#pragma once
// Small helpers shared by the readers of GPS carried in an MP4 track's samples: picking the
// track, a sample's duration, bounded little- and big-endian fields, and the sample's
// validity checks of every form.

#include "gps/Mp4Tracks.h"
#include "gps/TrackSample.h"

#include <QByteArray>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace trackreading {

// No camera writes more GPS samples than this into one recording (10 Hz for 24 hours).
constexpr int kMaxSamples = 1 << 20;

// The first track whose first sample entry is `entry` and, where `handlers` is not empty,
// whose handler is one of them.
inline bool findTrack(const QVector<Mp4Track> &tracks, quint32 entry,
                      std::initializer_list<quint32> handlers, Mp4Track &found)
{
    for (const Mp4Track &t : tracks) {
        if (t.sampleEntry != entry)
            continue;
        bool handlerOk = handlers.size() == 0;
        for (quint32 h : handlers)
            handlerOk = handlerOk || t.handler == h;
        if (handlerOk) {
            found = t;
            return true;
        }
    }
    return false;
}

// A form is recognised from the first sample that reads as it, among a track's first ones: a
// camera may begin with empty samples, or with rows of a cold start that are not yet its form.
constexpr int kRecogniseSamples = 16;

// The first of the first kRecogniseSamples samples of `track` (each read up to `limit` bytes)
// that `test` takes, or -1. Empty samples are passed over and do not count.
template <typename Test>
int firstSampleWhere(ByteSource &source, const Mp4Track &track, qint64 limit, Test test)
{
    int looked = 0;
    for (int i = 0; i < track.sampleCount() && looked < kRecogniseSamples; ++i) {
        if (i < track.sizes.size() && track.sizes[i] == 0)
            continue;
        ++looked;
        if (test(mp4Sample(source, track, i, limit)))
            return i;
    }
    return -1;
}

// Whether bytes are all zero: the row of a receiver that has not started, which says nothing of
// the form.
inline bool allZero(const QByteArray &b)
{
    for (char c : b)
        if (c != '\0')
            return false;
    return true;
}

// Seconds sample `i` lasts: up to the next sample, or to the track's end, or as long as the one
// before; 0 when nothing tells.
inline double sampleDuration(const Mp4Track &track, int i)
{
    const int n = track.times.size();
    if (i < 0 || i >= n || !std::isfinite(track.times[i]))
        return 0;
    if (i + 1 < n && track.times[i + 1] > track.times[i])
        return track.times[i + 1] - track.times[i];
    if (track.duration > track.times[i])
        return track.duration - track.times[i];
    if (i > 0 && track.times[i] > track.times[i - 1])
        return track.times[i] - track.times[i - 1];
    return 0;
}

inline double sampleTime(const Mp4Track &track, int i)
{
    return i >= 0 && i < track.times.size() ? track.times[i] : TrackSample::kUnknown;
}

// Fields of a byte array; the caller has checked the size.
template <typename T> T le(const QByteArray &b, int at)
{
    return qFromLittleEndian<T>(reinterpret_cast<const uchar *>(b.constData()) + at);
}
template <typename T> T be(const QByteArray &b, int at)
{
    return qFromBigEndian<T>(reinterpret_cast<const uchar *>(b.constData()) + at);
}
inline float leFloat(const QByteArray &b, int at)
{
    const quint32 u = le<quint32>(b, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double leDouble(const QByteArray &b, int at)
{
    const quint64 u = le<quint64>(b, at);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// A position every form accepts as a fix: finite, in range, not the 0/0 of a cold start.
inline bool usablePosition(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
           std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
}

// A number that is finite and within [lo, hi], or NaN.
inline double orUnknown(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi ? v : TrackSample::kUnknown;
}

// A clock moved on by `seconds`; kNoClock when either is unknown or the shift is beyond any
// recording (sample times come from the file and may be absurd).
inline qint64 clockPlus(qint64 clockMs, double seconds)
{
    if (clockMs == TrackSample::kNoClock || !std::isfinite(seconds) || std::fabs(seconds) > 1e9)
        return TrackSample::kNoClock;
    const qint64 shift = qint64(std::llround(seconds * 1000));
    if ((shift > 0 && clockMs > std::numeric_limits<qint64>::max() - shift) ||
        (shift < 0 && clockMs < TrackSample::kNoClock + 1 - shift))
        return TrackSample::kNoClock;
    return clockMs + shift;
}

// A count written as a number, as an int; `otherwise` when it is not a whole number in range.
inline int wholeOr(double v, int lo, int hi, int otherwise)
{
    return std::isfinite(v) && v >= lo && v <= hi ? int(v) : otherwise;
}

} // namespace trackreading
