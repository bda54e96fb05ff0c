#include "trips/CameraStream.h"

#include "media/FFmpegPtr.h"
#include "media/PictureConverter.h"
#include "media/PictureSink.h"
#include "media/StreamReader.h"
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

bool CameraStream::open(const QString &path, double startOffset)
{
    close();
    auto reader = std::make_unique<StreamReader>();
    reader->setVideoThreads(2);
    if (reader->open(QFile::encodeName(path).constData()) < 0 || !reader->videoStream() ||
        !reader->videoCodecContext() || !avcodec_is_open(reader->videoCodecContext()))
        return false;
    reader->setRebaseTimestamps(false);
    _path = path;
    _startOffset = std::isfinite(startOffset) ? startOffset : 0;
    _reader = std::move(reader);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = false;
        _ended = false;
        _seekWanted = false;
        _target = -1;
        _shownTime = -1;
        _stats = Stats();
    }
    _thread = std::thread(&CameraStream::decodeLoop, this);
    return true;
}

void CameraStream::close()
{
    if (_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stop = true;
        }
        _reader->requestInterrupt();
        _wake.notify_all();
        _thread.join();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    clearQueue();
    _standing.reset();
    _reader.reset();
    _path.clear();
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
    if (!_thread.joinable())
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

bool CameraStream::wantsMore() const
{
    if (_ended)
        return false;
    if (_queue.size() < 3)
        return true;
    return _queue.size() < kMaxQueued && _queue.back()->pts <= _target + kAhead;
}

void CameraStream::decodeLoop()
{
    StreamReader &reader = *_reader;
    AVCodecContext *context = reader.videoCodecContext();
    const AVStream *stream = reader.videoStream();
    const double timeBase = av_q2d(stream->time_base);
    const int64_t start = reader.formatContext()->start_time;
    const double origin = start != AV_NOPTS_VALUE && start > 0 ? start / double(AV_TIME_BASE) : 0;
    ffmpeg::PacketPtr packet = ffmpeg::makePacket();
    ffmpeg::FramePtr frame = ffmpeg::makeFrame();
    // As the front's pictures are made: one converter for every camera.
    PictureConverter converter;
    if (!packet || !frame)
        return;
    bool draining = false;

    auto takeFrames = [&]() {
        while (avcodec_receive_frame(context, frame.get()) == 0) {
            const int64_t pts =
                frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            PicturePtr picture = converter.convert(
                frame.get(), pts == AV_NOPTS_VALUE ? -1 : pts * timeBase - origin);
            av_frame_unref(frame.get());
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
    };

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
                reader.seek(std::max(0.0, to), AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(context);
                draining = false;
                continue;
            }
        }
        if (draining) {
            takeFrames();
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_seekWanted) {
                _ended = true;
                if (_target >= 0)
                    deliver(_target, true);
            }
            continue;
        }
        const int r = reader.readPacket(packet.get());
        if (r < 0) {
            // The end, or a read error: what the decoder holds is all there is.
            avcodec_send_packet(context, nullptr);
            draining = true;
            continue;
        }
        ffmpeg::PacketUnref unref(packet.get());
        if (!reader.isVideoPacket(packet.get()))
            continue;
        if (avcodec_send_packet(context, packet.get()) == AVERROR(EAGAIN)) {
            takeFrames();
            avcodec_send_packet(context, packet.get());
        }
        takeFrames();
    }
}
