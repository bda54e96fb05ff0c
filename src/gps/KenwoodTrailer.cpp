// Kenwood (DRV-A series, and the clips its phone app trims): a text trailer after the last box
// of the MP4, where the box walk meets "CCCCCCCC" in place of a box header: a run of "C" (22
// written, 14 seen), then one 121-byte record a second, "GPSDATA--" and eight fields: the date
// and time "YYYYMMDDhhmmss", then seven 14-character numbers, each written as decimal text and
// padded with "0" on the right: "N|S" + latitude and "E|W" + longitude in decimal degrees, the
// speed in km/h, the altitude in metres and the accelerometer x, y, z. The records end at the
// file's end or at the "fmt" chunk that closes the trailer. The clock is the camera's wall
// clock, as in its "udta" records.
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"

#include <cmath>

namespace {

const QByteArray kRecordMark("GPSDATA--");
constexpr int kRecord = 121;
constexpr int kField = 14;
// An hour of one record a second is 436 KB.
constexpr qint64 kMaxTrailer = 8 << 20;
constexpr int kMaxRun = 64; // the run of "C" before the first record

bool digits(const QByteArray &b, int at, int count)
{
    for (int i = at; i < at + count; ++i)
        if (i >= b.size() || b[i] < '0' || b[i] > '9')
            return false;
    return true;
}

// One field's number; NaN for text that is not one.
double number(const QByteArray &field)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    return ok && std::isfinite(v) ? v : TrackSample::kUnknown;
}

bool readRecord(const QByteArray &r, TrackSample &s)
{
    if (r.size() < kRecord || !r.startsWith(kRecordMark) || !digits(r, 9, 14))
        return false;
    const auto field = [&](int i) { return r.mid(23 + i * kField, kField); };
    const QByteArray lat = field(0), lon = field(1);
    if ((lat[0] != 'N' && lat[0] != 'S') || (lon[0] != 'E' && lon[0] != 'W'))
        return false;
    s = TrackSample();
    const auto part = [&](int at, int n) { return r.mid(at, n).toInt(); };
    s.clockMs = clockFromFields(part(9, 4), part(13, 2), part(15, 2), part(17, 2), part(19, 2),
                                part(21, 2));
    s.clock = s.hasClock() ? TrackClock::Local : TrackClock::None;
    const double la = number(lat.mid(1)), lo = number(lon.mid(1));
    s.valid = la >= 0 && la <= 90 && lo >= 0 && lo <= 180 && !(la == 0 && lo == 0);
    if (s.valid) {
        s.latitude = lat[0] == 'S' ? -la : la;
        s.longitude = lon[0] == 'W' ? -lo : lo;
    }
    // A whole number padded with "0" reads a hundredfold too large or more: out of range, kept
    // unknown rather than wrong.
    const double kmh = number(field(2)), alt = number(field(3));
    if (kmh >= 0 && kmh < 500)
        s.speedKmh = kmh;
    if (alt >= -1000 && alt <= 20000)
        s.altitude = alt;
    const double x = number(field(4)), y = number(field(5)), z = number(field(6));
    if (std::fabs(x) < 16 && std::fabs(y) < 16 && std::fabs(z) < 16) {
        s.hasAccel = true;
        s.accelX = x;
        s.accelY = y;
        s.accelZ = z;
    }
    return true;
}

// Where the first record starts: after the run of "C" the box walk stopped at; -1 for none.
qint64 firstRecord(ByteSource &source)
{
    const QVector<Mp4Box> boxes = mp4TopLevel(source);
    if (boxes.isEmpty())
        return -1;
    const qint64 at = boxes.last().offset;
    const QByteArray head = source.read(at, kMaxRun + kRecordMark.size());
    if (!head.startsWith("CCCCCCCC"))
        return -1;
    int run = 0;
    while (run < head.size() && head[run] == 'C')
        ++run;
    return head.mid(run, kRecordMark.size()) == kRecordMark ? at + run : -1;
}

} // namespace

bool recogniseKenwoodTrailer(ByteSource &source)
{
    return firstRecord(source) >= 0;
}

bool readKenwoodTrailer(ByteSource &source, Track &track)
{
    track = Track();
    const qint64 at = firstRecord(source);
    if (at < 0)
        return false;
    const QByteArray text = source.read(at, kMaxTrailer);
    for (int r = 0; r + kRecord <= text.size() && text.mid(r, 9) == kRecordMark; r += kRecord) {
        TrackSample s;
        if (readRecord(text.mid(r, kRecord), s))
            track.samples.append(s);
    }
    if (track.samples.isEmpty())
        return false;
    track.form = QStringLiteral("kenwood-trailer");
    return true;
}
