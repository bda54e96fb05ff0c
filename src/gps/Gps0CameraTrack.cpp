/*
 * Turns the first large enough top-level "gps0" box of an MP4 into a track. The box holds either
 * 32-byte binary records or 311-byte enciphered text records, and its first nine bytes decide
 * which for the whole box. Rows are decoded chunk by chunk in file order, then the empty tail is
 * cut and restated rows are dropped. Recognising checks only the box's type and size, so reading
 * can still fail on a recognised file.
 */
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"
#include "gps/XorGpsText.h"

#include <QtEndian>

#include <cmath>

namespace {

constexpr int kRecord = 32;
constexpr int kXorRecord = 311;
// A day at 10 Hz is under a million records.
constexpr qint64 kMaxRecords = 1000000;
// Bounds one read: 128 KB of binary records, or about 1.3 MB of text ones.
constexpr qint64 kChunkRecords = 4096;
// Faster than any car: a row that implies it restates an old position.
constexpr double kImpossibleMps = 100;

double f64At(const uchar *p)
{
    return qFromLittleEndian<double>(p);
}

TrackSample decode(const uchar *r)
{
    TrackSample s;
    // Both coordinates are tested as raw bytes, but the clock is still decoded first, so a row
    // without a fix keeps its time.
    const bool zero =
        QByteArray::fromRawData(reinterpret_cast<const char *>(r), 16).count('\0') == 16;
    s.clockMs = clockFromFields(2000 + r[22], r[23], r[24], r[25], r[26], r[27]);
    if (s.hasClock())
        s.clock = TrackClock::Utc;
    if (zero)
        return s; // a cold-start row: no fix
    // Signed DDmm, no hemisphere letters.
    s.latitude = nmeaDegrees(f64At(r));
    s.longitude = nmeaDegrees(f64At(r + 8));
    s.altitude = qFromLittleEndian<qint32>(r + 16);
    s.speedKmh = qFromLittleEndian<quint16>(r + 20);
    // One byte holds the course in two-degree steps: 135 gives 270.
    s.course = r[28] * 2.0;
    // NaN fails these comparisons too. A rejected row keeps the coordinates set above, so callers
    // must look at valid first.
    s.valid = s.hasClock() && std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180 &&
              !(s.latitude == 0 && s.longitude == 0);
    return s;
}

double distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    const double rad = M_PI / 180;
    const double dLat = (lat2 - lat1) * rad, dLon = (lon2 - lon1) * rad;
    const double h =
        std::sin(dLat / 2) * std::sin(dLat / 2) +
        std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push h just over 1, where asin would give NaN.
    return 2 * 6371000.0 * std::asin(std::sqrt(qMin(1.0, h)));
}

double metresPerSecond(const TrackSample &a, const TrackSample &b)
{
    const double seconds = std::fabs(double(b.clockMs - a.clockMs)) / 1000;
    const double metres = distanceMetres(a.latitude, a.longitude, b.latitude, b.longitude);
    // With no time between them, two different places count as infinitely fast and the same place
    // as standing still.
    return seconds > 0 ? metres / seconds : (metres > 0 ? HUGE_VAL : 0);
}

// Ring-buffer restatements: a row whose time goes back, or repeats the last row, and an
// isolated "half-stale" row whose jump from the last kept fix is impossible while its
// neighbours agree.
QVector<TrackSample> dropStale(const QVector<TrackSample> &rows)
{
    QVector<TrackSample> kept;
    kept.reserve(rows.size());
    int lastFix = -1; // in kept
    qint64 lastClock = TrackSample::kNoClock;
    for (int i = 0; i < rows.size(); ++i) {
        const TrackSample &s = rows[i];
        // Dropped rows don't move lastClock, so seconds 10, 11, 9, 10, 12 keep 10, 11, 12. Rows
        // without a clock pass.
        if (s.hasClock() && lastClock != TrackSample::kNoClock && s.clockMs <= lastClock)
            continue;
        if (s.valid && lastFix >= 0) {
            const TrackSample &prev = kept[lastFix];
            const TrackSample *next =
                i + 1 < rows.size() && rows[i + 1].valid ? &rows[i + 1] : nullptr;
            // Say s is 500 m from prev after 1 s, and next is 40 m from prev after 2 s: 500 m/s
            // against 20 m/s, so s is dropped. Were next far away as well, the jump would be taken
            // as real and s kept.
            if (metresPerSecond(prev, s) > kImpossibleMps && next && next->clockMs > prev.clockMs &&
                metresPerSecond(prev, *next) <= kImpossibleMps)
                continue;
        }
        if (s.hasClock())
            lastClock = s.clockMs;
        kept.append(s);
        if (s.valid)
            lastFix = kept.size() - 1;
    }
    return kept;
}

bool isXorRecord(const QByteArray &head)
{
    return head.size() >= 9 && head.mid(2, 7) == QByteArray("\xf2\xe1\xf0\xee\x54\x54\x98", 7);
}

} // namespace

bool recogniseGps0Camera(ByteSource &source)
{
    for (const Mp4Box &b : mp4TopLevel(source))
        if (b.type == fourcc("gps0") && b.payloadSize() >= kRecord)
            return true;
    return false;
}

bool readGps0Camera(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box box;
    bool found = false;
    for (const Mp4Box &b : mp4TopLevel(source)) {
        if (b.type == fourcc("gps0") && b.payloadSize() >= kRecord) {
            box = b;
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    const bool xorText = isXorRecord(source.read(box.payloadOffset(), 9));
    const int recordSize = xorText ? kXorRecord : kRecord;
    // The division leaves out a partial record at the end: 100 bytes hold three binary records.
    const qint64 records = qMin<qint64>(box.payloadSize() / recordSize, kMaxRecords);

    QVector<TrackSample> rows;
    for (qint64 first = 0; first < records; first += kChunkRecords) {
        const qint64 n = qMin(kChunkRecords, records - first);
        const QByteArray chunk =
            source.read(box.payloadOffset() + first * recordSize, n * recordSize);
        const int whole = chunk.size() / recordSize;
        for (int i = 0; i < whole; ++i) {
            if (xorText) {
                TrackSample s;
                // Text that does not parse adds no row, whereas binary records are all added, even
                // without a fix.
                if (parseXorGpsText(xorAA(chunk.mid(i * recordSize, recordSize)), s))
                    rows.append(s);
            } else {
                rows.append(
                    decode(reinterpret_cast<const uchar *>(chunk.constData()) + i * recordSize));
            }
        }
        // A short read means the file ends early; the whole records before that point are kept.
        if (whole < n)
            break;
    }
    // Zero rows after the last written one are the unused rest of the box, not seconds.
    while (!rows.isEmpty() && !rows.last().valid && !rows.last().hasClock() &&
           !std::isfinite(rows.last().latitude))
        rows.removeLast();
    rows = dropStale(rows);
    // One remaining row is enough for success, even if it has no valid fix.
    if (rows.isEmpty())
        return false;
    track.form = QStringLiteral("gps0-camera");
    track.samples = rows;
    return true;
}
