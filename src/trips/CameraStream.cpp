#include "trips/CameraStream.h"

#include "media/Decoder.h"
#include "media/PictureConverter.h"
#include "media/PictureSink.h"
#include "media/VcYUV420P.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMaxQueued = 8;   // pictures decoded ahead; a few frame intervals
constexpr double kAhead = 0.25;    // seconds decoded beyond the front's time
constexpr double kSeekAhead = 1.0; // a front time further than this beyond what is decoded seeks
constexpr double kEpsilon = 0.001; // times of one time base, rounded differently

} // namespace

CameraStream::CameraStream() = default;

CameraStream::~CameraStream()
{
    close();
}

void CameraStream::open(const QString &path, double startOffset, std::function<void(bool)> opened)
{
    close();
    _path = path;
    _startOffset = std::isfinite(startOffset) ? startOffset : 0;
    _decoder = std::make_unique<Decoder>();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = false;
        _ended = false;
        _seekWanted = false;
        _target = -1;
        _shownTime = -1;
        _stats = Stats();
        _state = State::Opening;
    }
    _thread =
        std::thread(&CameraStream::decodeLoop, this, QFile::encodeName(path), std::move(opened));
}

bool CameraStream::waitOpened()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _wake.wait(lock, [&] { return _state != State::Opening; });
    return _state == State::Open;
}

CameraStream::State CameraStream::state() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _state;
}

void CameraStream::requestStop()
{
    if (!_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    // Also gives up an open still under way.
    _decoder->requestInterrupt();
    _wake.notify_all();
}

void CameraStream::close()
{
    if (_thread.joinable()) {
        requestStop();
        _thread.join();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    clearQueue();
    _standing.reset();
    _decoder.reset();
    _path.clear();
    _state = State::Closed;
}

void CameraStream::setSink(PictureSink *sink)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (sink == _sink)
        return;
    _sink = sink;
    // The new sink gets the picture standing at once (a swap while paused shows), else it has
    // nothing of this camera yet.
    if (_sink && _standing)
        _sink->showPicture(_standing);
    else
        _shownTime = -1;
}

void CameraStream::clearQueue()
{
    _queue.clear();
}

CameraStream::Stats CameraStream::stats() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _stats;
}

void CameraStream::resetStats()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _stats = Stats();
}

void CameraStream::showAt(double frontTime)
{
    if (!std::isfinite(frontTime))
        return;
    const double time = frontTime - _startOffset;
    std::lock_guard<std::mutex> lock(_mutex);
    // While opening, the target is kept for the first pictures.
    if (_state != State::Open && _state != State::Opening)
        return;
    const double decoded = _queue.empty() ? _shownTime : _queue.back()->pts;
    const bool back = _shownTime >= 0 && time < _shownTime - kEpsilon;
    const bool farAhead = time > std::max(decoded, 0.0) + kSeekAhead;
    if ((back || farAhead) && time >= 0) {
        _seekWanted = true;
        _seekTo = time;
        clearQueue();
        _ended = false;
        ++_stats.seeks;
    }
    _target = time;
    if (time >= 0 && !_seekWanted)
        deliver(time, true);
    if (time >= 0) {
        ++_stats.frontPictures;
        if (_shownTime >= 0)
            _stats.worstOffset = std::max(_stats.worstOffset, time - _shownTime);
    }
    _wake.notify_all();
}

void CameraStream::deliver(double time, bool final)
{
    // The latest picture not after `time`; older ones are passed over.
    while (_queue.size() >= 2 && _queue[1]->pts <= time + kEpsilon)
        _queue.pop_front();
    if (_queue.empty() || _queue.front()->pts > time + kEpsilon)
        return;
    // While catching up after a seek the decoder shows a picture only once it knows it is the
    // latest: a newer one has come, or the stream is at its end.
    if (!final && _queue.size() < 2 && !_ended)
        return;
    PicturePtr picture = std::move(_queue.front());
    _queue.pop_front();
    _shownTime = picture->pts;
    _standing = picture;
    ++_stats.shown;
    _stats.worstLead = std::max(_stats.worstLead, picture->pts - time);
    if (_sink)
        _sink->showPicture(std::move(picture));
}

// Three pictures are wanted whatever the target, so some are ready before the first showAt().
// Beyond that the time ahead decides: at 25 pictures a second and target 10.0, decoding pauses
// once 10.28 is queued.
bool CameraStream::wantsMore() const
{
    if (_ended)
        return false;
    if (_queue.size() < 3)
        return true;
    return _queue.size() < kMaxQueued && _queue.back()->pts <= _target + kAhead;
}

void CameraStream::decodeLoop(const QByteArray &path, const std::function<void(bool)> &opened)
{
    Decoder &decoder = *_decoder;
    Decoder::Options options;
    options.videoThreads = 2;
    options.sound = false;
    const bool plays = decoder.open(path.constData(), options) >= 0 && decoder.hasPictures();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _state = plays ? State::Open : State::Failed;
    }
    _wake.notify_all();
    if (opened)
        opened(plays);
    if (!plays)
        return;
    // As the front's pictures are made: one converter for every camera.
    PictureConverter converter;
    Decoder::Frame frame;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [&] { return _stop || _seekWanted || wantsMore(); });
            if (_stop)
                break;
            if (_seekWanted) {
                _seekWanted = false;
                const double to = _seekTo;
                lock.unlock();
                // The key picture before the target, then forward from it.
                decoder.seek(std::max(0.0, to), AVSEEK_FLAG_BACKWARD);
                continue;
            }
        }
        if (decoder.next(frame) < 0) {
            // The end, or a read error: what the decoder held has come out.
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_seekWanted) {
                _ended = true;
                if (_target >= 0)
                    deliver(_target, true);
            }
            continue;
        }
        PicturePtr picture = converter.convert(frame.frame.get(), frame.time);
        frame.frame.reset();
        if (!picture)
            continue;
        std::lock_guard<std::mutex> lock(_mutex);
        if (_seekWanted || _stop)
            continue;
        // Out of order or untimed pictures are not placed.
        if (picture->pts < 0 || (!_queue.empty() && picture->pts <= _queue.back()->pts))
            continue;
        _queue.push_back(std::move(picture));
        if (_target >= 0)
            deliver(_target, false);
    }
}
