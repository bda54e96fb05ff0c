#include "media/ClipPreparer.h"

#include "config/DebugLog.h"
#include "media/Decoder.h"
#include "media/PreparedClip.h"

namespace {

// Frames decoded ahead at most while looking for the first picture: a clip whose pictures do
// not come that soon is handed over as it stands, and its sound so far is all that is held.
constexpr int maxFramesAhead = 600;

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
    _clip->decoder = std::make_unique<Decoder>();
    _worker = std::thread(&ClipPreparer::run, _clip.get(), path, videoThreads, &_cancel);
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
    if (!clip || !clip->decoder) {
        ++_dropped;
        return nullptr;
    }
    // From here the engine's own stop interrupts the decoder; this one's flag is reused.
    clip->decoder->setStopFlag(nullptr);
    ++_taken;
    return clip;
}

void ClipPreparer::dispose(std::unique_ptr<Decoder> decoder)
{
    if (!decoder)
        return;
    if (_closer.joinable())
        _closer.join();
    _closer = std::thread([decoder = std::move(decoder)]() mutable { decoder.reset(); });
}

void ClipPreparer::run(PreparedClip *clip, std::string path, int videoThreads,
                       const std::atomic<bool> *cancel)
{
    Decoder &decoder = *clip->decoder;
    Decoder::Options options;
    options.videoThreads = videoThreads;
    // A cancel makes a read blocked on the disk give up as well.
    options.stopFlag = cancel;
    clip->openResult = decoder.open(path.c_str(), options);
    if (clip->openResult < 0 || *cancel) {
        // The engine's own open reports the failure.
        clip->decoder.reset();
        return;
    }
    if (!decoder.hasPictures())
        return; // nothing slow to decode ahead: the open decoder is what is gained
    for (int taken = 0; taken < maxFramesAhead; ++taken) {
        if (*cancel)
            return;
        Decoder::Frame frame;
        if (decoder.next(frame) < 0) {
            // The end or an error this early: the engine reads the clip from its start itself.
            clip->decoder.reset();
            clip->frames.clear();
            return;
        }
        const bool picture = frame.kind == Decoder::Frame::Picture;
        clip->frames.push_back(std::move(frame));
        if (picture)
            return;
    }
}
