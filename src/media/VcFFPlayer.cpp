#include "media/VcFFPlayer.h"

#include "config/DebugLog.h"
#include "media/AudioOutput.h"
#include "media/AudioResampler.h"
#include "media/ClipPreparer.h"
#include "media/Decoder.h"
#include "media/DecoderThreads.h"
#include "media/FFmpegPtr.h"
#include "media/FrameMemory.h"
#include "media/FrameTiming.h"
#include "media/MediaClock.h"
#include "media/MediaQueue.h"
#include "media/PictureConverter.h"
#include "media/PictureSink.h"
#include "media/PreparedClip.h"
#include "media/PresentationClock.h"
#include "media/QueuedPicture.h"
#include "media/SoundChunk.h"
#include "media/StreamReader.h"
#include "media/TempoFilter.h"
#include "media/VcYUV420P.h"
#include "media/Worker.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QThread>
#include <QtDebug>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Sound decoded ahead of the pictures is bounded too (about ten seconds at 48 kHz), so a file
// whose pictures stall cannot fill memory with sound.
constexpr int maxQueuedChunks = 480;
// Past this (a minute), sound is dropped rather than queued, for files whose pictures never
// come although their stream decodes.
constexpr int hardMaxQueuedChunks = 2880;
// How late a chunk may be heard behind its picture before it is dropped.
constexpr double lateAudioSeconds = 0.04;
// Sound may be written this far ahead of the pictures' clock: a gate shut at the slightest lead
// would leave the device to run dry.
constexpr double aheadToleranceSeconds = 0.015;
// A picture this late is shown at once and the clock set by it, instead of hurrying through
// the pictures behind it.
constexpr double lateResetSeconds = 0.5;
// A gap this long between two pictures' times is not waited for: broken or restarted
// timestamps.
constexpr double longestGapSeconds = 2.0;
// Two pictures' times closer than this are the same picture's (a frame lasts 1 ms at least).
constexpr double landingEpsilon = 1e-4;

// The interleaved FFmpeg sample format closest to what the device prefers.
AVSampleFormat sampleFormatFor(const QAudioFormat &format)
{
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        if (format.sampleSize() == 32)
            return AV_SAMPLE_FMT_S32;
        if (format.sampleSize() == 64)
            return AV_SAMPLE_FMT_S64;
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::UnSignedInt:
        return AV_SAMPLE_FMT_U8;
    default:
        return format.sampleSize() == 32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_DBL;
    }
}

} // namespace

VcFFPlayer::VcFFPlayer(std::shared_ptr<MediaClock> clock)
    : _decodeWorker(std::make_unique<Worker>()), _presentWorker(std::make_unique<Worker>()),
      _stepWorker(std::make_unique<Worker>()), _audioWorker(std::make_unique<Worker>()),
      _clock(clock ? std::move(clock) : MediaClock::steady()),
      _preparer(std::make_unique<ClipPreparer>()), _converter(std::make_unique<PictureConverter>())
{
}

void VcFFPlayer::setClock(std::shared_ptr<MediaClock> clock)
{
    _clock = clock ? std::move(clock) : MediaClock::steady();
}

VcFFPlayer::~VcFFPlayer()
{
    stop();
    delete _keptOutput;
    // Joins the preparing worker and the reader still closing.
    _preparer.reset();
}

void VcFFPlayer::setPictureSink(PictureSink *sink)
{
    _sink = sink;
}

void VcFFPlayer::setSpeed(double speed)
{
    _speed = speed > 0 ? speed : 1;
    _presentWake.notify();
    _audioWake.notify();
}

float VcFFPlayer::outputVolume() const
{
    return _audioOutput ? _audioOutput->volumeLevel() : -1.0f;
}

void VcFFPlayer::setCallback(void *userData, Callback callback)
{
    _userData = userData;
    _callback = callback;
}

void VcFFPlayer::setVolume(float volume)
{
    _volume = volume;
    if (_audioOutput)
        _audioOutput->setVolume(volume);
}

int VcFFPlayer::open(const char *path)
{
    // Replacing the reader under a running decode thread would pull it from under its feet.
    stop();
    int r;
    if (std::unique_ptr<PreparedClip> prepared = _preparer->take(path ? path : "")) {
        _decoder = std::move(prepared->decoder);
        r = prepared->openResult;
        _prepared = std::move(prepared);
    } else {
        r = openReader(path);
    }
    if (r < 0) {
        stop();
        return r;
    }
    if (!hasPictures() && !_decoder->reader().audioStream()) {
        qCDebug(lcDashcam, "open(%s): neither pictures nor sound", path);
        stop();
        return -1;
    }
    start();
    play();
    return r;
}

int VcFFPlayer::openReader(const char *path)
{
    _decoder = std::make_unique<Decoder>();
    Decoder::Options options;
    options.videoThreads = videoThreadCount();
    return _decoder->open(path, options);
}

int VcFFPlayer::videoThreadCount() const
{
    return _decoderThreads > 0 ? _decoderThreads : decoderThreadCount(QThread::idealThreadCount());
}

void VcFFPlayer::prepareNext(const char *path)
{
    if (path && *path)
        _preparer->prepare(path, videoThreadCount());
}

void VcFFPlayer::cancelPrepared()
{
    _preparer->cancel();
}

std::string VcFFPlayer::preparedPath() const
{
    return _preparer->path();
}

int VcFFPlayer::preparedTaken() const
{
    return _preparer->takenCount();
}

int VcFFPlayer::preparedDropped() const
{
    return _preparer->droppedCount();
}

void VcFFPlayer::start()
{
    _videoQueue.reset();
    if (_audioConverter) {
        _audioConverter->reset();
        delete _audioConverter;
        _audioConverter = nullptr;
    }
    _seekRequested = false;
    _readResult = 0;
    _decodeFinished = false;
    _seekTarget = 0;
    _videoTime = 0;
    _audioTime = 0;
    _lastAudioPts = 0;

    // Every stream's times count from the start of the recording (the decoder's one origin);
    // seek targets count from the same origin.
    const StreamReader &reader = _decoder->reader();

    _shownAtUs = _clock->nowUs();
    _audioUnderruns = 0;
    _awaitedTarget = -1;
    _anyPictureShown = false;
    _intervalUs =
        frameIntervalUs(hasPictures() ? reader.videoStream()->avg_frame_rate : AVRational{0, 0});
    _expectedEnd = hasPictures() ? expectedEnd() : 0;
    if (hasPictures()) {
        _frameCache = frameCacheForGop(reader.videoCodecContext()->gop_size);
        _videoQueue = std::make_unique<MediaQueue<QueuedPicture>>();
        _videoQueue->setSignals(&_presentWake, &_decodeWake);
    } else {
        _frameCache = 30;
    }
    qCDebug(lcDashcam, "frameCache = %d", _frameCache);

    setUpAudio();
    // Sound nobody converts is not decoded.
    _decoder->setSound(_audioConverter != nullptr);
    if (_audioConverter)
        _audioConverter->setSignals(&_audioWake, &_decodeWake);

    stopWorker(*_decodeWorker, _decodeWake);
    _decodeWorker->start("decode", [this](const Worker &self) { decodeLoop(self); });
}

void VcFFPlayer::setUpAudio()
{
    const StreamReader &reader = _decoder->reader();
    AVCodecContext *audio = reader.audioStream() ? reader.audioCodecContext() : nullptr;
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (!audio || device.isNull())
        return;
    const QAudioFormat preferred = device.preferredFormat();
    const int channels = preferred.channelCount() > 0 ? preferred.channelCount() : 2;
    const AVSampleFormat format = sampleFormatFor(preferred);
    const int rate = preferred.sampleRate() > 0 ? preferred.sampleRate() : 48000;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels);
    auto converter = std::make_unique<AudioResampler>(
        audio->sample_rate, AudioResampler::channelMask(audio->ch_layout),
        audio->ch_layout.nb_channels, audio->sample_fmt, rate,
        AudioResampler::channelMask(outLayout), channels, format);
    av_channel_layout_uninit(&outLayout);
    // Without a working conversion or device the file plays without sound.
    if (!converter->canConvert()) {
        qCDebug(lcDashcam, "audio conversion unavailable, playing without sound");
        return;
    }
    // The output of the last recording, when it plays this format: a new sound stream starts
    // playing late (a second and more on some servers), an open one at once.
    std::unique_ptr<AudioOutput> output(_keptOutput);
    _keptOutput = nullptr;
    if (!output || !output->canPlay() || _outputRate != rate || _outputFormat != format ||
        _outputChannels != channels) {
        output = std::make_unique<AudioOutput>();
        if (output->open(rate, format, channels) < 0) {
            qCDebug(lcDashcam, "audio output unavailable, playing without sound");
            return;
        }
        _outputRate = rate;
        _outputFormat = format;
        _outputChannels = channels;
    }
    output->setVolume(_volume);
    _audioBytesPerSecond = output->bytesPerSecond();
    // The server reads the stream a period at a time: besides what the stream holds, about a
    // period is on its way to being heard (its sink latency, which the output does not tell).
    _sinkLatencyUs = std::max<int64_t>(2000, output->periodUSecs());
    _audioConverter = converter.release();
    _audioOutput = output.release();
}

bool VcFFPlayer::hasPictures() const
{
    // A video stream whose decoder did not open yields no picture; its file is treated as
    // one without pictures.
    return _decoder && _decoder->hasPictures();
}

void VcFFPlayer::stopWorker(Worker &worker, WakeSignal &wake)
{
    worker.requestStop();
    wake.notify();
    worker.stop();
}

void VcFFPlayer::wakeAll()
{
    _decodeWake.notify();
    _presentWake.notify();
    _audioWake.notify();
}

void VcFFPlayer::play()
{
    stopStepPresenter();
    stopWorker(*_presentWorker, _presentWake);
    stopWorker(*_audioWorker, _audioWake);
    // Lowered before the new presentation thread can look at it.
    _audioStarted = false;
    _presentWorker->start("present", [this](const Worker &self) { videoLoop(self); });
    if (_audioOutput)
        _audioOutput->resume();
    _audioWorker->start("audio", [this](const Worker &self) { audioLoop(self); });
}

void VcFFPlayer::pause()
{
    haltPresentation();
    if (!isOpened())
        return;
    // Steps asked for while playing are not carried over.
    _stepsToShow = 0;
    _stepWorker->start("step", [this](const Worker &self) { stepLoop(self); });
}

void VcFFPlayer::stopStepPresenter()
{
    stopWorker(*_stepWorker, _presentWake);
}

void VcFFPlayer::haltPresentation()
{
    stopStepPresenter();
    stopWorker(*_presentWorker, _presentWake);
    stopWorker(*_audioWorker, _audioWake);
    // The device keeps what it holds for the next play() instead of playing past the pause.
    if (_audioOutput)
        _audioOutput->suspend();
}

void VcFFPlayer::stop()
{
    haltPresentation();
    _decodeWorker->requestStop();
    _decodeWake.notify();
    // A read blocked on slow or vanished media ends when its interrupt is tripped.
    if (_decoder)
        _decoder->requestInterrupt();
    _decodeWorker->stop();
    if (_audioOutput) {
        // Kept open and running for the next recording; what it still holds plays out muted.
        delete _keptOutput;
        _keptOutput = _audioOutput;
        _audioOutput = nullptr;
        _keptOutput->setVolume(0);
        _keptOutput->resume();
    }
    _held = QueuedPicture();
    dropLanding();
    _stepsToShow = 0;
    _backStepsPending = 0;
    _lastPictureRequested = false;
    _videoQueue.reset();
    if (_audioConverter) {
        _audioConverter->reset();
        delete _audioConverter;
        _audioConverter = nullptr;
    }
    _converter->reset();
    // Unused when the decode thread stopped before taking it.
    _prepared.reset();
    // Freed off this thread: closing a decoder with frame threads takes a while at 2160p.
    _preparer->dispose(std::move(_decoder));
}

void VcFFPlayer::seek(double seconds)
{
    qCDebug(lcDashcam, "seek %lf", seconds);
    _seekTarget.store(seconds, std::memory_order_relaxed);
    _seekExact.store(false, std::memory_order_relaxed);
    ++_seeksIssued;
    _seekRequested.store(true, std::memory_order_release);
    _decodeWake.notify();
}

void VcFFPlayer::seekExact(double seconds)
{
    _seekTarget.store(seconds, std::memory_order_relaxed);
    _seekExact.store(true, std::memory_order_relaxed);
    ++_seeksIssued;
    _seekRequested.store(true, std::memory_order_release);
    _decodeWake.notify();
}

void VcFFPlayer::stepForward()
{
    if (!_stepWorker->isActive())
        return;
    ++_stepsToShow;
    _presentWake.notify();
}

void VcFFPlayer::stepBack()
{
    if (!_stepWorker->isActive())
        return;
    ++_backStepsPending;
    _decodeWake.notify();
}

void VcFFPlayer::showLastPicture()
{
    if (!isOpened())
        return;
    _lastPictureRequested = true;
    _decodeWake.notify();
}

bool VcFFPlayer::isOpened() const
{
    return _decodeWorker->isActive();
}

bool VcFFPlayer::isPlaying() const
{
    return _presentWorker->isActive();
}

double VcFFPlayer::duration() const
{
    return _decoder ? _decoder->duration() : 0;
}

int VcFFPlayer::_doSeek(double seconds, int flags)
{
    if (!_decoder)
        return -1;
    int r = _decoder->seek(seconds, flags);
    qCDebug(lcDashcam, "_videoTime = %lf, _frameTime = %lf, _doSeek %lf = %d", double(_videoTime),
            -1.0, seconds, r);
    if (r < 0)
        return r;
    // Back in the file before the presenter can look: woken by the clear below with the end
    // still raised, it would report the end (or, with the result already lowered, a read
    // error) of a recording that plays on from the target.
    _readResult = 0;
    _decodeFinished.store(false, std::memory_order_release);
    if (_videoQueue)
        _videoQueue->clear();
    if (_audioConverter)
        _audioConverter->reset();
    _audioTime = seconds;
    _videoTime = seconds;
    _shownAtUs = _clock->nowUs();
    ++_seekCount;
    _presentWake.notify();
    _audioWake.notify();
    return r;
}

// --- decode thread -------------------------------------------------------------------------

void VcFFPlayer::decodeLoop(const Worker &self)
{
    if (_prepared) {
        // Opened ahead: its first pictures and the sound decoded before them come first.
        for (Decoder::Frame &frame : _prepared->frames)
            takeFrame(frame);
        _prepared.reset();
    }
    auto seekTo = [&](double target) {
        return _doSeek(target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_FRAME) >= 0;
    };
    Decoder::Frame frame;
    for (;;) {
        // Taken before anything is looked at, so that a change after the look still wakes.
        const uint64_t seen = _decodeWake.generation();
        if (self.stopRequested())
            break;
        if (_seekRequested.load(std::memory_order_acquire)) {
            // Cleared before seeking, so a request made during the seek is not lost.
            _seekRequested.store(false, std::memory_order_relaxed);
            const int issued = _seeksIssued.load();
            const double target = _seekTarget.load(std::memory_order_relaxed);
            // A seek replaces any step still under way.
            dropLanding();
            _backStepsPending = 0;
            _lastPictureRequested = false;
            // A plain seek shows nothing until play(); an exact one its picture, also paused.
            _awaitedTarget = -1;
            if (_seekExact.load(std::memory_order_relaxed))
                beginLanding(Landing::Exact, target, target);
            else if (seekTo(target) && _videoQueue)
                _awaitedTarget = target;
            _seeksServed = issued;
            _presentWake.notify();
            continue;
        }
        if (_landing.reseek) {
            _landing.reseek = false;
            if (!seekTo(std::clamp(_landing.target, 0.0, std::max(0.0, duration()))))
                finishLanding(nullptr); // the reader refused: what is queued stays
            continue;
        }
        // A back step starts from the picture shown, so not before the last step's is.
        if (_landing.mode == Landing::None && _stepsToShow.load() == 0) {
            if (_backStepsPending.load() > 0) {
                const double shown = _videoTime;
                beginLanding(Landing::Before, shown, shown - landingEpsilon);
                continue;
            }
            if (_lastPictureRequested.load()) {
                beginLanding(Landing::Before, std::numeric_limits<double>::infinity(),
                             duration() - 0.001);
                continue;
            }
        }
        // Everything read (only a seek or a stop can follow), or the queues are full.
        if (_decodeFinished.load(std::memory_order_relaxed) || pictureQueueFull() ||
            soundQueueFull()) {
            _decodeWake.waitAfter(seen, -1);
            continue;
        }
        // One frame per pass, also while the decoders are drained at the end, so the queue
        // limit, a stop and a seek apply to every picture.
        const int r = _decoder->next(frame);
        if (r >= 0) {
            takeFrame(frame);
            continue;
        }
        if (self.stopRequested())
            break;
        if (_audioConverter)
            _audioConverter->flush(_lastAudioPts);
        if (_landing.mode != Landing::None) {
            if (!_landing.candidate && _landing.target > 0 && r == AVERROR_EOF) {
                // Nothing came after the seek: it landed past the pictures.
                _landing.target = std::max(0.0, _landing.target - _landing.backoff);
                _landing.backoff *= 2;
                _landing.reseek = true;
                continue;
            }
            finishLanding(nullptr);
        } else if (_awaitedTarget >= 0 && r == AVERROR_EOF) {
            // A plain seek that landed past every picture: land exactly at its target.
            const double target = _awaitedTarget;
            _awaitedTarget = -1;
            qCDebug(lcDashcam, "seek %lf gave no picture: landing there from earlier", target);
            beginLanding(Landing::Exact, target, target);
            continue;
        }
        if (r != AVERROR_EOF)
            qCDebug(lcDashcam, "read frame = %x, %s", unsigned(r), ffmpeg::errorText(r).c_str());
        _readResult = r;
        _decodeFinished.store(true, std::memory_order_release);
        _presentWake.notify();
        _audioWake.notify();
    }
}

void VcFFPlayer::takeFrame(Decoder::Frame &frame)
{
    if (frame.kind == Decoder::Frame::Picture) {
        if (_videoQueue)
            queuePicture(frame.frame.get(), frame.time);
    } else if (_audioConverter) {
        _lastAudioPts = frame.time;
        if (_audioConverter->queuedChunks() < hardMaxQueuedChunks)
            _audioConverter->push(frame.frame.get(), frame.time);
    }
    frame.frame.reset();
}

bool VcFFPlayer::pictureQueueFull()
{
    return _videoQueue &&
           (_videoQueue->size() > _frameCache || _videoQueue->bytes() >= maxQueuedBytes);
}

bool VcFFPlayer::soundQueueFull()
{
    // Wait for the sound only while there are pictures to show; otherwise the pictures the
    // sound is waiting for would never be read.
    return _audioConverter && _audioConverter->queuedChunks() > maxQueuedChunks &&
           (!_videoQueue || _videoQueue->size() > 0);
}

void VcFFPlayer::queuePicture(const AVFrame *frame, double time)
{
    // Any picture after a plain seek: it landed well.
    _awaitedTarget = -1;
    PicturePtr picture = _converter->convert(frame, time);
    if (!picture)
        return;
    if (_landing.mode != Landing::None)
        landPicture(std::move(picture));
    else
        pushPicture(std::move(picture));
}

void VcFFPlayer::pushPicture(PicturePtr picture)
{
    // Stamped with the seeks carried out by now: this thread makes them all, so the stamp
    // says exactly which seek the picture was decoded after.
    const size_t bytes = picture->byteSize();
    _videoQueue->push(QueuedPicture{std::move(picture), _seekCount.load()}, bytes);
}

// --- landings: decoding towards one picture (decode thread) --------------------------------

void VcFFPlayer::beginLanding(Landing::Mode mode, double boundary, double target)
{
    dropLanding();
    _landing.mode = mode;
    _landing.boundary = boundary;
    _landing.target = std::max(0.0, target);
    _landing.backoff = 1;
    // The seek itself is made by the loop, which owns the reading state.
    _landing.reseek = true;
    _landingBusy = true;
}

void VcFFPlayer::landPicture(PicturePtr picture)
{
    if (_landing.reseek)
        return; // decoded before the next try's seek
    if (picture->pts < _landing.boundary - landingEpsilon) {
        _landing.candidate = std::move(picture);
        return;
    }
    if (_landing.mode == Landing::Before) {
        if (!_landing.candidate && _landing.target > 0) {
            // The keyframe found is not before the picture wanted (an index by decode time,
            // or a keyframe right at the target): start further back.
            _landing.target = std::max(0.0, _landing.target - _landing.backoff);
            _landing.backoff *= 2;
            _landing.reseek = true;
            return;
        }
        if (_landing.candidate && _backStepsPending.load() > 1) {
            // Another back step is waiting: land again before this one, without showing it.
            --_backStepsPending;
            _landing.boundary = _landing.candidate->pts;
            _landing.target = std::max(0.0, _landing.boundary - landingEpsilon);
            _landing.backoff = 1;
            _landing.reseek = true;
            _landing.candidate.reset();
            return;
        }
    }
    finishLanding(std::move(picture));
}

void VcFFPlayer::finishLanding(PicturePtr next)
{
    PicturePtr candidate = std::move(_landing.candidate);
    _landing.candidate.reset();
    if (_landing.mode == Landing::Exact && next) {
        // The first picture at or after the target; the one before it was only a fallback.
        candidate.reset();
    } else if (_landing.mode == Landing::Before) {
        if (_landing.boundary == std::numeric_limits<double>::infinity())
            _lastPictureRequested = false;
        else if (_backStepsPending.load() > 0)
            --_backStepsPending;
    }
    // The landed picture first; a back step's next picture after it, for the next step.
    const int shown = (candidate ? 1 : 0) + (next && !candidate ? 1 : 0);
    if (candidate)
        pushPicture(std::move(candidate));
    if (next)
        pushPicture(std::move(next));
    _landing.mode = Landing::None;
    _landing.reseek = false;
    _stepsToShow = shown;
    _landingBusy = false;
    _presentWake.notify();
}

void VcFFPlayer::dropLanding()
{
    _landing = Landing();
    _landingBusy = false;
}

double VcFFPlayer::expectedEnd() const
{
    const AVStream *video = _decoder->reader().videoStream();
    const AVFormatContext *format = _decoder->reader().formatContext();
    if (video->duration != AV_NOPTS_VALUE && video->duration > 0) {
        const double start =
            video->start_time != AV_NOPTS_VALUE
                ? video->start_time * av_q2d(video->time_base) - _decoder->timeOrigin()
                : 0;
        return start + video->duration * av_q2d(video->time_base);
    }
    // Without the stream's own length only an end found from the last timestamps is trusted;
    // one guessed from the bit rate is not.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 &&
        format->duration_estimation_method == AVFMT_DURATION_FROM_PTS)
        return double(format->duration) / AV_TIME_BASE;
    return 0;
}

int VcFFPlayer::endNotice(bool picturesShown) const
{
    if (_readResult != AVERROR_EOF || !picturesShown)
        return NotifyReadError;
    const double interval = double(_intervalUs) / 1e6;
    // The last picture lasts one interval; more than one more missing is a cut file.
    if (_expectedEnd > 0 && interval > 0 && _expectedEnd - (_videoTime + interval) > interval) {
        qCDebug(lcDashcam, "ended at %lf of %lf: the recording is cut short", double(_videoTime),
                _expectedEnd);
        return NotifyReadError;
    }
    return NotifyFinished;
}

// --- presentation thread -------------------------------------------------------------------

void VcFFPlayer::videoLoop(const Worker &self)
{
    if (!_videoQueue) {
        pictureLessClock(self);
        return;
    }
    const int64_t interval = _intervalUs;
    qCDebug(lcDashcam, "interval %lld", static_cast<long long>(interval));
    PresentationClock clock;
    // The clock starts at the first picture shown, and again after a seek.
    bool clockRunning = false;
    int clockSeek = 0;
    double lastPts = 0;
    int64_t lastDue = 0;
    // After the first picture the clock waits (boundedly) for the sound device to start
    // playing: one that starts late would otherwise leave the sound behind for good.
    bool holding = false;
    int64_t holdUntil = 0;
    for (;;) {
        const uint64_t seen = _presentWake.generation();
        if (self.stopRequested())
            return;
        if (!takeCurrentPicture()) {
            if (!_decodeFinished.load(std::memory_order_acquire)) {
                _presentWake.waitAfter(seen, -1);
                continue;
            }
            // The last picture may have been queued between the pop above and the flag.
            if (_videoQueue->size() > 0)
                continue;
            // The last picture lasts its interval like any other: ending at once would
            // replace it before the view has drawn it.
            if (clockRunning && interval > 0) {
                const int64_t lastEnd = lastDue + int64_t(double(interval) / clock.rate());
                const int64_t wait = std::min<int64_t>(lastEnd - _clock->nowUs(), 1000000);
                if (wait > 0) {
                    _clock->waitAfter(_presentWake, seen, wait);
                    clockRunning = clockSeek == _seekCount; // a seek meanwhile starts anew
                    if (!clockRunning || _clock->nowUs() < lastEnd)
                        continue;
                }
            }
            notify(endNotice(_anyPictureShown), _videoTime);
            return;
        }
        int64_t now = _clock->nowUs();
        const double speed = _speed;
        if (clock.rate() != speed)
            clock.setSpeed(speed, now);
        const double pts = _held.picture->pts;
        if (!clockRunning || clockSeek != _held.serial) {
            clockRunning = true;
            clockSeek = _held.serial;
            clock.set(pts, now);
            lastPts = pts;
            lastDue = now;
            const bool first = !holding && holdUntil == 0;
            present(takeHeldPicture());
            if (first && _audioOutput) {
                holding = true;
                holdUntil = now + audioStartBoundUs;
            }
            continue;
        }
        if (holding) {
            if (!_audioStarted && now < holdUntil) {
                _clock->waitAfter(_presentWake, seen, holdUntil - now);
                continue;
            }
            holding = false;
            // The clock runs from here: the picture shown waited for the sound, which is heard
            // a sink latency after the device takes it.
            // Never past the hold's bound, so the wait stays within it.
            const int64_t heardAt =
                _audioStarted ? std::min(now + _sinkLatencyUs, std::max(now, holdUntil)) : now;
            clock.set(lastPts, heardAt);
            lastDue = heardAt;
        }
        // Times that go back or leap are not waited for: the picture comes one interval on.
        if (pts < lastPts || pts - lastPts > longestGapSeconds) {
            clock.set(pts, lastDue + int64_t(double(interval) / clock.rate()));
        }
        const int64_t due = clock.wallTimeFor(pts);
        if (now < due) {
            _clock->waitAfter(_presentWake, seen, due - now);
            continue;
        }
        lastDue = due;
        if (double(now - due) / 1e6 > lateResetSeconds) {
            clock.set(pts, now);
            lastDue = now;
        }
        lastPts = pts;
        present(takeHeldPicture());
    }
}

// While paused: shows the pictures of steps and seeks as they are asked for, each once the
// seek or landing before it is done, and nothing from before a seek.
void VcFFPlayer::stepLoop(const Worker &self)
{
    if (!_videoQueue)
        return;
    for (;;) {
        const uint64_t seen = _presentWake.generation();
        if (self.stopRequested())
            return;
        const bool settling = _landingBusy.load() || _seekRequested.load() ||
                              _seeksServed.load() != _seeksIssued.load();
        if (settling || _stepsToShow.load() <= 0) {
            _presentWake.waitAfter(seen, -1);
            continue;
        }
        if (!takeCurrentPicture()) {
            if (_decodeFinished.load(std::memory_order_acquire) && _videoQueue->size() == 0) {
                // At the end a step forward has nothing to show; a back step may begin.
                _stepsToShow = 0;
                _decodeWake.notify();
                continue;
            }
            _presentWake.waitAfter(seen, -1);
            continue;
        }
        present(takeHeldPicture());
        --_stepsToShow;
        // A back step waits for the picture it starts from to be shown.
        _decodeWake.notify();
    }
}

bool VcFFPlayer::takeCurrentPicture()
{
    for (;;) {
        // Decoded before the last seek: not to be shown. The stamp is the decoder's, so a
        // seek between taking the picture and looking at it cannot drop a good one.
        if (_held.picture && _held.serial != _seekCount)
            _held = QueuedPicture();
        if (_held.picture)
            return true;
        std::optional<QueuedPicture> next = _videoQueue->pop();
        if (!next)
            return false;
        _held = std::move(*next);
    }
}

PicturePtr VcFFPlayer::takeHeldPicture()
{
    PicturePtr picture = std::move(_held.picture);
    _held = QueuedPicture();
    return picture;
}

// A recording without pictures: the clock runs on the wall clock from where playback started
// (or the last seek), the sound follows it, and the window gets the time as for pictures.
void VcFFPlayer::pictureLessClock(const Worker &self)
{
    const int64_t interval = _intervalUs;
    qCDebug(lcDashcam, "interval %lld", static_cast<long long>(interval));
    // As for pictures, the clock starts once the sound device plays (or the wait is over).
    const int64_t holdUntil = _clock->nowUs() + audioStartBoundUs;
    for (;;) {
        const uint64_t seen = _presentWake.generation();
        const int64_t now = _clock->nowUs();
        if (self.stopRequested() || !_audioOutput || _audioStarted || now >= holdUntil)
            break;
        _clock->waitAfter(_presentWake, seen, holdUntil - now);
    }
    int seeks = _seekCount;
    PresentationClock clock;
    clock.set(_videoTime, _clock->nowUs());
    int64_t next = _clock->nowUs();
    for (;;) {
        const uint64_t seen = _presentWake.generation();
        if (self.stopRequested())
            return;
        int64_t now = _clock->nowUs();
        if (seeks != _seekCount) {
            seeks = _seekCount;
            clock.set(_videoTime, now);
            next = now;
        }
        if (clock.rate() != _speed)
            clock.setSpeed(_speed, now);
        if (now < next) {
            _clock->waitAfter(_presentWake, seen, next - now);
            continue;
        }
        next += interval;
        const bool soundLeft = _audioConverter && _audioConverter->queuedChunks() > 0;
        double time = clock.mediaAt(now);
        // Finished once the last chunk written has been reached by the clock.
        if (_decodeFinished.load(std::memory_order_acquire) && !soundLeft && time >= _audioTime) {
            if (duration() > 0 && time > duration())
                time = duration();
            _videoTime = time;
            notify(_readResult == AVERROR_EOF ? NotifyFinished : NotifyReadError, time);
            return;
        }
        _videoTime = time;
        _shownAtUs = now;
        _audioWake.notify();
        notify(NotifyPicture, time);
    }
}

void VcFFPlayer::present(PicturePtr picture)
{
    if (!picture)
        return;
    _anyPictureShown = true;
    _videoTime = picture->pts;
    _shownAtUs = _clock->nowUs();
    // The sound written is measured against the picture shown.
    _audioWake.notify();
    if (_sink)
        _sink->showPicture(std::move(picture));
    notify(NotifyPicture, _videoTime);
}

void VcFFPlayer::notify(int type, double current)
{
    if (_callback)
        _callback(_userData, type, current, duration());
}

// --- audio thread ---------------------------------------------------------------------------

double VcFFPlayer::bufferedAudioSeconds() const
{
    if (!_audioOutput || _audioBytesPerSecond <= 0)
        return 0;
    return double(_audioOutput->bufferedBytes()) / _audioBytesPerSecond;
}

bool VcFFPlayer::noticeAudioStart(int64_t heldAtStart, int64_t written)
{
    if (_audioStarted)
        return true;
    // The device has started once it holds less than was put in since this thread began.
    if (heldAtStart + written - _audioOutput->bufferedBytes() <= 0)
        return false;
    _audioStarted = true;
    _presentWake.notify();
    return true;
}

void VcFFPlayer::audioLoop(const Worker &self)
{
    if (!_decoder->reader().audioStream() || !_audioConverter || self.stopRequested())
        return;
    const int64_t heldAtStart = _audioOutput->bufferedBytes();
    int64_t written = 0;
    // The chunk being written and how much of it the device has taken.
    std::optional<SoundChunk> chunk;
    int offset = 0;
    int chunkSeek = 0;
    const int64_t periodUs = std::max<int64_t>(2000, _audioOutput->periodUSecs());
    const double sinkLatency = _sinkLatencyUs / 1e6;
    bool dry = false;
    // At a speed other than 1 the sound goes through a tempo filter, made again for another
    // speed and after a seek. Its output is timed by the samples it has handed out.
    std::unique_ptr<TempoFilter> tempo;
    int tempoSeek = -1;
    double tempoStart = 0;
    std::vector<uint8_t> tempoOut;
    const int rate = _audioConverter->outSampleRate();
    for (;;) {
        const uint64_t seen = _audioWake.generation();
        if (self.stopRequested())
            return;
        // Looked at on every pass, whatever else waits: the pictures hold for it.
        const bool started = noticeAudioStart(heldAtStart, written);
        // Until it starts, the device is looked at often enough to end the pictures' hold
        // soon after; then a wait lasts until something changes or the device takes more.
        const int64_t longestWaitUs = started ? 200000 : 5000;
        if (chunk && chunkSeek != _seekCount)
            chunk.reset();
        if (chunk) {
            const int taken = _audioOutput->writeAvailable(
                reinterpret_cast<const char *>(chunk->bytes.data()) + offset,
                int(chunk->bytes.size()) - offset);
            if (taken < 0) {
                // The device failed: this chunk is lost, the next one may fare better.
                chunk.reset();
                _audioWake.waitAfter(seen, std::min(periodUs, longestWaitUs));
                continue;
            }
            offset += taken;
            written += taken;
            if (offset >= int(chunk->bytes.size())) {
                chunk.reset();
                continue;
            }
            // Full: a period frees once it has played.
            _audioWake.waitAfter(seen, std::min(periodUs, longestWaitUs));
            continue;
        }
        // The device plays media time at the speed: what it holds, and the sink latency, are
        // that much more of the media.
        const double speed = _speed;
        const double buffered = bufferedAudioSeconds() * speed;
        if (started && written > 0 && buffered <= 0) {
            if (!dry)
                ++_audioUnderruns;
            dry = true;
        } else if (buffered > 0) {
            dry = false;
        }
        // The sound being heard is what was written less what the device still holds, sink
        // latency included; it is held to the pictures' clock, which runs on between two
        // pictures (up to one interval) rather than in steps.
        const int64_t sinceShown = _clock->nowUs() - _shownAtUs;
        const double clockNow =
            _videoTime + std::clamp<int64_t>(sinceShown, 0, _intervalUs) / 1e6 * speed;
        const double ahead =
            _audioTime - buffered - sinkLatency * speed - clockNow - aheadToleranceSeconds * speed;
        if (ahead > 0) {
            // The pictures' clock sets this wait; the device's own ones are in its real time.
            _clock->waitAfter(
                _audioWake, seen,
                std::clamp<int64_t>(int64_t(ahead / speed * 1e6), 1000, longestWaitUs));
            continue;
        }
        if (std::optional<SoundChunk> next = _audioConverter->pop()) {
            _audioTime = next->pts;
            // Sound that would be heard well after its picture (after a seek, which restarts
            // at the key picture before the target, or after the device ran dry) is dropped:
            // written late it would stay late, as the device plays at one speed.
            if (_videoTime + buffered - next->pts > lateAudioSeconds * speed)
                continue;
            if (next->bytes.empty())
                continue;
            if (speed != 1) {
                if (!tempo || tempo->tempo() != speed || tempoSeek != _seekCount) {
                    tempo =
                        std::make_unique<TempoFilter>(rate, _audioConverter->outSampleFormat(),
                                                      _audioConverter->outChannelCount(), speed);
                    tempoSeek = _seekCount;
                    tempoStart = next->pts;
                }
                tempoOut.clear();
                const int64_t before = tempo->samplesOut();
                if (!tempo->process(next->bytes.data(), int(next->bytes.size()), tempoOut) ||
                    tempoOut.empty())
                    continue;
                // What is written now starts this far into the media: the filter's own delay
                // does not move the sound against the pictures.
                _audioTime = tempoStart + double(before) * speed / rate;
                next->bytes.swap(tempoOut);
            } else {
                tempo.reset();
            }
            chunk = std::move(next);
            offset = 0;
            chunkSeek = _seekCount;
            continue;
        }
        // No sound here to wait for (its track ended, or is silent while pictures are
        // decoded): the pictures need not hold for the device.
        // A queue full by its bytes (4K) counts as full as one full by its count.
        if (!started && _audioOutput->bufferedBytes() == 0 &&
            (_decodeFinished || pictureQueueFull())) {
            _audioStarted = true;
            _presentWake.notify();
        }
        // Kept alive at the end too: a seek back from the end refills the queue.
        _audioWake.waitAfter(seen, started ? -1 : longestWaitUs);
    }
}
