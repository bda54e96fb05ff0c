#include "gps/TrackLoader.h"

#include "gps/CameraTrack.h"
#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/NmeaEpoch.h"
#include "gps/TrackSampleReading.h"
#include "media/FFmpegPtr.h"
#include "media/MediaPath.h"
#include "media/StreamReader.h"

#include <cmath>

namespace {

// Far beyond a day of 10 Hz fixes; a hostile stream of cues stops here.
constexpr int kMaxCueSamples = 1 << 20;

// Subtitle decoders release what they filled with avsubtitle_free.
class SubtitleGuard
{
public:
    explicit SubtitleGuard(AVSubtitle *subtitle) : subtitle(subtitle) {}
    ~SubtitleGuard() { avsubtitle_free(subtitle); }
    SubtitleGuard(const SubtitleGuard &) = delete;
    SubtitleGuard &operator=(const SubtitleGuard &) = delete;

private:
    AVSubtitle *subtitle;
};

// The text of a decoded subtitle rectangle; false for a picture subtitle, which carries no fix.
bool rectText(const AVSubtitleRect *rect, QByteArray &text)
{
    if (!rect)
        return false;
    if (rect->ass)
        text = subtitleEventText(rect->ass);
    else if (rect->text)
        text = rect->text;
    else
        return false;
    return true;
}

// One cue's text as the classic record.
void appendFix(const QByteArray &text, QVector<VcLocation> &track)
{
    VcLocation fix;
    if (fix.parse(text.constData()) != 0)
        return;
    // A camera repeats a fix until the next one arrives.
    if (!track.isEmpty() && sameTimestamp(track.last(), fix))
        return;
    track.append(fix);
}

bool samePlace(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A camera restates a fix in every cue until the next one arrives: a restatement has the same
// time to the millisecond and the same place. A 10 Hz receiver's fixes differ in the tenths.
bool isRepeat(const TrackSample &last, const TrackSample &fix)
{
    return last.hasClock() && fix.hasClock() && last.clockMs == fix.clockMs &&
           last.valid == fix.valid && samePlace(last.latitude, fix.latitude) &&
           samePlace(last.longitude, fix.longitude);
}

// One cue's text at `seconds` into the recording: its NMEA sentences (several may share a cue,
// and one line when the camera separates them with spaces or nothing), else the compact line.
void appendCueSamples(const QByteArray &text, double seconds, NmeaEpoch &epoch, Track &track)
{
    // The labelled "$GSENSOR,X,…" record of these cues, and the compact line, are the
    // classic record's; the sentences give the full time, course and altitude.
    VcLocation classic;
    const bool parsedClassic = classic.parse(text.constData()) == 0;
    QByteArray sentences = text;
    sentences.replace('$', "\n$");
    bool gaveFix = false;
    for (const QByteArray &line : sentences.split('\n')) {
        TrackSample fix;
        TrackSample *last = track.samples.isEmpty() ? nullptr : &track.samples.last();
        if (epoch.read(line.trimmed(), fix, last) != NmeaEpoch::Line::Fix)
            continue;
        if (!gaveFix && parsedClassic &&
            (classic.gsensorX != 0 || classic.gsensorY != 0 || classic.gsensorZ != 0)) {
            fix.hasAccel = true;
            fix.accelX = classic.gsensorX;
            fix.accelY = classic.gsensorY;
            fix.accelZ = classic.gsensorZ;
        }
        gaveFix = true;
        fix.time = seconds;
        if (last && isRepeat(*last, fix))
            continue;
        track.samples.append(fix);
    }
    if (gaveFix || !parsedClassic)
        return;
    TrackSample compact = trackFromLocations({classic}, QString()).samples.first();
    compact.time = seconds;
    if (track.samples.isEmpty() || !isRepeat(track.samples.last(), compact))
        track.samples.append(compact);
}

// Every text of the recording's subtitle stream through FFmpeg, with its time in seconds from
// the start of the recording (NaN when the packet has none), until `each` returns false; false
// when there is no subtitle stream.
template <typename Each> bool forEachSubtitle(const QString &path, Each each)
{
    if (!checkMediaPath(path).ok())
        return false;
    StreamReader reader;
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.subtitleStream() ||
        !reader.subtitleCodecContext()) {
        reader.close();
        return false;
    }

    // Only the subtitle packets are wanted: the demuxer skips the payloads of discarded
    // streams instead of reading them.
    AVFormatContext *format = reader.formatContext();
    AVStream *stream = reader.subtitleStream();
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != stream->index)
            format->streams[i]->discard = AVDISCARD_ALL;

    AVCodecContext *decoder = reader.subtitleCodecContext();
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    bool more = true;
    while (more && packet && reader.readPacket(packet.get()) >= 0) {
        ffmpeg::PacketUnref release(packet.get());
        if (!reader.isSubtitlePacket(packet.get()))
            continue;
        AVSubtitle subtitle = {};
        SubtitleGuard guard(&subtitle); // also after a failed decode, which may leave rects
        int gotSubtitle = 0;
        if (avcodec_decode_subtitle2(decoder, &subtitle, &gotSubtitle, packet.get()) < 0 ||
            !gotSubtitle)
            continue;
        const double seconds = packet->pts == AV_NOPTS_VALUE
                                   ? TrackSample::kUnknown
                                   : packet->pts * av_q2d(stream->time_base);
        for (unsigned i = 0; more && i < subtitle.num_rects; ++i) {
            QByteArray text;
            if (rectText(subtitle.rects[i], text))
                more = each(text, seconds);
        }
    }
    reader.close();
    return true;
}

// ---- MP4 text tracks, read through their index ------------------------------------------------
// A subtitle demuxer refills its 32 KB buffer for every cue, as cues sit between seconds of
// video: reading each cue's own bytes through the track's index reads a few hundred bytes a
// cue instead.

constexpr qint64 kMaxCue = 4096;

bool isSubtitleTextTrack(const Mp4Track &t)
{
    return (t.handler == fourcc("text") || t.handler == fourcc("sbtl")) &&
           (t.sampleEntry == fourcc("tx3g") || t.sampleEntry == fourcc("text"));
}

// The text of a tx3g cue (its u16 length, clamped to the sample) as the subtitle decoder gives
// it, its line breaks "\r\n".
QByteArray cueText(const QByteArray &sample)
{
    if (sample.size() < 2)
        return QByteArray();
    const int length = (uchar(sample[0]) << 8) | uchar(sample[1]);
    QByteArray text = sample.mid(2, qMin(length, sample.size() - 2));
    // The decoder hands the text on as a C string: it ends at the first NUL (so binary structs
    // that hold a sentence after zeros are no text cue).
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");
    return text;
}

// A cue of the form: a sentence of a fix (RMC or GGA), with or without its fix, or the compact
// fix text.
bool isFixCue(const QByteArray &text)
{
    const int dollar = text.indexOf("$G");
    if (dollar >= 0 && (text.mid(dollar + 3, 4) == "RMC," || text.mid(dollar + 3, 4) == "GGA,"))
        return true;
    VcLocation fix;
    return fix.parse(text.constData()) == 0;
}

// The first text track whose first cues with text read as fix text, and whether there is one.
bool fixTextTrack(ByteSource &source, Mp4Track &found)
{
    for (const Mp4Track &t : mp4DataTracks(source, trackreading::kMaxSamples)) {
        if (!isSubtitleTextTrack(t))
            continue;
        // Empty cues (a length word of zero) come before the first fix on some cameras.
        int looked = 0;
        for (int i = 0; i < t.sampleCount() && looked < trackreading::kRecogniseSamples; ++i) {
            const QByteArray text = cueText(mp4Sample(source, t, i, kMaxCue));
            if (text.trimmed().isEmpty())
                continue;
            ++looked;
            if (isFixCue(text)) {
                found = t;
                return true;
            }
        }
    }
    return false;
}

// Each cue's text with its time in the recording, until `each` returns false: an MP4 text
// track of fix text through its index, other containers through FFmpeg on the source's path.
template <typename Each> void forEachCue(ByteSource &source, Each each)
{
    Mp4Track t;
    if (fixTextTrack(source, t)) {
        for (int i = 0; i < t.sampleCount(); ++i)
            if (!each(cueText(mp4Sample(source, t, i, kMaxCue)), trackreading::sampleTime(t, i)))
                return;
        return;
    }
    // An MP4 index without such a track says all.
    if (mp4DataTracks(source, trackreading::kMaxSamples).isEmpty() && !source.path().isEmpty())
        forEachSubtitle(source.path(), each);
}

} // namespace

bool recogniseSubtitleTrack(ByteSource &source)
{
    bool found = false;
    int cues = 0;
    forEachCue(source, [&](const QByteArray &text, double) {
        if (text.trimmed().isEmpty())
            return true;
        found = isFixCue(text);
        return !found && ++cues < trackreading::kRecogniseSamples;
    });
    return found;
}

bool readSubtitleTrack(ByteSource &source, QVector<VcLocation> &track)
{
    track.clear();
    forEachCue(source, [&](const QByteArray &text, double) {
        appendFix(text, track);
        return true;
    });
    return !track.isEmpty();
}

bool readSubtitleTrack(const QString &path, QVector<VcLocation> &track)
{
    track.clear();
    if (!checkMediaPath(path).ok())
        return false;
    FileByteSource source(path);
    return readSubtitleTrack(source, track);
}

bool readSubtitleCues(ByteSource &source, Track &track)
{
    track = Track();
    NmeaEpoch epoch; // sentences of one epoch may come in separate cues
    forEachCue(source, [&](const QByteArray &text, double seconds) {
        appendCueSamples(text, seconds, epoch, track);
        return track.samples.size() < kMaxCueSamples;
    });
    if (track.isEmpty())
        return false;
    track.form = QStringLiteral("nmea-subtitle");
    return true;
}

bool readSubtitleCues(const QString &path, Track &track)
{
    track = Track();
    if (!checkMediaPath(path).ok())
        return false;
    FileByteSource source(path);
    return readSubtitleCues(source, track);
}

bool readTrack(const QString &path, QVector<VcLocation> &track)
{
    // The box walk opens the file too, and would block on a named pipe just the same.
    if (!checkMediaPath(path).ok()) {
        track.clear();
        return false;
    }
    return readSubtitleTrack(path, track) || readBoxTrack(path, track);
}
