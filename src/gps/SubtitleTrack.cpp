#include "gps/TrackLoader.h"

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

void appendFixes(const AVSubtitle &subtitle, QVector<VcLocation> &track)
{
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect *rect = subtitle.rects[i];
        if (!rect)
            continue;
        QByteArray text;
        if (rect->ass)
            text = subtitleEventText(rect->ass);
        else if (rect->text)
            text = rect->text;
        else
            continue; // a picture subtitle carries no fix
        VcLocation fix;
        if (fix.parse(text.constData()) != 0)
            continue;
        // A camera repeats a fix until the next one arrives.
        if (!track.isEmpty() && sameTimestamp(track.last(), fix))
            continue;
        track.append(fix);
    }
}

} // namespace

bool readSubtitleTrack(const QString &path, QVector<VcLocation> &track)
{
    track.clear();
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
    const int subtitleIndex = reader.subtitleStream()->index;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != subtitleIndex)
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
        if (avcodec_decode_subtitle2(decoder, &subtitle, &gotSubtitle, packet.get()) >= 0 &&
            gotSubtitle)
            appendFixes(subtitle, track);
    }
    reader.close();
    return !track.isEmpty();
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
