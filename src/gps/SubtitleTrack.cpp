#include "gps/TrackLoader.h"

#include "gps/CameraTrack.h"
#include "gps/Mini0806Text.h"
#include "gps/NmeaEpoch.h"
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

void appendFixes(const AVSubtitle &subtitle, QVector<VcLocation> &track)
{
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        QByteArray text;
        if (!rectText(subtitle.rects[i], text))
            continue;
        VcLocation fix;
        if (fix.parse(text.constData()) != 0)
            continue;
        // A camera repeats a fix until the next one arrives.
        if (!track.isEmpty() && sameTimestamp(track.last(), fix))
            continue;
        track.append(fix);
    }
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
// and one line when the camera separates them with spaces or nothing), else Mini 0806's line,
// else the compact line.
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
    if (gaveFix)
        return;
    TrackSample mini;
    if (parseMini0806Line(text, mini)) {
        mini.time = seconds;
        if (track.samples.isEmpty() || !isRepeat(track.samples.last(), mini))
            track.samples.append(mini);
        return;
    }
    if (!parsedClassic)
        return;
    TrackSample compact = trackFromLocations({classic}, QString()).samples.first();
    compact.time = seconds;
    if (track.samples.isEmpty() || !isRepeat(track.samples.last(), compact))
        track.samples.append(compact);
}

// Every text of the recording's subtitle stream, with its time in seconds from the start of
// the recording (NaN when the packet has none); false when there is no subtitle stream.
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
    while (packet && reader.readPacket(packet.get()) >= 0) {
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
        each(subtitle, seconds);
    }
    reader.close();
    return true;
}

} // namespace

bool readSubtitleTrack(const QString &path, QVector<VcLocation> &track)
{
    track.clear();
    forEachSubtitle(path,
                    [&](const AVSubtitle &subtitle, double) { appendFixes(subtitle, track); });
    return !track.isEmpty();
}

bool readSubtitleCues(const QString &path, Track &track)
{
    track = Track();
    NmeaEpoch epoch; // sentences of one epoch may come in separate cues
    forEachSubtitle(path, [&](const AVSubtitle &subtitle, double seconds) {
        for (unsigned i = 0; i < subtitle.num_rects && track.samples.size() < kMaxCueSamples; ++i) {
            QByteArray text;
            if (rectText(subtitle.rects[i], text))
                appendCueSamples(text, seconds, epoch, track);
        }
    });
    if (track.isEmpty())
        return false;
    track.form = QStringLiteral("nmea-subtitle");
    return true;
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
