/*
 * Joins parts of several clips into one file, copying the coded pictures where it can. A first
 * pass opens the clips and settles whether they fit together and whether the sound can be copied;
 * the output's streams are then created, and the spans are copied in order. Within a span the
 * lead's pictures set the pace: sound, other cameras and GPS cues are placed relative to its first
 * picture. The running offsets, last timestamps and active parameter sets live in the class and
 * carry over from span to span, so spans cannot be copied out of order.
 */
#include "export/RangeMuxer.h"

#include "export/ClipInput.h"
#include "export/ExportError.h"
#include "export/HeadEncoder.h"
#include "export/MuxerOutput.h"
#include "export/NalUnits.h"
#include "export/NmeaTextTrack.h"
#include "export/SoundEncoder.h"
#include "media/FFmpegPtr.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

// Copies the bytes, so the result outlives the input it came from; a stream without extradata
// gives an empty array.
QByteArray extradataOf(const AVCodecParameters *p)
{
    return QByteArray(reinterpret_cast<const char *>(p->extradata), p->extradata_size);
}

using Input = ClipInput;
using Layout = ClipLayout;

// Decides whether two clips' pictures can share one stream; `why` receives a phrase that the
// callers build into their own message.
bool sameVideo(const AVCodecParameters *a, const AVCodecParameters *b, QString *why)
{
    if (a->codec_id != b->codec_id)
        return failWith(why,
                        QStringLiteral("one is %1, another %2")
                            .arg(avcodec_get_name(a->codec_id), avcodec_get_name(b->codec_id)));
    if (a->width != b->width || a->height != b->height)
        return failWith(why, QStringLiteral("one is %1 x %2, another %3 x %4")
                                 .arg(a->width)
                                 .arg(a->height)
                                 .arg(b->width)
                                 .arg(b->height));
    if (a->format != b->format)
        return failWith(why, QStringLiteral("their picture formats differ"));
    // H.264 and HEVC may differ here because their parameter sets can travel inside the pictures;
    // other codecs have no such way in this muxer.
    if (extradataOf(a) != extradataOf(b) && a->codec_id != AV_CODEC_ID_H264 &&
        a->codec_id != AV_CODEC_ID_HEVC)
        return failWith(
            why, QStringLiteral("their %1 settings differ").arg(avcodec_get_name(a->codec_id)));
    return true;
}

// Stricter than for pictures: copied sound has no hand-over of settings, so the extradata must
// match byte for byte.
bool sameSound(const AVCodecParameters *a, const AVCodecParameters *b)
{
    return a->codec_id == b->codec_id && a->sample_rate == b->sample_rate &&
           a->ch_layout.nb_channels == b->ch_layout.nb_channels && a->format == b->format &&
           extradataOf(a) == extradataOf(b);
}

// A packet whose payload starts with `prefix` (parameter sets for a hand-over).
bool prefixed(AVPacket *packet, const QByteArray &prefix)
{
    // Built in a second packet, so the original is untouched if memory runs out.
    ffmpeg::PacketPtr copy = ffmpeg::makePacket();
    if (!copy || av_new_packet(copy.get(), prefix.size() + packet->size) < 0)
        return false;
    memcpy(copy->data, prefix.constData(), size_t(prefix.size()));
    memcpy(copy->data + prefix.size(), packet->data, size_t(packet->size));
    // Brings over the timestamps, flags and duration. The old payload has to be released before
    // the move, which overwrites the destination without freeing it.
    av_packet_copy_props(copy.get(), packet);
    av_packet_unref(packet);
    av_packet_move_ref(packet, copy.get());
    return true;
}

double seconds(int64_t ts, AVRational base)
{
    return ts * av_q2d(base);
}

// The inverse of seconds(), rounded to the nearest tick: 2.5 s in a base of 1/90000 gives 225000.
int64_t ticks(double seconds, AVRational base)
{
    return std::llround(seconds / av_q2d(base));
}

// Works through one job and is then done with: the members are never reset, so a second run needs
// a new object.
class Muxer
{
public:
    Muxer(const MuxJob &job, MuxResult &result) : m_job(job), m_result(result) {}
    bool run(QString *error);

private:
    bool check(QString *error);
    bool openOutput(QString *error);
    bool copySpan(int index, QString *error);
    bool writeVideo(AVPacket *packet, const Input &in, int64_t ref, QString *error);
    // A job without a cancel flag simply cannot be cancelled.
    bool cancelled() const { return m_job.cancel && m_job.cancel->load(); }
    bool checkOthers(QString *error);
    struct OtherInput;
    // Opens the span's other cameras, each from its keyframe at or before the lead's first
    // picture (`clipFrom`, seconds of the lead's clip).
    bool startOthers(int index, double clipFrom, std::vector<OtherInput> &inputs, QString *error);
    // Copies the other cameras' pictures due up to `outSeconds` of the output.
    bool copyOthers(int index, double outSeconds, std::vector<OtherInput> &inputs, QString *error);

    // Both are references to the caller's objects, which must outlive the Muxer.
    const MuxJob &m_job;
    MuxResult &m_result;
    MuxerOutput m_output;
    // Borrowed from m_output, which must stay alive as long as this is used.
    AVFormatContext *m_out = nullptr;
    AVStream *m_video = nullptr;
    // Stays null when the sound is encoded or there is none.
    AVStream *m_audio = nullptr; // copied sound
    std::unique_ptr<NmeaTextTrack> m_text;
    SoundEncoder m_sound;
    bool m_encodeSound = false;
    bool m_anySound = false;
    struct ParametersFree
    {
        void operator()(AVCodecParameters *p) const { avcodec_parameters_free(&p); }
    };
    std::unique_ptr<AVCodecParameters, ParametersFree> m_firstVideo, m_firstAudio;
    // Time bases and rate are taken from the first clips in check(); these values stand until
    // then.
    AVRational m_firstVideoBase{1, 90000}, m_firstAudioBase{1, 48000};
    AVRational m_frameRate{30, 1};
    // The framing announced by the output's video stream; clips that need a hand-over must use the
    // same one.
    NalFraming m_framing;
    QVector<Layout> m_layouts; // one per span, from the check
    QByteArray m_activeSets;   // the extradata whose parameter sets the decoder holds now
    int64_t m_videoOffset = 0; // output video ticks where the next clip starts
    // The latest end of a picture written so far, in output ticks; it becomes the next clip's
    // offset.
    int64_t m_videoEnd = 0;
    // Starts at the lowest value so that the first picture is not pushed forward.
    int64_t m_lastVideoDts = INT64_MIN;
    int64_t m_audioEnd = 0; // output sound ticks, copied sound

    // Another camera, copied as its own video track: its clips of the spans' moments, one
    // stream as the lead's clips are.
    struct OtherTrack
    {
        Camera camera = Camera::Rear;
        QString word;
        std::unique_ptr<AVCodecParameters, ParametersFree> first;
        AVRational base{1, 90000}, rate{30, 1};
        AVStream *stream = nullptr;
        NalFraming framing;
        QByteArray activeSets;
        QVector<int> clipOf;     // per span: the index in its others, -1 for none
        QVector<Layout> layouts; // per span, from the check
        QString firstPath;       // for a refusal's message
        int64_t lastDts = INT64_MIN;
    };
    std::vector<OtherTrack> m_others;
    // Where the span's lead sits: its output start and the lead clip's second shown there.
    double m_spanOutStart = 0, m_spanClipFrom = 0;
};

// An other camera's clip being copied in the current span.
struct Muxer::OtherInput
{
    Input in;
    ffmpeg::PacketPtr packet; // read but not yet due
    // `packet` holds a picture that was not due at the last call and must be considered before
    // reading on.
    bool held = false;
    bool ended = false;
    bool started = false; // its first keyframe has been written
    // Seconds to add to a time in the lead's clip to get the same moment in this one.
    double shift = 0;
    QByteArray handOver; // parameter sets for its first picture
    QByteArray ownSets;
};

// Groups the other cameras' clips into tracks, one for each pair of camera and word. The first
// clip found for a track defines its parameters, and later ones must match it. A camera may be
// missing from some spans, even from the first.
bool Muxer::checkOthers(QString *error)
{
    for (int i = 0; i < m_job.spans.size(); ++i) {
        const QVector<OtherClip> &others = m_job.spans.at(i).others;
        for (int k = 0; k < others.size(); ++k) {
            if (cancelled())
                return failWith(error, QStringLiteral("cancelled"));
            const OtherClip &o = others.at(k);
            auto track = std::find_if(m_others.begin(), m_others.end(), [&](const OtherTrack &t) {
                return t.camera == o.camera && t.word == o.cameraWord;
            });
            if (track == m_others.end()) {
                m_others.emplace_back();
                track = m_others.end() - 1;
                track->camera = o.camera;
                track->word = o.cameraWord;
                // Sized for all spans at once, since the camera may turn up late: the spans before
                // it keep -1 and are skipped.
                track->clipOf.fill(-1, m_job.spans.size());
                track->layouts.resize(m_job.spans.size());
            }
            if (track->clipOf[i] >= 0)
                continue; // one clip of a camera per moment
            Input in;
            if (!openClipInput(o.path, m_job.cancel, in, error))
                return false;
            if (!track->first) {
                track->first.reset(avcodec_parameters_alloc());
                if (!track->first ||
                    avcodec_parameters_copy(track->first.get(), in.video->codecpar) < 0)
                    return failWith(error, QStringLiteral("out of memory"));
                track->base = in.video->time_base;
                // An average rate of zero means FFmpeg does not know it, so the stream's base rate
                // stands in; if that is unusable too, the default of 30 remains.
                const AVRational rate = in.video->avg_frame_rate.num > 0 ? in.video->avg_frame_rate
                                                                         : in.video->r_frame_rate;
                if (rate.num > 0 && rate.den > 0)
                    track->rate = rate;
                track->firstPath = o.path;
            } else {
                QString why;
                if (!sameVideo(track->first.get(), in.video->codecpar, &why))
                    return failWith(error,
                                    QStringLiteral("the pictures of %1 and %2 cannot be joined in "
                                                   "one stream (%3); export the front camera "
                                                   "alone, or re-encode the range")
                                        .arg(track->firstPath, o.path, why));
            }
            track->clipOf[i] = k;
            track->layouts[i] = layoutOf(in);
        }
    }
    m_result.otherTracks = int(m_others.size());
    return true;
}

// `inputs` gets one entry per track, in the order of m_others, because copyOthers pairs the two by
// index.
bool Muxer::startOthers(int index, double clipFrom, std::vector<OtherInput> &inputs, QString *error)
{
    inputs.clear();
    inputs.resize(m_others.size());
    const ClipSpan &span = m_job.spans.at(index);
    for (size_t t = 0; t < m_others.size(); ++t) {
        OtherTrack &track = m_others[t];
        OtherInput &o = inputs[t];
        const int k = track.clipOf.value(index, -1);
        // This camera has no clip here; marking it ended makes copyOthers pass over it.
        if (k < 0) {
            o.ended = true;
            continue;
        }
        const OtherClip &clip = span.others.at(k);
        if (!openClipInput(clip.path, m_job.cancel, o.in, error, &track.layouts.at(index)))
            return false;
        o.shift = clip.shift;
        o.packet = ffmpeg::makePacket();
        if (!o.packet)
            return failWith(error, QStringLiteral("out of memory"));
        const double start = clipFrom + o.shift;
        const AVRational vb = o.in.video->time_base;
        if (start > 0) {
            // Half a picture in ticks, 1500 for 30 pictures a second at 1/90000. Seeking that much
            // late keeps a rounding error from landing one keyframe too early when the start lies
            // exactly on a keyframe.
            const int64_t halfFrame =
                std::max<int64_t>(1, av_rescale_q(1, av_inv_q(track.rate), vb) / 2);
            av_seek_frame(o.in.format.get(), o.in.video->index,
                          o.in.origin + ticks(start, vb) + halfFrame, AVSEEK_FLAG_BACKWARD);
        }
        o.ownSets = extradataOf(o.in.video->codecpar);
        // Only a change of parameter sets needs a hand-over; a clip with the sets already in force
        // is copied as it is.
        if (o.ownSets != track.activeSets) {
            NalFraming framing;
            QVector<QByteArray> sets;
            // The stream declares one framing for all its pictures. Units behind lengths of
            // another size, or behind start codes, would be misread, so such a clip is refused.
            if (!parameterSets(o.in.video->codecpar->codec_id, o.ownSets, framing, sets) ||
                framing.annexB != track.framing.annexB ||
                framing.lengthSize != track.framing.lengthSize)
                return failWith(error, QStringLiteral("the pictures of %1 cannot be joined to "
                                                      "those before (their stream settings "
                                                      "differ); export the front camera alone, "
                                                      "or re-encode the range")
                                           .arg(clip.path));
            o.handOver = frameUnits(sets, framing);
        }
    }
    return true;
}

// Called after each lead picture with the lead's latest decode time, and at the end of the span
// without a limit. Every track is advanced on its own until its next picture lies beyond that
// time.
bool Muxer::copyOthers(int index, double outSeconds, std::vector<OtherInput> &inputs,
                       QString *error)
{
    const ClipSpan &span = m_job.spans.at(index);
    for (size_t t = 0; t < inputs.size(); ++t) {
        OtherInput &o = inputs[t];
        OtherTrack &track = m_others[t];
        // A track without a clip has no video stream; its placeholder base is never used, as the
        // loop below does not run.
        const AVRational vb = o.in.video ? o.in.video->time_base : AVRational{1, 1};
        while (!o.ended) {
            if (!o.held) {
                int code;
                // Packets of the clip's other streams, such as its sound, are dropped here: from
                // these cameras only pictures are taken.
                while ((code = av_read_frame(o.in.format.get(), o.packet.get())) >= 0 &&
                       o.packet->stream_index != o.in.video->index)
                    av_packet_unref(o.packet.get());
                if (code < 0) {
                    // A failed read ends this clip, but it is no error at the end of the file or
                    // when the cancel flag caused it.
                    o.ended = true;
                    if (code != AVERROR_EOF && !cancelled())
                        return failWith(error,
                                        QStringLiteral("cannot read %1")
                                            .arg(span.others.at(track.clipOf[index]).path),
                                        code);
                    break;
                }
                o.held = true;
            }
            AVPacket *p = o.packet.get();
            const int64_t pts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            const int64_t dts = p->dts != AV_NOPTS_VALUE ? p->dts : pts;
            // A picture with neither timestamp cannot be placed and is dropped.
            if (pts == AV_NOPTS_VALUE) {
                av_packet_unref(p);
                o.held = false;
                continue;
            }
            // The other camera's second, then the lead clip's second it shows, then the output's.
            const double leadDts = seconds(dts - o.in.origin, vb) - o.shift;
            // With a shift of 0.5, an output start of 60 and a lead start of 10, a picture at 12.5
            // s belongs to the lead's 12 s and goes to 62 s.
            const double outDts = m_spanOutStart + (leadDts - m_spanClipFrom);
            if (outDts > outSeconds)
                break; // not due yet: held for the next call
            // From here the packet is used up, whether written or dropped, so the next turn reads
            // a new one.
            o.held = false;
            ffmpeg::PacketUnref unref(p);
            if (leadDts >= span.to) {
                o.ended = true; // past the span: the next moment's clip takes over
                break;
            }
            const AVRational ob = track.stream->time_base;
            const int64_t outDtsTicks = ticks(outDts, ob);
            // A camera's next clip starts at a keyframe after what its last one showed.
            if (!o.started) {
                // Pictures before a keyframe cannot be decoded on their own, and one at or before
                // the last written time would run into the previous clip's pictures.
                if (!(p->flags & AV_PKT_FLAG_KEY) || outDtsTicks <= track.lastDts)
                    continue;
                o.started = true;
            }
            p->dts = outDtsTicks;
            p->pts = outDtsTicks + av_rescale_q(pts - dts, vb, ob);
            // Decode times must rise strictly. Moving both timestamps by the same amount keeps the
            // distance between decoding and showing.
            if (p->dts <= track.lastDts) {
                const int64_t bump = track.lastDts + 1 - p->dts;
                p->dts += bump;
                p->pts += bump;
            }
            track.lastDts = p->dts;
            p->duration = p->duration > 0 ? av_rescale_q(p->duration, vb, ob)
                                          : av_rescale_q(1, av_inv_q(track.rate), ob);
            // The sets go in front of the first picture written, which is a keyframe, and are
            // cleared so that later pictures go without them.
            if (!o.handOver.isEmpty()) {
                if (!prefixed(p, o.handOver))
                    return failWith(error, QStringLiteral("out of memory"));
                o.handOver.clear();
            }
            // Noted once a picture is really on its way, so the next span compares with what the
            // decoder has received.
            track.activeSets = o.ownSets;
            p->stream_index = track.stream->index;
            // The byte position in the source file means nothing in the output.
            p->pos = -1;
            const int code = av_interleaved_write_frame(m_out, p);
            if (code < 0)
                return failWith(error, QStringLiteral("could not write the pictures"), code);
        }
    }
    return true;
}

// Opens the lead clips, and the other cameras' if wanted, before any output exists, so that clips
// that do not fit are refused before anything is written. It also fills the first clip's
// parameters, the layouts and the decision about sound, which openOutput and copySpan rely on.
bool Muxer::check(QString *error)
{
    bool soundDiffers = false;
    int withSound = 0;
    for (int i = 0; i < m_job.spans.size(); ++i) {
        if (cancelled())
            return failWith(error, QStringLiteral("cancelled"));
        Input in;
        if (!openClipInput(m_job.spans.at(i).path, m_job.cancel, in, error))
            return false;
        // Appended once per span, so a span's index is also its layout's index.
        m_layouts.append(layoutOf(in));
        if (i == 0) {
            m_firstVideo.reset(avcodec_parameters_alloc());
            if (!m_firstVideo ||
                avcodec_parameters_copy(m_firstVideo.get(), in.video->codecpar) < 0)
                return failWith(error, QStringLiteral("out of memory"));
            m_firstVideoBase = in.video->time_base;
            const AVRational rate = in.video->avg_frame_rate.num > 0 ? in.video->avg_frame_rate
                                                                     : in.video->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                m_frameRate = rate;
            // Asked of the first clip only: pictures are made anew just at the start of the range.
            if (m_job.exact) {
                QString why;
                if (!HeadEncoder::canMatch(in.video->codecpar, &why))
                    return failWith(error,
                                    QStringLiteral("an exact start cannot be made for %1: %2; "
                                                   "export from the keyframe before it, or "
                                                   "re-encode the whole range")
                                        .arg(m_job.spans.at(i).path, why));
            }
        } else {
            QString why;
            if (!sameVideo(m_firstVideo.get(), in.video->codecpar, &why))
                return failWith(error,
                                QStringLiteral("the pictures of %1 and %2 cannot be joined in "
                                               "one stream (%3); re-encode the range instead")
                                    .arg(m_job.spans.first().path, m_job.spans.at(i).path, why));
        }
        if (in.audio) {
            ++withSound;
            // The first clip that has sound sets the reference, which need not be the first clip
            // of the range.
            if (!m_firstAudio) {
                m_firstAudio.reset(avcodec_parameters_alloc());
                if (!m_firstAudio ||
                    avcodec_parameters_copy(m_firstAudio.get(), in.audio->codecpar) < 0)
                    return failWith(error, QStringLiteral("out of memory"));
                m_firstAudioBase = in.audio->time_base;
            } else if (!sameSound(m_firstAudio.get(), in.audio->codecpar)) {
                soundDiffers = true;
            }
        }
    }
    if (m_job.otherCameras && !checkOthers(error))
        return false;
    m_anySound = withSound > 0;
    // Sound is never left out: clips whose sound differs, or a clip without any amid clips
    // with sound, make the whole range's sound anew.
    m_encodeSound =
        m_anySound && (soundDiffers || withSound < m_job.spans.size() ||
                       (m_job.format == "mp4" &&
                        avformat_query_codec(av_guess_format("mp4", nullptr, nullptr),
                                             m_firstAudio->codec_id, FF_COMPLIANCE_NORMAL) != 1));
    return true;
}

// Creates the streams in the order lead video, sound, GPS text, other cameras. All of them must
// exist before m_output.start, since streams cannot be added once the header is written.
bool Muxer::openOutput(QString *error)
{
    if (!m_output.make(m_job.format, m_job.cancel, error))
        return false;
    m_out = m_output.context();

    m_video = avformat_new_stream(m_out, nullptr);
    if (!m_video || avcodec_parameters_copy(m_video->codecpar, m_firstVideo.get()) < 0)
        return failWith(error, QStringLiteral("out of memory"));
    // Zero lets the muxer choose its own tag; one carried over from another container may be
    // refused.
    m_video->codecpar->codec_tag = 0;
    m_video->time_base = m_firstVideoBase;
    m_video->avg_frame_rate = m_frameRate;
    QVector<QByteArray> sets;
    // Fills m_framing for the comparison in copySpan. The sets themselves are not needed, as the
    // copied extradata already holds them.
    parameterSets(m_firstVideo->codec_id, extradataOf(m_firstVideo.get()), m_framing, sets);
    // The decoder gets these from the header, so a copied first clip needs no hand-over.
    m_activeSets = extradataOf(m_firstVideo.get());

    if (m_encodeSound) {
        if (!m_sound.open(m_out, m_firstAudio->sample_rate, m_firstAudio->ch_layout, error))
            return false;
        m_result.soundMadeAnew = true;
    } else if (m_anySound) {
        m_audio = avformat_new_stream(m_out, nullptr);
        if (!m_audio || avcodec_parameters_copy(m_audio->codecpar, m_firstAudio.get()) < 0)
            return failWith(error, QStringLiteral("out of memory"));
        m_audio->codecpar->codec_tag = 0;
        m_audio->time_base = m_firstAudioBase;
    }
    if (!m_job.cueTracks.isEmpty()) {
        m_text = std::make_unique<NmeaTextTrack>();
        if (!m_text->open(m_out, error))
            return false;
    }

    // Marks the lead as the picture a player should choose among several video tracks.
    m_video->disposition = AV_DISPOSITION_DEFAULT;
    for (OtherTrack &track : m_others) {
        track.stream = avformat_new_stream(m_out, nullptr);
        if (!track.stream || avcodec_parameters_copy(track.stream->codecpar, track.first.get()) < 0)
            return failWith(error, QStringLiteral("out of memory"));
        track.stream->codecpar->codec_tag = 0;
        track.stream->time_base = track.base;
        track.stream->avg_frame_rate = track.rate;
        QVector<QByteArray> otherSets;
        parameterSets(track.first->codec_id, extradataOf(track.first.get()), track.framing,
                      otherSets);
        track.activeSets = extradataOf(track.first.get());
    }
    return m_output.start(m_job.path, error);
}

// Places a picture so that input tick `ref` falls on m_videoOffset. With both bases at 1/90000, a
// ref of 180000 and an offset of 900000, a pts of 183000 becomes 903000. Used for copied pictures
// and for those made anew; at least one timestamp must be set.
bool Muxer::writeVideo(AVPacket *packet, const Input &in, int64_t ref, QString *error)
{
    if (packet->duration <= 0)
        packet->duration = av_rescale_q(1, av_inv_q(m_frameRate), in.video->time_base);
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
    packet->pts = av_rescale_q(pts - ref, in.video->time_base, m_video->time_base) + m_videoOffset;
    packet->dts = av_rescale_q(dts - ref, in.video->time_base, m_video->time_base) + m_videoOffset;
    packet->duration = av_rescale_q(packet->duration, in.video->time_base, m_video->time_base);
    // Rounding between two time bases can make two pictures meet; the later one moves on.
    if (packet->dts <= m_lastVideoDts) {
        // If the last picture was at 3000 and this one rounds to 3000 as well, the shift is 1 and
        // it goes to 3001.
        const int64_t shift = m_lastVideoDts + 1 - packet->dts;
        packet->dts += shift;
        packet->pts += shift;
    }
    m_lastVideoDts = packet->dts;
    // A maximum, because in a stream that reorders pictures the last one written need not be the
    // last one shown.
    m_videoEnd = std::max(m_videoEnd, packet->pts + packet->duration);
    packet->stream_index = m_video->index;
    packet->pos = -1;
    // Read before the write, which takes the packet over and leaves it blank.
    const double at = seconds(packet->pts, m_video->time_base);
    ++m_result.pictures;
    const int code = av_interleaved_write_frame(m_out, packet);
    if (code < 0)
        return failWith(error, QStringLiteral("could not write the pictures"), code);
    if (m_job.progress)
        m_job.progress(at);
    return true;
}

// Copies one span of the lead clip along with everything that follows it. Reading starts at a
// keyframe at or before the mark. For an exact start, pictures up to the next keyframe go through
// a HeadEncoder and the copy begins after them. Sound is held back until `ref` is settled, because
// its place depends on it. At the end the span's timing is recorded and m_videoOffset moves on.
bool Muxer::copySpan(int index, QString *error)
{
    const ClipSpan &span = m_job.spans.at(index);
    Input in;
    if (!openClipInput(span.path, m_job.cancel, in, error, &m_layouts.at(index)))
        return false;
    const AVRational vb = in.video->time_base;
    // Span times count from the start of the clip, packet times from wherever the file's clock
    // begins; the origin joins the two.
    const int64_t fromTs = in.origin + ticks(span.from, vb);
    const int64_t toTs = in.origin + ticks(span.to, vb);
    const int64_t halfFrame = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(m_frameRate), vb) / 2);
    if (span.from > 0) {
        // The backward flag finds the keyframe at or before the target; the half picture added
        // lets a keyframe right on the mark be found despite rounding.
        const int code = av_seek_frame(in.format.get(), in.video->index, fromTs + halfFrame,
                                       AVSEEK_FLAG_BACKWARD);
        if (code < 0)
            return failWith(error,
                            QStringLiteral("cannot find the keyframe before %1 s in %2")
                                .arg(span.from)
                                .arg(span.path),
                            code);
    }
    // Parameter sets other than those the decoder holds travel in the clip's first copied
    // picture: another clip's, or this clip's own after pictures made anew.
    QByteArray handOver;
    const QByteArray ownExtradata = extradataOf(in.video->codecpar);
    // The first span of an exact job hands over its sets even when they equal the active ones,
    // since the encoder's sets come in between. If the mark turns out to lie on a keyframe, they
    // are merely repeated.
    if (ownExtradata != m_activeSets || (index == 0 && m_job.exact)) {
        NalFraming framing;
        QVector<QByteArray> sets;
        // The same demand as in startOthers: one stream, one framing.
        if (!parameterSets(in.video->codecpar->codec_id, ownExtradata, framing, sets) ||
            framing.annexB != m_framing.annexB || framing.lengthSize != m_framing.lengthSize)
            return failWith(error, QStringLiteral("the pictures of %1 cannot be joined to those "
                                                  "before (their stream settings differ); "
                                                  "re-encode the range instead")
                                       .arg(span.path));
        handOver = frameUnits(sets, framing);
    }

    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    if (!packet)
        return failWith(error, QStringLiteral("out of memory"));
    int64_t ref = AV_NOPTS_VALUE; // the input tick shown at m_videoOffset
    std::unique_ptr<HeadEncoder> head;
    // False only for the first span of an exact job; in all other cases copying begins with the
    // first keyframe read.
    bool headDone = !(index == 0 && m_job.exact);
    std::vector<ffmpeg::PacketPtr> heldSound; // sound read before the first picture's time
    int64_t soundRef = AV_NOPTS_VALUE;        // ref in the sound's time base
    // The same moment as m_videoOffset in sound ticks: 900000 at 1/90000 is 480000 at 1/48000.
    const int64_t audioOffset =
        m_audio ? av_rescale_q(m_videoOffset, m_video->time_base, m_audio->time_base) : 0;
    if (m_encodeSound &&
        !m_sound.beginClip(in.audio, seconds(m_videoOffset, m_video->time_base), error))
        return false;
    const int64_t audioEndTs = in.audio ? in.origin == 0
                                              ? av_rescale_q(toTs, vb, in.audio->time_base)
                                              : av_rescale_q(toTs, vb, in.audio->time_base)
                                        : 0;

    // Returns true for packets it drops as well; false means a real failure. It must not be called
    // before `ref` is set, as the sound's start is derived from it.
    auto writeSound = [&](AVPacket *p) -> bool {
        if (p->pts == AV_NOPTS_VALUE)
            return true;
        // A packet is judged by its middle at the start. One of 1024 ticks beginning 600 before
        // the first picture has its middle 88 too early and is dropped; one beginning 400 before
        // is kept.
        const int64_t startTs = av_rescale_q(ref, vb, in.audio->time_base);
        // Sound before the first picture or after the last is not part of the range.
        if (p->pts + p->duration / 2 < startTs || p->pts >= audioEndTs)
            return true;
        if (m_encodeSound)
            return m_sound.addPacket(p, error);
        // May come out a little before the clip's offset for a packet that straddles the start;
        // the limit below then moves it up.
        int64_t out =
            av_rescale_q(p->pts - startTs, in.audio->time_base, m_audio->time_base) + audioOffset;
        // Up to one sound frame of the last clip overlaps the next: the next one waits.
        out = std::max(out, m_audioEnd);
        p->duration = av_rescale_q(p->duration, in.audio->time_base, m_audio->time_base);
        p->pts = p->dts = out;
        m_audioEnd = out + p->duration;
        p->stream_index = m_audio->index;
        p->pos = -1;
        const int code = av_interleaved_write_frame(m_out, p);
        return code >= 0 || failWith(error, QStringLiteral("could not write the sound"), code);
    };

    // The other cameras follow the lead: started once its first picture's place is known,
    // each picture copied when the lead has reached its time, so that the interleaver holds
    // no more than a moment of any stream.
    std::vector<OtherInput> others;
    bool othersStarted = false;
    // Runs after each lead picture. It must not run earlier, because `ref` is final only once the
    // first picture has been written.
    auto leadWritten = [&]() -> bool {
        if (m_others.empty())
            return true;
        if (!othersStarted) {
            othersStarted = true;
            m_spanOutStart = seconds(m_videoOffset, m_video->time_base);
            m_spanClipFrom = seconds(ref - in.origin, vb);
            if (!startOthers(index, m_spanClipFrom, others, error))
                return false;
        }
        // Measured by decode time, the order in which the interleaver sorts packets.
        return copyOthers(index, seconds(m_lastVideoDts, m_video->time_base), others, error);
    };

    const bool reorders = m_layouts.at(index).reorders;
    int code;
    bool videoDone = false;
    bool first = true;
    while ((code = av_read_frame(in.format.get(), packet.get())) >= 0) {
        ffmpeg::PacketUnref unref(packet.get());
        if (cancelled())
            return failWith(error, QStringLiteral("cancelled"));
        if (packet->stream_index == in.video->index && !videoDone) {
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (pts == AV_NOPTS_VALUE)
                continue;
            if (first) {
                if (!(packet->flags & AV_PKT_FLAG_KEY))
                    continue; // a clip cut in a group of pictures: wait for its keyframe
                first = false;
                if (!headDone) {
                    // Within half a picture of the mark the keyframe counts as lying on it, so a
                    // rounding difference does not set off an encoder.
                    if (pts + halfFrame >= fromTs) {
                        headDone = true; // the mark is on a keyframe: nothing to make anew
                    } else {
                        head = std::make_unique<HeadEncoder>();
                        if (!head->open(m_firstVideo.get(), in.video->time_base, m_frameRate,
                                        error))
                            return false;
                    }
                }
                // With new pictures to come, the mark is only a provisional reference; the first
                // picture actually made replaces it below.
                ref = headDone ? pts : fromTs;
            }
            if (!headDone) {
                // With keyframes at 0 s and 1 s and a mark at 0.4 s, every picture from 0 s on
                // goes to the encoder, since the later ones cannot be decoded without the earlier.
                // The keyframe at 1 s ends this, and copying starts with it.
                if (!(packet->flags & AV_PKT_FLAG_KEY) || pts < fromTs) {
                    if (!head->addPacket(packet.get(), fromTs - halfFrame, error))
                        return false;
                    continue;
                }
                // The next keyframe: the new pictures first, then the copy from here.
                if (!head->finish(error))
                    return false;
                const auto &made = head->packets();
                // Taken from the first picture made, so that it lands exactly on the clip's offset
                // and the sound is lined up with it.
                if (!made.empty())
                    ref = made.front()->pts;
                for (const ffmpeg::PacketPtr &p : made)
                    if (!writeVideo(p.get(), in, ref, error) || !leadWritten())
                        return false;
                // Also tells the code after the loop that the new pictures have been dealt with.
                head.reset();
                headDone = true;
                m_result.headMadeAnew = true;
                // The reference is settled now, so the sound read in the meantime can be placed.
                for (ffmpeg::PacketPtr &p : heldSound)
                    if (!writeSound(p.get()))
                        return false;
                heldSound.clear();
            }
            // A stream that reorders pictures ends in decode order, so that no picture before
            // the mark loses the one it refers to; up to its reorder depth more are shown.
            const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
            if ((reorders ? dts : pts) >= toTs) {
                // Reading goes on after the last picture because the sound belonging to it may be
                // stored later in the file.
                videoDone = true;
                continue;
            }
            // Only the first copied picture carries the sets, ahead of its own data.
            if (!handOver.isEmpty()) {
                if (!prefixed(packet.get(), handOver))
                    return failWith(error, QStringLiteral("out of memory"));
                handOver.clear();
            }
            // Set when a picture is copied, so the next span knows whether it needs a hand-over.
            m_activeSets = ownExtradata;
            if (!writeVideo(packet.get(), in, ref, error) || !leadWritten())
                return false;
        } else if (in.audio && packet->stream_index == in.audio->index) {
            if (ref == AV_NOPTS_VALUE || !headDone) {
                // Bounded by one group of pictures: the sound waits for the first picture.
                ffmpeg::PacketPtr held = ffmpeg::makePacket();
                // Takes a reference of its own, as `packet` is reused for the next read.
                if (!held || av_packet_ref(held.get(), packet.get()) < 0)
                    return failWith(error, QStringLiteral("out of memory"));
                heldSound.push_back(std::move(held));
                continue;
            }
            // The older sound has to go first: m_audioEnd only moves forward, so writing the newer
            // packet before it would push the older behind.
            for (ffmpeg::PacketPtr &p : heldSound)
                if (!writeSound(p.get()))
                    return false;
            heldSound.clear();
            if (!writeSound(packet.get()))
                return false;
            // Stops once the sound too has passed the end of the span; what follows in the file is
            // not needed.
            if (videoDone && packet->pts != AV_NOPTS_VALUE && packet->pts >= audioEndTs)
                break;
        } else if (videoDone && !in.audio) {
            // Without sound there is nothing left to wait for after the last picture.
            break;
        }
    }
    // Asked before the read error, so that a read broken off by the cancel is reported as
    // cancelled and not as an unreadable file.
    if (cancelled())
        return failWith(error, QStringLiteral("cancelled"));
    if (code < 0 && code != AVERROR_EOF)
        return failWith(error, QStringLiteral("cannot read %1").arg(span.path), code);
    // No keyframe with a usable timestamp was found, so nothing could be placed.
    if (ref == AV_NOPTS_VALUE)
        return failWith(error, QStringLiteral("%1 has no picture in the range").arg(span.path));
    // `head` is still set only when the file ran out with no keyframe at or after the mark.
    if (head) {
        // The range ended before the next keyframe.
        if (!head->finish(error))
            return false;
        std::vector<ffmpeg::PacketPtr> &made = head->packets();
        if (!made.empty())
            ref = made.front()->pts;
        for (const ffmpeg::PacketPtr &p : made) {
            // The encoder was fed to the end of the file, so pictures past the out mark are left
            // out here.
            if (p->pts >= toTs)
                continue;
            if (!writeVideo(p.get(), in, ref, error) || !leadWritten())
                return false;
        }
        m_result.headMadeAnew = true;
        m_activeSets.clear(); // the encoder's sets: whatever comes next brings its own
    }
    // Sound can still be waiting here, for instance when no sound packet followed the first
    // picture.
    for (ffmpeg::PacketPtr &p : heldSound)
        if (!writeSound(p.get()))
            return false;
    (void)soundRef;
    // Without a limit the other cameras run on until they reach the span's end or their file's, so
    // nothing of theirs is left over for the next span.
    if (othersStarted && !copyOthers(index, std::numeric_limits<double>::infinity(), others, error))
        return false;

    SpanTiming timing;
    timing.path = span.path;
    // The second really shown first, which can lie before the mark: asked for 12.4 s with a
    // keyframe at 12.0 s, a plain copy records 12.0.
    timing.clipFrom = seconds(ref - in.origin, vb);
    timing.outStart = seconds(m_videoOffset, m_video->time_base);
    timing.outEnd = seconds(m_videoEnd, m_video->time_base);
    m_result.timings.append(timing);
    if (m_encodeSound) {
        // A clip without sound among others that have it still needs its stretch of the sound
        // track, or the following clips' sound would no longer match their pictures.
        if (!in.audio && !m_sound.fillTo(timing.outEnd, error))
            return false;
        if (!m_sound.endClip(timing.outEnd, error))
            return false;
    }
    // The next clip begins where the last shown picture ends, so the pictures join without a gap.
    m_videoOffset = m_videoEnd;
    return true;
}

// Checks, opens, copies the spans in order and closes. The first failure ends the run with the
// message already set by the step that failed.
bool Muxer::run(QString *error)
{
    if (m_job.spans.isEmpty())
        return failWith(error, QStringLiteral("the range holds no pictures"));
    if (!check(error) || !openOutput(error))
        return false;
    for (int i = 0; i < m_job.spans.size(); ++i) {
        if (!copySpan(i, error))
            return false;
        // The span's fixes as cues, now that its place in the output is known; the
        // interleaver puts them among the pictures.
        if (m_text && i < m_job.cueTracks.size()) {
            // The entry copySpan has just appended, so it belongs to span i.
            const SpanTiming &t = m_result.timings.last();
            // Fixes past the out mark are left out, even where a stream that reorders
            // pictures shows one or two more.
            const double clipTo =
                std::min(t.clipFrom + (t.outEnd - t.outStart), m_job.spans.at(i).to);
            // If the clip's part starts at 12.0 s and 48.07 s were written, the pictures reach
            // 60.07 s, but with an out mark at 60 the fixes stop there.
            if (!m_text->writeSpan(m_job.cueTracks.at(i), t, clipTo, error))
                return false;
        }
    }
    // The sound encoder goes first, since whatever it still has to write must be in before the
    // file is completed.
    if (m_encodeSound && !m_sound.finish(error))
        return false;
    if (!m_output.finish(error))
        return false;
    m_result.length = seconds(m_videoEnd, m_video->time_base);
    return true;
}

} // namespace

// Clears `result` first, so nothing from an earlier job remains. After a failure it may hold the
// counts and timings of the spans done so far.
bool muxRange(const MuxJob &job, MuxResult &result, QString *error)
{
    result = MuxResult();
    Muxer muxer(job, result);
    return muxer.run(error);
}
