// Camera GPS in dedicated binary tracks: Vueroid's 72-byte rows, SigmaStar's 40-byte "ssmd"
// rows, the Wolfbox/Redtiger "gpmd" rows that are not GPMF, and the "RVMI" track of clips
// re-exported by desktop tools.
#include "gps/CameraReaders.h"

#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/NmeaText.h"
#include "gps/TrackSampleReading.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

using namespace trackreading;

namespace {

constexpr qint64 kDayMs = 86400000LL;

// Unix seconds of a camera clock that a recording of ours can carry.
bool plausibleUnixSeconds(qint64 s)
{
    return s >= 946684800LL && s < 4102444800LL; // 2000 .. 2100
}

// --- Vueroid -------------------------------------------------------------------------------

constexpr int kVueroidRow = 72;

enum class Row
{
    Data,
    Terminator, // all zero: the end of the recording
    Foreign,    // not this layout
};

Row vueroidRow(const QByteArray &r)
{
    if (r.size() != kVueroidRow)
        return Row::Foreign;
    if (r.count('\0') == kVueroidRow)
        return Row::Terminator;
    for (int i = 0; i < 0x28; ++i)
        if (r[i] != '\0')
            return Row::Foreign;
    if (quint8(r[0x34]) > 1 || quint8(r[0x35]) > 1)
        return Row::Foreign;
    return Row::Data;
}

TrackSample vueroidSample(const QByteArray &r)
{
    TrackSample s;
    // Gravity is included and the scale is unconfirmed (about 0.65 at rest); kept as written.
    s.hasAccel = true;
    s.accelX = leFloat(r, 0x28);
    s.accelY = leFloat(r, 0x2C);
    s.accelZ = leFloat(r, 0x30);
    if (!std::isfinite(s.accelX) || !std::isfinite(s.accelY) || !std::isfinite(s.accelZ)) {
        s.hasAccel = false;
        s.accelX = s.accelY = s.accelZ = 0;
    }
    s.altitude = le<quint16>(r, 0x36);
    s.speedKmh = orUnknown(leFloat(r, 0x38), 0, 500);
    const double rawLat = leFloat(r, 0x3C), rawLon = leFloat(r, 0x40);
    // The hemisphere flags are taken as 1 = north / east: only a north-west recording has
    // been seen (flags 1, 0), which fits that reading and settles nothing about the south.
    const bool north = r[0x34] == 1, east = r[0x35] == 1;
    const double lat = rawLat >= 0 ? nmeaDegrees(rawLat) : TrackSample::kUnknown;
    const double lon = rawLon >= 0 ? nmeaDegrees(rawLon) : TrackSample::kUnknown;
    s.latitude = north ? lat : -lat;
    s.longitude = east ? lon : -lon;
    const qint64 unix = le<quint32>(r, 0x44);
    const bool clockOk = plausibleUnixSeconds(unix);
    if (clockOk) {
        // The camera's wall clock, written as if it were unix time.
        s.clockMs = unix * 1000;
        s.clock = TrackClock::LocalAsUtc;
    }
    s.valid = clockOk && usablePosition(s.latitude, s.longitude);
    return s;
}

// --- SigmaStar 40-byte rows ----------------------------------------------------------------

constexpr int kSsmdRow = 40;

bool ssmdFlagsOk(const QByteArray &r)
{
    const quint16 base = le<quint16>(r, 22) & ~0x0100;
    return base == 0x047E || base == 0x067E;
}

// The local date the recording started on: from a name like INF20260520-143412-26-F.mp4, else
// from the file's creation time; null when neither tells.
QDate ssmdBaseDate(ByteSource &source)
{
    static const QRegularExpression name(QStringLiteral("(20\\d\\d)(\\d\\d)(\\d\\d)[-_]\\d{6}"));
    const QRegularExpressionMatch m = name.match(QFileInfo(source.path()).fileName());
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid())
            return d;
    }
    const qint64 created = mp4CreationTimeMs(source);
    if (created != TrackSample::kNoClock)
        return QDate(1970, 1, 1).addDays(created / kDayMs);
    return QDate();
}

// --- Wolfbox / Redtiger --------------------------------------------------------------------

// value / scale pairs of little-endian i64; NaN when the scale is not positive.
double scaled(const QByteArray &r, int at)
{
    const qint64 scale = le<qint64>(r, at + 8);
    return scale > 0 ? double(le<qint64>(r, at)) / double(scale) : TrackSample::kUnknown;
}

bool hmsOk(quint32 h, quint32 m, quint32 s)
{
    return h <= 23 && m <= 59 && s <= 59;
}

// Block 2 (one row per second, at least 0xF8 bytes): a full date and UTC time.
bool wolfboxBlock2(const QByteArray &r)
{
    if (r.size() < 0xF8)
        return false;
    const quint32 day = le<quint32>(r, 0x68), month = le<quint32>(r, 0x6C),
                  year = le<quint32>(r, 0x70);
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 2000 && year < 2100 &&
           hmsOk(le<quint32>(r, 0xA0), le<quint32>(r, 0xA4), le<quint32>(r, 0xA8)) &&
           le<qint64>(r, 0xB8) > 0 && le<qint64>(r, 0xC8) > 0;
}

// Block 1 (the 3-channel cameras, named in their samples): status, time of day, no date.
bool wolfboxBlock1(const QByteArray &r)
{
    return r.size() >= 0x68 && r.contains("ShenShu MetaData") && le<quint32>(r, 0) <= 1 &&
           hmsOk(le<quint32>(r, 0x10), le<quint32>(r, 0x14), le<quint32>(r, 0x18));
}

TrackSample wolfboxSample(const QByteArray &r, int block, qint64 &secondOfClock)
{
    TrackSample s;
    const double knots = scaled(r, 0x48);
    s.speedKmh = std::isfinite(knots) && knots >= 0 ? knots * 1.852 : TrackSample::kUnknown;
    s.course = orUnknown(scaled(r, 0x58), 0, 360);
    if (block == 2) {
        s.latitude = nmeaDegrees(scaled(r, 0xB0));
        s.longitude = nmeaDegrees(scaled(r, 0xC0));
        s.altitude = orUnknown(scaled(r, 0xE8), -1000, 100000);
        // The time at 0xA0 is UTC; the one at 0x10 is the clock burned into the picture.
        s.clockMs = clockFromFields(int(le<quint32>(r, 0x70)), int(le<quint32>(r, 0x6C)),
                                    int(le<quint32>(r, 0x68)), int(le<quint32>(r, 0xA0)),
                                    int(le<quint32>(r, 0xA4)), le<quint32>(r, 0xA8));
        s.clock = s.clockMs == TrackSample::kNoClock ? TrackClock::None : TrackClock::Utc;
        s.valid = s.hasClock() && usablePosition(s.latitude, s.longitude);
        secondOfClock = s.hasClock() ? s.clockMs / 1000 : -1;
    } else {
        s.latitude = nmeaDegrees(scaled(r, 0x28));
        s.longitude = nmeaDegrees(scaled(r, 0x38));
        // A time of day without a date (and of no stated zone) places the row but is no clock.
        secondOfClock =
            le<quint32>(r, 0x10) * 3600 + le<quint32>(r, 0x14) * 60 + le<quint32>(r, 0x18);
        s.valid = le<quint32>(r, 0) == 1 && usablePosition(s.latitude, s.longitude);
    }
    return s;
}

// --- RVMI ----------------------------------------------------------------------------------

bool isRvmiTag(const QByteArray &sample)
{
    return sample.startsWith("tReV") || sample.startsWith("gReV") || sample.startsWith("sReV");
}

// --- recognising: the track of each form, from the first sample that reads as it ----------

bool vueroidTrack(ByteSource &source, Mp4Track &found)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.handler == fourcc("tvxt") && t.sampleEntry == fourcc("mp4s") &&
            firstSampleWhere(source, t, kVueroidRow + 1,
                             [](const QByteArray &r) { return vueroidRow(r) == Row::Data; }) >= 0) {
            found = t;
            return true;
        }
    }
    return false;
}

bool sigmaStarTrack(ByteSource &source, Mp4Track &found)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.sampleEntry != fourcc("ssmd") || !t.sampleCount())
            continue;
        // Other cameras' "ssmd" tracks (LigoGPS, JPEG previews, telemetry) differ in size.
        bool allRows = true;
        for (quint32 size : t.sizes)
            allRows = allRows && size == kSsmdRow;
        // The first row that is not all zero (a cold start's) decides: one of other flags is
        // another layout.
        const int first =
            firstSampleWhere(source, t, kSsmdRow, [](const QByteArray &r) { return !allZero(r); });
        if (allRows && first >= 0 && ssmdFlagsOk(mp4Sample(source, t, first, kSsmdRow))) {
            found = t;
            return true;
        }
    }
    return false;
}

// Which block layout a sample is: 2, 1, or 0 for neither (and for GPMF, which starts DEVC).
int wolfboxBlock(const QByteArray &r)
{
    if (r.startsWith("DEVC"))
        return 0;
    return wolfboxBlock2(r) ? 2 : wolfboxBlock1(r) ? 1 : 0;
}

bool wolfboxTrack(ByteSource &source, Mp4Track &found, int &block)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.sampleEntry != fourcc("gpmd"))
            continue;
        const int first = firstSampleWhere(
            source, t, 4096, [](const QByteArray &r) { return wolfboxBlock(r) != 0; });
        if (first >= 0) {
            block = wolfboxBlock(mp4Sample(source, t, first, 4096));
            found = t;
            return true;
        }
    }
    return false;
}

bool rvmiTrack(ByteSource &source, Mp4Track &found)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.sampleEntry == fourcc("RVMI") && firstSampleWhere(source, t, 32, isRvmiTag) >= 0) {
            found = t;
            return true;
        }
    }
    return false;
}

} // namespace

bool recogniseVueroid(ByteSource &source)
{
    Mp4Track t;
    return vueroidTrack(source, t);
}

bool recogniseSigmaStarSsmd(ByteSource &source)
{
    Mp4Track t;
    return sigmaStarTrack(source, t);
}

bool recogniseWolfboxGpmd(ByteSource &source)
{
    Mp4Track t;
    int block = 0;
    return wolfboxTrack(source, t, block);
}

bool recogniseRvmi(ByteSource &source)
{
    Mp4Track t;
    return rvmiTrack(source, t);
}

bool readVueroid(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Track t;
    if (vueroidTrack(source, t)) {
        track.form = QStringLiteral("vueroid");
        for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
            const QByteArray r = mp4Sample(source, t, i, kVueroidRow + 1);
            if (vueroidRow(r) != Row::Data)
                continue; // the terminator, or a row of something else
            TrackSample s = vueroidSample(r);
            s.time = sampleTime(t, i);
            track.samples.append(s);
        }
        // The form's track with nothing read from it is no track.
        if (track.samples.isEmpty())
            track = Track();
        return !track.isEmpty();
    }
    return false;
}

bool readSigmaStarSsmd(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Track t;
    if (sigmaStarTrack(source, t)) {

        // The rows give day and time only; the year and month come from the local date the
        // recording started on, and the UTC day is the one within a day of it that matches.
        const QDate base = ssmdBaseDate(source);
        track.form = QStringLiteral("sigmastar-ssmd");
        double course = TrackSample::kUnknown;
        for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
            const QByteArray r = mp4Sample(source, t, i, kSsmdRow);
            // One row per second, no-fix seconds included: every row stays as a slot.
            TrackSample s;
            s.time = sampleTime(t, i);
            if (r.size() != kSsmdRow || !ssmdFlagsOk(r)) {
                track.samples.append(s);
                continue;
            }
            const bool fix = le<quint16>(r, 22) & 0x0100;
            if (!fix) {
                // No-fix rows carry the local RTC and sentinels: a slot, nothing more.
                track.samples.append(s);
                continue;
            }
            s.latitude = leDouble(r, 0);
            s.longitude = leDouble(r, 8);
            s.altitude = orUnknown(le<qint32>(r, 16), -1000, 100000);
            const quint16 speed = le<quint16>(r, 20);
            s.speedKmh = speed == 0xFFFF ? TrackSample::kUnknown : speed;
            const int courseByte = quint8(r[28]);
            if (courseByte != 0 && courseByte != 0xFF)
                course = orUnknown(courseByte * 2.0, 0, 360);
            // Zero means "not updated": the previous course stands.
            s.course = courseByte == 0xFF ? TrackSample::kUnknown : course;
            const int day = quint8(r[24]), hour = quint8(r[25]), minute = quint8(r[26]),
                      second = quint8(r[27]);
            const bool timeOk = day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59;
            if (timeOk && base.isValid()) {
                for (int shift : {0, -1, 1}) {
                    const QDate d = base.addDays(shift);
                    if (d.day() == day) {
                        s.clockMs =
                            clockFromFields(d.year(), d.month(), d.day(), hour, minute, second);
                        s.clock = s.hasClock() ? TrackClock::Utc : TrackClock::None;
                        break;
                    }
                }
            }
            s.valid = timeOk && usablePosition(s.latitude, s.longitude);
            track.samples.append(s);
        }
        // The form's track with nothing read from it is no track.
        if (track.samples.isEmpty())
            track = Track();
        return !track.isEmpty();
    }
    return false;
}

bool readWolfboxGpmd(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Track t;
    int block = 0;
    if (wolfboxTrack(source, t, block)) {

        track.form = QStringLiteral("wolfbox-gpmd");
        // The track's sample durations cannot be trusted (5 Hz claimed for one row a second):
        // rows are placed by their own clock, a second apart where a row has none.
        double firstTime = TrackSample::kUnknown;
        qint64 firstSecond = -1;
        double last = TrackSample::kUnknown;
        for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
            const QByteArray r = mp4Sample(source, t, i, 4096);
            if (block == 2 ? !wolfboxBlock2(r) : !wolfboxBlock1(r))
                continue;
            qint64 second = -1;
            TrackSample s = wolfboxSample(r, block, second);
            if (!std::isfinite(firstTime)) {
                firstTime = sampleTime(t, i);
                firstSecond = second;
                s.time = firstTime;
            } else if (second >= 0 && firstSecond >= 0) {
                qint64 elapsed = second - firstSecond;
                if (block == 1 && elapsed < 0)
                    elapsed += 86400; // past midnight
                s.time = firstTime + double(elapsed);
            } else {
                s.time = last + 1;
            }
            last = s.time;
            track.samples.append(s);
        }
        // The form's track with nothing read from it is no track.
        if (track.samples.isEmpty())
            track = Track();
        return !track.isEmpty();
    }
    return false;
}

bool readRvmi(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Track t;
    if (rvmiTrack(source, t)) {
        track.form = QStringLiteral("rvmi");
        // tReV gives the date (OLE days since 1899-12-30); later rows add their media time.
        qint64 baseClock = TrackSample::kNoClock;
        double baseTime = 0;
        for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
            const QByteArray r = mp4Sample(source, t, i, 64);
            const double time = sampleTime(t, i);
            if (r.startsWith("tReV") && r.size() >= 13) {
                const double days = leDouble(r, 4);
                // 1970 .. 2100 as OLE days.
                if (std::isfinite(days) && days >= 25569 && days < 73051 && std::isfinite(time)) {
                    baseClock = qint64(std::llround((days - 25569) * double(kDayMs)));
                    baseTime = time;
                }
                continue;
            }
            if (!r.startsWith("gReV") || r.size() < 21)
                continue; // sReV: accelerometer counts of no known scale
            // The order of the two coordinates is disputed: the public reference names +4 the
            // latitude, the people who published the samples read +4 as the longitude from
            // their real files, and the anonymised sample was written that way (+4 = 30, +8 =
            // 50, the sheet's 50 N / 30 E sentinel). The code takes +8 as the latitude, and
            // swaps only when that reading is impossible and the other is not.
            double lat = le<qint32>(r, 8) / 1e6, lon = le<qint32>(r, 4) / 1e6;
            if (std::fabs(lat) > 90 && std::fabs(lon) <= 90)
                std::swap(lat, lon);
            TrackSample s;
            s.latitude = lat;
            s.longitude = lon;
            const qint32 alt = le<qint32>(r, 12);
            s.altitude = alt != 0 ? orUnknown(alt, -1000, 100000) : TrackSample::kUnknown;
            s.speedKmh = orUnknown(le<qint16>(r, 16) / 10.0, 0, 1000);
            s.course = orUnknown(le<quint16>(r, 18) * 2.0, 0, 360);
            s.time = time;
            // The zone is not stated; the people who published the samples read it as UTC.
            s.clockMs = clockPlus(baseClock, time - baseTime);
            if (s.hasClock())
                s.clock = TrackClock::Utc;
            s.valid = usablePosition(lat, lon);
            track.samples.append(s);
        }
        // The form's track with nothing read from it is no track.
        if (track.samples.isEmpty())
            track = Track();
        return !track.isEmpty();
    }
    return false;
}
