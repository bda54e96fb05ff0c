// Camera GPS carried in subtitle-track samples: Thinkware's text cues, Garmin's binary PNDM
// records and Nextbase's fixed-size binary cues. Each sample is read raw (with its tx3g length
// word), never through a subtitle decoder, which would mangle the binary forms.
#include "gps/CameraReaders.h"
#include "gps/TextFields.h"

#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/NmeaText.h"
#include "gps/TrackSampleReading.h"

#include <QList>

#include <cmath>

using namespace trackreading;

namespace {

// Cues are short; a camera cue longer than this is not one of these forms.
constexpr qint64 kMaxCueBytes = 4096;

bool isTextTrack(const Mp4Track &t)
{
    return t.handler == fourcc("text") || t.handler == fourcc("sbtl") ||
           t.handler == fourcc("meta");
}

// The text of a tx3g sample: its u16 length, clamped to what the sample holds.
QByteArray cueText(const QByteArray &sample)
{
    if (sample.size() < 2)
        return QByteArray();
    const int length = be<quint16>(sample, 0);
    return sample.mid(2, qMin(length, sample.size() - 2));
}

// --- Nextbase ------------------------------------------------------------------------------

// fmt1 (322GW family): u16 length 0x0120, 4 zero bytes, a 16-byte local clock, three i32
// accelerometer counts, then RMC and GGA sentences in 128-byte NUL-padded fields. fmt2 (622GW)
// has the length 0x0416 and its field offsets are disputed, so its sentences are searched for
// and its accelerometer is left out.
constexpr int kFmt1Length = 0x0120;
constexpr int kFmt2Length = 0x0416;

// The struct's format, 0 when the sample is not one. Recognising the track takes the RMC at
// its place too; a later sample without one is still a slot of the track.
int nextbaseFormat(const QByteArray &sample, bool requireRmc)
{
    if (sample.size() < 2 + 40)
        return 0;
    const int length = be<quint16>(sample, 0);
    if ((length != kFmt1Length && length != kFmt2Length) || sample.size() != length + 2)
        return 0;
    if (sample.mid(2, 4) != QByteArray(4, '\0'))
        return 0;
    const int format = length == kFmt1Length ? 1 : 2;
    if (!requireRmc)
        return format;
    if (format == 1)
        return sample.mid(2 + 32, 6) == "$GPRMC" ? 1 : 0;
    return sample.indexOf("$GPRMC", 6) >= 0 ? 2 : 0;
}

// A NUL-padded text field.
QByteArray cString(const QByteArray &bytes, int at, int max)
{
    const QByteArray field = bytes.mid(at, max);
    const int nul = field.indexOf('\0');
    return nul >= 0 ? field.left(nul) : field;
}

// GGA's altitude above mean sea level, field 9; NaN when absent.
double ggaAltitude(const QByteArray &sentence)
{
    const QList<QByteArray> f = splitFields(sentence, ',');
    if (f.size() < 10 || !f[0].endsWith("GGA"))
        return TrackSample::kUnknown;
    bool ok = false;
    const double alt = f[9].toDouble(&ok);
    return ok ? orUnknown(alt, -1000, 100000) : TrackSample::kUnknown;
}

bool nextbaseSample(const QByteArray &s, int format, TrackSample &out)
{
    const int p = 2; // after the length word
    QByteArray rmc, gga;
    if (format == 1) {
        rmc = cString(s, p + 32, 128);
        gga = cString(s, p + 160, 128);
    } else {
        const int r = s.indexOf("$GPRMC", p);
        if (r >= 0)
            rmc = cString(s, r, 128);
        const int g = s.indexOf("$GPGGA", p);
        if (g >= 0)
            gga = cString(s, g, 128);
    }
    TrackSample sample;
    if (!parseRmc(rmc, sample)) {
        // No usable RMC: the slot keeps the camera's own clock ("YYYYMMDDhhmmss").
        const QByteArray c = cString(s, p + 4, 16);
        bool ok[6] = {};
        if (c.size() == 14) {
            const int year = c.mid(0, 4).toInt(&ok[0]), month = c.mid(4, 2).toInt(&ok[1]),
                      day = c.mid(6, 2).toInt(&ok[2]), hour = c.mid(8, 2).toInt(&ok[3]),
                      minute = c.mid(10, 2).toInt(&ok[4]), second = c.mid(12, 2).toInt(&ok[5]);
            if (ok[0] && ok[1] && ok[2] && ok[3] && ok[4] && ok[5]) {
                sample.clockMs = clockFromFields(year, month, day, hour, minute, second);
                sample.clock =
                    sample.clockMs == TrackSample::kNoClock ? TrackClock::None : TrackClock::Local;
            }
        }
    }
    sample.altitude = ggaAltitude(gga);
    if (format == 1) {
        sample.hasAccel = true;
        sample.accelY = -double(le<qint32>(s, p + 20)) / 1280;
        sample.accelX = double(le<qint32>(s, p + 24)) / 1280;
        sample.accelZ = double(le<qint32>(s, p + 28)) / 1280;
    }
    out = sample;
    return true;
}

// --- Thinkware -----------------------------------------------------------------------------

// Segments of a cue: ";" between the gsensori, RMC and CAR parts, NUL between the sentences of
// the older dialect, line ends after the RMC.
QList<QByteArray> cueSegments(const QByteArray &text)
{
    QList<QByteArray> parts;
    int start = 0;
    // A cue holds a sentence or two: more segments, or longer ones, are no cue of the form.
    constexpr int kMaxSegments = 64;
    for (int i = 0; i <= text.size() && parts.size() < kMaxSegments; ++i) {
        const char c = i < text.size() ? text[i] : ';';
        if (c == ';' || c == '\0' || c == '\n' || c == '\r') {
            if (i > start && i - start <= kMaxTextLine)
                parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

bool isRmcToken(const QByteArray &segment)
{
    const QByteArray s = segment.startsWith('$') ? segment.mid(1) : segment;
    return s.size() > 6 && s[0] == 'G' && s.mid(2, 4) == "RMC," && s[6] >= '0' && s[6] <= '9';
}

bool isThinkwareCue(const QByteArray &text)
{
    for (const QByteArray &segment : cueSegments(text))
        if (segment.startsWith("gsensori,") || isRmcToken(segment))
            return true;
    return false;
}

// "gsensori,<range>,<sensitivity>,x,y,z": counts over the sensitivity are g.
bool parseGsensori(const QByteArray &segment, TrackSample &sample)
{
    const QList<QByteArray> f = splitFields(segment, ',');
    if (f.size() < 6 || f[0] != "gsensori")
        return false;
    bool ok[4] = {};
    const double sens = f[2].toDouble(&ok[0]);
    const double x = f[3].toDouble(&ok[1]), y = f[4].toDouble(&ok[2]), z = f[5].toDouble(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !(sens > 0) || !std::isfinite(sens) ||
        !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    sample.hasAccel = true;
    sample.accelX = x / sens;
    sample.accelY = y / sens;
    sample.accelZ = z / sens;
    return true;
}

// --- Garmin PNDM ---------------------------------------------------------------------------

// The record of a sample: without its tx3g length word (when that matches the sample) and the
// optional 4-byte word starting with 0 before the magic; empty when there is no record.
QByteArray pndmRecord(QByteArray s)
{
    if (s.size() >= 2 && be<quint16>(s, 0) == s.size() - 2)
        s = s.mid(2);
    if (s.size() >= 8 && s[0] == '\0' && s.mid(4, 4) == "PNDM")
        s = s.mid(4);
    return s.size() >= 20 && s.startsWith("PNDM") ? s : QByteArray();
}

struct PndmFields
{
    double mph, lat, lon;
};

PndmFields pndmFields(const QByteArray &r, bool bigEndian)
{
    const double semicircle = 180.0 / 2147483648.0;
    if (bigEndian)
        return {double(be<quint16>(r, 8)), be<qint32>(r, 12) * semicircle,
                be<qint32>(r, 16) * semicircle};
    return {double(le<quint16>(r, 8)), le<qint32>(r, 12) * semicircle,
            le<qint32>(r, 16) * semicircle};
}

bool plausiblePndm(const PndmFields &f)
{
    // No car dash camera records 250 mph; a wrong byte order gives speeds like 6400.
    return f.mph <= 250 && usablePosition(f.lat, f.lon);
}

// --- recognising: each form from the first cue that reads as it ---------------------------

// A Nextbase struct is not a Thinkware cue, even though its RMC field would pass the text test.
bool isThinkwareTrack(ByteSource &source, const Mp4Track &t)
{
    return t.sampleEntry == fourcc("tx3g") && isTextTrack(t) &&
           firstSampleWhere(source, t, kMaxCueBytes, [](const QByteArray &sample) {
               const QByteArray text = cueText(sample);
               return !text.isEmpty() && nextbaseFormat(sample, false) == 0 && isThinkwareCue(text);
           }) >= 0;
}

bool isPndmTrack(ByteSource &source, const Mp4Track &t)
{
    return (t.handler == fourcc("text") || t.handler == fourcc("sbtl")) &&
           firstSampleWhere(source, t, kMaxCueBytes, [](const QByteArray &sample) {
               return !pndmRecord(sample).isEmpty();
           }) >= 0;
}

// The struct's format of the first sample with its RMC in place (a cold start's first structs
// have none), or 0.
int nextbaseTrackFormat(ByteSource &source, const Mp4Track &t)
{
    if (t.sampleEntry != fourcc("tx3g") || !isTextTrack(t))
        return 0;
    const int first = firstSampleWhere(source, t, kMaxCueBytes, [](const QByteArray &sample) {
        return nextbaseFormat(sample, true) != 0;
    });
    return first < 0 ? 0 : nextbaseFormat(mp4Sample(source, t, first, kMaxCueBytes), true);
}

} // namespace

bool recogniseThinkwareCues(ByteSource &source)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples))
        if (isThinkwareTrack(source, t))
            return true;
    return false;
}

bool recogniseGarminPndm(ByteSource &source)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples))
        if (isPndmTrack(source, t))
            return true;
    return false;
}

bool recogniseNextbaseCues(ByteSource &source)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples))
        if (nextbaseTrackFormat(source, t))
            return true;
    return false;
}

bool readThinkwareCues(ByteSource &source, Track &track)
{
    track = Track();
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (!isThinkwareTrack(source, t))
            continue;

        Track found;
        found.form = QStringLiteral("thinkware");
        for (int i = 0; i < t.sampleCount() && found.samples.size() < kMaxSamples; ++i) {
            const QByteArray text = cueText(mp4Sample(source, t, i, kMaxCueBytes));
            TrackSample accel;
            bool haveAccel = false;
            bool haveFix = false;
            TrackSample fix;
            for (const QByteArray &raw : cueSegments(text)) {
                const QByteArray segment = raw.trimmed();
                if (!haveAccel)
                    haveAccel = parseGsensori(segment, accel) || parseGsensor(segment, accel);
                if (!haveFix && isRmcToken(segment))
                    haveFix = parseRmc(segment, fix);
            }
            // Cues with only the accelerometer (about nine of every ten) are no GPS slot.
            if (!haveFix)
                continue;
            fix.time = sampleTime(t, i);
            if (haveAccel) {
                fix.hasAccel = true;
                fix.accelX = accel.accelX;
                fix.accelY = accel.accelY;
                fix.accelZ = accel.accelZ;
            }
            found.samples.append(fix);
        }
        if (!found.samples.isEmpty()) {
            track = found;
            return true;
        }
    }
    return false;
}

bool readGarminPndm(ByteSource &source, Track &track)
{
    track = Track();
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (!isPndmTrack(source, t))
            continue;
        QVector<QByteArray> records;
        QVector<int> indexes;
        for (int i = 0; i < t.sampleCount(); ++i) {
            const QByteArray r = pndmRecord(mp4Sample(source, t, i, kMaxCueBytes));
            if (r.isEmpty())
                continue;
            records << r;
            indexes << i;
        }
        if (records.isEmpty())
            continue;

        // The byte order is disputed: the public reference reads big-endian, the only sample
        // is little-endian. The sheet's own conclusion on that sample is that a big-endian
        // reading gives impossible speeds, so the order is chosen per track by which reading
        // gives plausible records (speed and position), big-endian when both do equally.
        int beScore = 0, leScore = 0;
        for (const QByteArray &r : records) {
            beScore += plausiblePndm(pndmFields(r, true)) ? 1 : 0;
            leScore += plausiblePndm(pndmFields(r, false)) ? 1 : 0;
        }
        const bool bigEndian = beScore >= leScore;

        // No clock in the record: the file's creation time (UTC) plus the sample's time.
        const qint64 created = mp4CreationTimeMs(source);
        track.form = QStringLiteral("garmin-pndm");
        for (int k = 0; k < records.size(); ++k) {
            const PndmFields f = pndmFields(records[k], bigEndian);
            TrackSample s;
            s.latitude = f.lat;
            s.longitude = f.lon;
            s.speedKmh = f.mph * 1.609344;
            s.time = sampleTime(t, indexes[k]);
            s.valid = usablePosition(f.lat, f.lon);
            s.clockMs = clockPlus(created, s.time);
            if (s.hasClock())
                s.clock = TrackClock::Utc;
            track.samples.append(s);
        }
        return true;
    }
    return false;
}

bool readNextbaseCues(ByteSource &source, Track &track)
{
    track = Track();
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        const int format = nextbaseTrackFormat(source, t);
        if (!format)
            continue;
        track.form = QStringLiteral("nextbase");
        for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
            const QByteArray sample = mp4Sample(source, t, i, kMaxCueBytes);
            TrackSample s;
            if (nextbaseFormat(sample, false) != format || !nextbaseSample(sample, format, s))
                continue;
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
