/*
 * Reads the position log a camera stores in a top-level "GPS " box of an MP4, as 36-byte
 * little-endian records. Recognition looks only at the box's type and size; reading walks the
 * records until an all-zero or implausible one. Each sample's time is seconds into the recording,
 * and a start clock parsed from the file name, when there is one, adds local wall time.
 */
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

namespace {

constexpr int kRecord = 36;
// A day at 1 Hz is 86 400 records.
constexpr qint64 kMaxRecords = 1 << 20;

quint32 u32At(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

// The recording's start from the camera's file name, "NOYYYYMMDD-hhmmss-…", local clock.
qint64 fileNameStart(const QString &path)
{
    static const QRegularExpression pattern("^NO(\\d{4})(\\d{2})(\\d{2})-(\\d{2})(\\d{2})(\\d{2})");
    const QRegularExpressionMatch m = pattern.match(QFileInfo(path).fileName());
    if (!m.hasMatch())
        return TrackSample::kNoClock;
    return clockFromFields(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                           m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
}

// The value is ddmm.mmm times 1000: 5530500 with 'N' becomes 5530.5 / 10... no
double ddmm1000(quint32 v, char hemisphere, char negative)
{
    const double d = nmeaDegrees(v / 1000.0);
    return hemisphere == negative ? -d : d;
}

} // namespace

// A box too short for one record is passed over, so a later one can still match.
bool recognise70maiProBox(ByteSource &source)
{
    for (const Mp4Box &b : mp4TopLevel(source))
        if (b.type == fourcc("GPS ") && b.payloadSize() >= kRecord)
            return true;
    return false;
}

bool read70maiProBox(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box box;
    if (!mp4FindPath(source, {fourcc("GPS ")}, box))
        return false;
    const QByteArray payload = mp4Payload(source, box, kMaxRecords * kRecord);
    const qint64 start = fileNameStart(source.path());
    QVector<TrackSample> samples;
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    // A record that ends exactly at the box's end is the last one, not past it.
    for (int at = 0; at + kRecord <= payload.size(); at += kRecord) {
        const uchar *r = p + at;
        if (QByteArray::fromRawData(reinterpret_cast<const char *>(r), kRecord).count('\0') ==
            kRecord)
            break; // the end of the list
        const quint32 present = u32At(r), fix = u32At(r + 4), seconds = u32At(r + 8);
        const char ns = char(r[16]), ew = char(r[21]);
        const bool letters = (ns == 'N' || ns == 'S') && (ew == 'E' || ew == 'W');
        // Anything else is not this list: stop at it and keep what came before.
        if (present != 1 || fix > 1 || (fix == 1 && !letters) || seconds > 7 * 86400 ||
            (!samples.isEmpty() && seconds < samples.last().time))
            break;
        TrackSample s;
        s.time = seconds;
        if (start != TrackSample::kNoClock) {
            s.clockMs = start + qint64(seconds) * 1000;
            s.clock = TrackClock::Local;
        }
        s.speedKmh = u32At(r + 12) / 1000.0;
        if (letters) {
            s.latitude = ddmm1000(u32At(r + 17), ns, 'S');
            s.longitude = ddmm1000(u32At(r + 22), ew, 'W');
        }
        s.valid = fix == 1 && std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180 &&
                  !(s.latitude == 0 && s.longitude == 0);
        samples.append(s);
    }
    if (samples.isEmpty())
        return false;
    track.form = QStringLiteral("70mai-pro");
    track.samples = samples;
    return true;
}
