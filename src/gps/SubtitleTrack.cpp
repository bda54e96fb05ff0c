#include "gps/TrackLoader.h"

#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/TrackSampleReading.h"

#include "media/FFmpegPtr.h"
#include "media/MediaPath.h"
#include "media/StreamReader.h"

namespace {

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

// One cue's text, as the subtitle decoder or the track's sample gives it.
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

// The text of each rectangle of a decoded subtitle; picture subtitles carry no fix.
template <typename Each> bool eachRectText(const AVSubtitle &subtitle, Each each)
{
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect *rect = subtitle.rects[i];
        if (!rect || !(rect->ass || rect->text))
            continue;
        if (!each(rect->ass ? subtitleEventText(rect->ass) : QByteArray(rect->text)))
            return false;
    }
    return true;
}

// Each cue's text of the file's subtitle stream through FFmpeg, until `each` returns false;
// false when there is no subtitle stream.
template <typename Each> bool eachSubtitleText(const QString &path, Each each)
{
    StreamReader reader;
    if (reader.open(path.toUtf8().constData()) < 0 || !reader.subtitleStream() ||
        !reader.subtitleCodecContext()) {
        reader.close();
        return false;
    }

    // Only the subtitle packets are wanted: the demuxer skips the payloads of discarded
    // streams instead of reading them.
    AVFormatContext *format = reader.formatContext();
    const int subtitleIndex = reader.subtitleStream()->index;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != subtitleIndex)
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
        if (avcodec_decode_subtitle2(decoder, &subtitle, &gotSubtitle, packet.get()) >= 0 &&
            gotSubtitle)
            more = eachRectText(subtitle, each);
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

// A cue of the form: an RMC sentence, with or without its fix, or the compact fix text.
bool isFixCue(const QByteArray &text)
{
    VcLocation fix;
    const int dollar = text.indexOf("$G");
    return (dollar >= 0 && text.mid(dollar + 3, 4) == "RMC,") || fix.parse(text.constData()) == 0;
}

// The first text track whose first cues read as fix text, and whether there is one.
bool fixTextTrack(ByteSource &source, Mp4Track &found)
{
    for (const Mp4Track &t : mp4Tracks(source, trackreading::kMaxSamples)) {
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

// The first cues through FFmpeg, for containers without an MP4 index.
bool subtitleStreamHasFixText(const QString &path)
{
    bool found = false;
    int cues = 0;
    eachSubtitleText(path, [&](const QByteArray &text) {
        found = isFixCue(text);
        return !found && ++cues < trackreading::kRecogniseSamples;
    });
    return found;
}

} // namespace

bool recogniseSubtitleTrack(ByteSource &source)
{
    Mp4Track t;
    if (fixTextTrack(source, t))
        return true;
    // An MP4 index without such a track says all; other containers ask FFmpeg.
    if (!mp4Tracks(source, trackreading::kMaxSamples).isEmpty() || source.path().isEmpty() ||
        !checkMediaPath(source.path()).ok())
        return false;
    return subtitleStreamHasFixText(source.path());
}

bool readSubtitleTrack(ByteSource &source, QVector<VcLocation> &track)
{
    track.clear();
    Mp4Track t;
    if (fixTextTrack(source, t)) {
        for (int i = 0; i < t.sampleCount(); ++i)
            appendFix(cueText(mp4Sample(source, t, i, kMaxCue)), track);
        return !track.isEmpty();
    }
    if (!mp4Tracks(source, trackreading::kMaxSamples).isEmpty() || source.path().isEmpty())
        return false;
    eachSubtitleText(source.path(), [&](const QByteArray &text) {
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

bool readTrack(const QString &path, QVector<VcLocation> &track)
{
    // The box walk opens the file too, and would block on a named pipe just the same.
    if (!checkMediaPath(path).ok()) {
        track.clear();
        return false;
    }
    return readSubtitleTrack(path, track) || readBoxTrack(path, track);
}
