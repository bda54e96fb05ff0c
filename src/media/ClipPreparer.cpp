#include "media/ClipPreparer.h"

#include "config/DebugLog.h"
#include "media/PreparedClip.h"
#include "media/StreamReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Packets read ahead at most while looking for the first picture: a clip whose pictures do not
// come that soon is handed over as it stands, and its sound so far is all that is held.
constexpr int maxPacketsAhead = 600;

} // namespace

ClipPreparer::ClipPreparer() = default;

ClipPreparer::~ClipPreparer()
{
    cancel();
    if (_closer.joinable())
        _closer.join();
}

void ClipPreparer::prepare(const std::string &path, int videoThreads)
{
    if (path.empty())
        return;
    if (path == _path)
        return;
    cancel();
    _path = path;
    _cancel = false;
    _clip = std::make_unique<PreparedClip>();
    _clip->reader = std::make_unique<StreamReader>();
    _clip->reader->setVideoThreads(videoThreads);
    // A cancel makes a read blocked on the disk give up as well.
    _clip->reader->setStopFlag(&_cancel);
    _worker = std::thread(&ClipPreparer::run, _clip.get(), path, &_cancel);
}

void ClipPreparer::join()
{
    if (_worker.joinable())
        _worker.join();
}

void ClipPreparer::cancel()
{
    if (_path.empty())
        return;
    _cancel = true;
    join();
    _clip.reset();
    _path.clear();
    ++_dropped;
}

std::unique_ptr<PreparedClip> ClipPreparer::take(const std::string &path)
{
    if (_path.empty())
        return nullptr;
    if (path != _path) {
        qCDebug(lcDashcam, "prepared %s, opening %s: dropped", _path.c_str(), path.c_str());
        cancel();
        return nullptr;
    }
    join();
    std::unique_ptr<PreparedClip> clip = std::move(_clip);
    _path.clear();
    if (!clip || !clip->reader) {
        ++_dropped;
        return nullptr;
    }
    // From here the engine's own stop interrupts the reader; this one's flag is reused.
    clip->reader->setStopFlag(nullptr);
    ++_taken;
    return clip;
}

void ClipPreparer::dispose(StreamReader *reader)
{
    if (!reader)
        return;
    if (_closer.joinable())
        _closer.join();
    _closer = std::thread([reader] { delete reader; });
}

void ClipPreparer::run(PreparedClip *clip, std::string path, const std::atomic<bool> *cancel)
{
    StreamReader &reader = *clip->reader;
    clip->openResult = reader.open(path.c_str());
    if (clip->openResult < 0 || *cancel) {
        // The engine's own open reports the failure.
        clip->reader.reset();
        return;
    }
    // As the engine reads: times from the container's start (its start() sets the same).
    reader.setRebaseTimestamps(false);
    AVCodecContext *video = reader.videoStream() && reader.videoCodecContext() &&
                                    avcodec_is_open(reader.videoCodecContext())
                                ? reader.videoCodecContext()
                                : nullptr;
    if (!video)
        return; // nothing slow to decode ahead: the open reader is what is gained
    AVCodecContext *audio = reader.audioStream() ? reader.audioCodecContext() : nullptr;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    if (!packet || !frame)
        return;
    for (int read = 0; read < maxPacketsAhead && clip->pictures.empty(); ++read) {
        if (*cancel)
            return;
        if (reader.readPacket(packet.get()) < 0) {
            // The end or an error this early: the engine reads the clip from its start itself.
            clip->reader.reset();
            clip->sound.clear();
            return;
        }
        if (reader.isVideoPacket(packet.get())) {
            // As the engine decodes: every picture a packet completes is taken.
            const int sent = avcodec_send_packet(video, packet.get());
            if (sent >= 0 || sent == AVERROR_EOF) {
                while (avcodec_receive_frame(video, frame.get()) >= 0) {
                    clip->pictures.push_back(std::move(frame));
                    frame = ffmpeg::makeFrame();
                    if (!frame)
                        return;
                }
            }
        } else if (audio && reader.isAudioPacket(packet.get())) {
            ffmpeg::PacketPtr kept = ffmpeg::makePacket();
            if (!kept)
                return;
            av_packet_move_ref(kept.get(), packet.get());
            clip->sound.push_back(std::move(kept));
        }
        av_packet_unref(packet.get());
    }
}
