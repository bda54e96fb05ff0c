// GoPro's GPMF telemetry in the "gpmd" track: nested key-length-value records, big-endian and
// 32-bit aligned. Each payload (one track sample, about a second) holds device streams; the GPS
// stream carries GPS5 rows (with GPSU, the payload's UTC, and GPSF, its fix) or GPS9 rows that
// carry their own time and fix.
#include "gps/CameraReaders.h"

#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/NmeaText.h"
#include "gps/TrackSampleReading.h"

#include <cmath>

using namespace trackreading;

namespace {

// A payload is about a second of every sensor; the largest cameras write well under this.
constexpr qint64 kMaxPayload = 4 << 20;

struct Klv
{
    quint32 key = 0;
    char type = 0;
    int structSize = 0;
    int repeat = 0;
    int data = 0;     // offset of the value bytes
    int dataSize = 0; // structSize × repeat
    int next = 0;     // offset of the following record (padded to 4)
};

bool printableKey(quint32 key)
{
    for (int i = 0; i < 4; ++i) {
        const int c = (key >> (24 - 8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The record at `at`, whose value and padding must fit before `end`.
bool klvAt(const QByteArray &b, int at, int end, Klv &k)
{
    if (at < 0 || end > b.size() || at + 8 > end)
        return false;
    k.key = be<quint32>(b, at);
    if (!printableKey(k.key))
        return false;
    k.type = b[at + 4];
    k.structSize = quint8(b[at + 5]);
    k.repeat = be<quint16>(b, at + 6);
    k.data = at + 8;
    k.dataSize = k.structSize * k.repeat; // at most 255 × 65535: no overflow
    const qint64 padded = (qint64(k.dataSize) + 3) & ~qint64(3);
    if (k.data + padded > end)
        return false;
    k.next = int(k.data + padded);
    return true;
}

int typeSize(char type)
{
    switch (type) {
    case 'b':
    case 'B':
    case 'c':
        return 1;
    case 's':
    case 'S':
        return 2;
    case 'l':
    case 'L':
    case 'f':
    case 'F':
    case 'q':
        return 4;
    case 'd':
    case 'j':
    case 'J':
    case 'Q':
        return 8;
    default:
        return 0;
    }
}

// Element `i` of a numeric record as a double; NaN for a type that is not a number.
double number(const QByteArray &b, const Klv &k, int i)
{
    const int size = typeSize(k.type);
    const int at = k.data + i * size;
    if (size == 0 || at + size > k.data + k.dataSize)
        return TrackSample::kUnknown;
    switch (k.type) {
    case 'b':
        return qint8(b[at]);
    case 'B':
        return quint8(b[at]);
    case 's':
        return be<qint16>(b, at);
    case 'S':
        return be<quint16>(b, at);
    case 'l':
        return be<qint32>(b, at);
    case 'L':
        return be<quint32>(b, at);
    case 'j':
        return double(be<qint64>(b, at));
    case 'J':
        return double(be<quint64>(b, at));
    case 'q':
        return be<qint32>(b, at) / 65536.0;
    case 'Q':
        return double(be<qint64>(b, at)) / 4294967296.0;
    case 'f': {
        const quint32 u = be<quint32>(b, at);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    case 'd': {
        const quint64 u = be<quint64>(b, at);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    default:
        return TrackSample::kUnknown;
    }
}

// "yymmddhhmmss.sss" (type U, or c on some firmware) as UTC milliseconds.
qint64 gpsuClock(const QByteArray &b, const Klv &k)
{
    if ((k.type != 'U' && k.type != 'c') || k.dataSize < 16)
        return TrackSample::kNoClock;
    const QByteArray t = b.mid(k.data, 16);
    for (int i = 0; i < 16; ++i)
        if (i == 12 ? t[i] != '.' : (t[i] < '0' || t[i] > '9'))
            return TrackSample::kNoClock;
    auto two = [&](int at) { return t.mid(at, 2).toInt(); };
    return clockFromFields(2000 + two(0), two(2), two(4), two(6), two(8), t.mid(10).toDouble());
}

// What one GPS stream of a payload gave.
struct GpsStream
{
    QVector<TrackSample> rows;
    bool nine = false; // GPS9 rows carry their own clock
};

// A STRM's records: SCAL, TYPE, GPSF and GPSU apply to the data record that follows them.
void readStream(const QByteArray &b, int begin, int end, QVector<GpsStream> &streams)
{
    QVector<double> scale;
    QByteArray typeString;
    int fix = -1; // unknown
    qint64 utc = TrackSample::kNoClock;
    Klv k;
    for (int at = begin; klvAt(b, at, end, k); at = k.next) {
        switch (k.key) {
        case fourcc("SCAL"): {
            scale.clear();
            const int size = typeSize(k.type);
            for (int i = 0; size && i < k.dataSize / size && i < 16; ++i)
                scale << number(b, k, i);
            break;
        }
        case fourcc("TYPE"):
            typeString = b.mid(k.data, k.dataSize);
            break;
        case fourcc("GPSF"):
            fix = wholeOr(number(b, k, 0), 0, 255, -1);
            break;
        case fourcc("GPSU"):
            utc = gpsuClock(b, k);
            break;
        case fourcc("GPS5"):
        case fourcc("GPS9"): {
            const bool nine = k.key == fourcc("GPS9");
            const int fields = nine ? 9 : 5;
            if (nine ? (k.structSize != 32 || !typeString.startsWith("lllllllSS"))
                     : (k.type != 'l' || k.structSize != 20))
                break;
            auto scaleOf = [&](int f) {
                const double s = scale.size() == 1 ? scale[0] : scale.value(f);
                // A missing or zero divisor leaves the field unknown, never infinite.
                return std::isfinite(s) && s != 0 ? s : TrackSample::kUnknown;
            };
            GpsStream stream;
            stream.nine = nine;
            for (int r = 0; r < k.repeat; ++r) {
                const int at = k.data + r * k.structSize;
                double v[9] = {};
                for (int f = 0; f < 7 && f < fields; ++f)
                    v[f] = be<qint32>(b, at + 4 * f) / scaleOf(f);
                if (nine) {
                    v[7] = be<quint16>(b, at + 28) / scaleOf(7);
                    v[8] = be<quint16>(b, at + 30) / scaleOf(8);
                }
                TrackSample s;
                s.latitude = v[0];
                s.longitude = v[1];
                s.altitude = orUnknown(v[2], -1000, 100000);
                s.speedKmh = std::isfinite(v[3]) && v[3] >= 0 ? v[3] * 3.6 : TrackSample::kUnknown;
                int rowFix = fix;
                if (nine) {
                    rowFix = wholeOr(v[8], 0, 255, -1);
                    // Days since 2000-01-01 and seconds since midnight.
                    if (std::isfinite(v[5]) && std::isfinite(v[6]) && v[5] >= 0 && v[5] < 40000 &&
                        v[6] >= 0 && v[6] < 86400) {
                        s.clockMs = 946684800000LL + qint64(v[5]) * 86400000LL +
                                    qint64(std::llround(v[6] * 1000));
                        s.clock = TrackClock::Utc;
                    }
                } else if (utc != TrackSample::kNoClock) {
                    s.clockMs = utc; // spread over the payload by the caller
                    s.clock = TrackClock::Utc;
                }
                // A fix flag of 0 is no lock: the positions of such rows wander anywhere.
                s.valid = rowFix != 0 && usablePosition(s.latitude, s.longitude);
                stream.rows << s;
            }
            streams << stream;
            break;
        }
        default:
            break;
        }
    }
}

// Every GPS stream of a payload: DEVC records, each holding STRM records.
QVector<GpsStream> payloadStreams(const QByteArray &b)
{
    QVector<GpsStream> streams;
    Klv devc;
    for (int at = 0; klvAt(b, at, b.size(), devc); at = devc.next) {
        if (devc.key != fourcc("DEVC") || devc.type != 0)
            continue;
        const int devcEnd = devc.data + devc.dataSize;
        Klv strm;
        for (int s = devc.data; klvAt(b, s, devcEnd, strm); s = strm.next)
            if (strm.key == fourcc("STRM") && strm.type == 0)
                readStream(b, strm.data, strm.data + strm.dataSize, streams);
    }
    return streams;
}

} // namespace

namespace {

// GPMF payloads start with DEVC; other cameras' "gpmd" tracks do not. The first payload with
// bytes decides, or -1.
int firstGpmfSample(ByteSource &source, const Mp4Track &t)
{
    if (t.sampleEntry != fourcc("gpmd"))
        return -1;
    int first = 0;
    while (first < t.sampleCount() && t.sizes[first] == 0)
        ++first;
    return first < t.sampleCount() && mp4Sample(source, t, first, 4) == "DEVC" ? first : -1;
}

} // namespace

bool recogniseGoProGpmf(ByteSource &source)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples))
        if (firstGpmfSample(source, t) >= 0)
            return true;
    return false;
}

bool readGoProGpmf(ByteSource &source, Track &track)
{
    track = Track();
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        const int first = firstGpmfSample(source, t);
        if (first < 0)
            continue;

        Track found;
        found.form = QStringLiteral("gopro-gpmf");
        for (int i = first; i < t.sampleCount() && found.samples.size() < kMaxSamples; ++i) {
            const QByteArray payload = mp4Sample(source, t, i, kMaxPayload);
            const QVector<GpsStream> streams = payloadStreams(payload);
            // A payload with both row kinds: the GPS9 rows carry their own time and fix.
            bool haveNine = false;
            for (const GpsStream &s : streams)
                haveNine = haveNine || s.nine;
            const double start = sampleTime(t, i);
            const double length = sampleDuration(t, i);
            for (const GpsStream &stream : streams) {
                if (stream.nine != haveNine)
                    continue;
                const int n = stream.rows.size();
                for (int r = 0; r < n && found.samples.size() < kMaxSamples; ++r) {
                    TrackSample s = stream.rows[r];
                    // Rows are evenly spaced over the payload's duration.
                    const double offset = length * r / n;
                    s.time = start + offset;
                    if (!stream.nine)
                        s.clockMs = clockPlus(s.clockMs, offset);
                    if (!s.hasClock())
                        s.clock = TrackClock::None;
                    found.samples.append(s);
                }
            }
        }
        if (!found.samples.isEmpty()) {
            track = found;
            return true;
        }
    }
    return false;
}
