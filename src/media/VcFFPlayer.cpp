#include "media/VcFFPlayer.h"

#include "config/DebugLog.h"
#include "media/AudioOutput.h"
#include "media/AudioResampler.h"
#include "media/ClipPreparer.h"
#include "media/Decoder.h"
#include "media/DecoderThreads.h"
#include "media/FFmpegPtr.h"
#include "media/FrameTiming.h"
#include "media/MediaClock.h"
#include "media/PictureConverter.h"
#include "media/PreparedClip.h"
#include "media/Presenter.h"
#include "media/SoundWriter.h"
#include "media/StreamReader.h"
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
}

#include <algorithm>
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
      _presenter(std::make_unique<Presenter>(_s)), _soundWriter(std::make_unique<SoundWriter>(_s)),
      _preparer(std::make_unique<ClipPreparer>()), _converter(std::make_unique<PictureConverter>())
{
    _s.clock = clock ? std::move(clock) : MediaClock::steady();
}

void VcFFPlayer::setClock(std::shared_ptr<MediaClock> clock)
{
    _s.clock = clock ? std::move(clock) : MediaClock::steady();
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
    _s.sink = sink;
}

void VcFFPlayer::setSpeed(double speed)
{
    _s.speed = speed > 0 ? speed : 1;
    _s.presentWake.notify();
    _s.audioWake.notify();
}

float VcFFPlayer::outputVolume() const
{
    return _s.output ? _s.output->volumeLevel() : -1.0f;
}

void VcFFPlayer::setCallback(void *userData, Callback callback)
{
    _s.userData = userData;
    _s.callback = callback;
}

void VcFFPlayer::setVolume(float volume)
{
    _volume = volume;
    if (_s.output)
        _s.output->setVolume(volume);
}

int VcFFPlayer::open(const char *path)
{
    // Replacing the reader under a running decode thread would pull it from under its feet.
    // The recording prepared ahead continues this one (the next clip of a trip): what the
    // device still holds of this one is heard, not muted, and the next one's sound follows.
    halt(path && *path && _preparer->path() == path);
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
    _s.pictures.reset();
    if (_s.converter) {
        _s.converter->reset();
        delete _s.converter;
        _s.converter = nullptr;
    }
    _s.seekRequested = false;
    _s.readResult = 0;
    _s.decodeFinished = false;
    _seekTarget = 0;
    _s.videoTime = 0;
    _s.audioTime = 0;
    _lastAudioPts = 0;

    // Every stream's times count from the start of the recording (the decoder's one origin);
    // seek targets count from the same origin.
    const StreamReader &reader = _decoder->reader();

    _s.shownAtUs = _s.clock->nowUs();
    _s.audioUnderruns = 0;
    _awaitedTarget = -1;
    _presenter->reset();
    _s.intervalUs =
        frameIntervalUs(hasPictures() ? reader.videoStream()->avg_frame_rate : AVRational{0, 0});
    _s.expectedEnd = hasPictures() ? expectedEnd() : 0;
    _s.duration = _decoder->duration();
    if (hasPictures()) {
        _s.frameCache = frameCacheForGop(reader.videoCodecContext()->gop_size);
        _s.pictures = std::make_unique<MediaQueue<QueuedPicture>>();
        _s.pictures->setSignals(&_s.presentWake, &_s.decodeWake);
    } else {
        _s.frameCache = 30;
    }
    qCDebug(lcDashcam, "frameCache = %d", _s.frameCache);

    setUpAudio();
    // Sound nobody converts is not decoded.
    _decoder->setSound(_s.converter != nullptr);
    if (_s.converter)
        _s.converter->setSignals(&_s.audioWake, &_s.decodeWake);

    stopWorker(*_decodeWorker, _s.decodeWake);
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
    _s.bytesPerSecond = output->bytesPerSecond();
    // The server reads the stream a period at a time: besides what the stream holds, about a
    // period is on its way to being heard (its sink latency, which the output does not tell).
    _s.sinkLatencyUs = std::max<int64_t>(2000, output->periodUSecs());
    _s.converter = converter.release();
    _s.output = output.release();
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
    _s.decodeWake.notify();
    _s.presentWake.notify();
    _s.audioWake.notify();
}

void VcFFPlayer::play()
{
    stopStepPresenter();
    stopWorker(*_presentWorker, _s.presentWake);
    stopWorker(*_audioWorker, _s.audioWake);
    // Lowered before the new presentation thread can look at it.
    _s.audioStarted = false;
    _presentWorker->start("present", [this](const Worker &self) { videoLoop(self); });
    if (_s.output)
        _s.output->resume();
    _audioWorker->start("audio", [this](const Worker &self) { audioLoop(self); });
}

void VcFFPlayer::pause()
{
    haltPresentation();
    if (!isOpened())
        return;
    // Steps asked for while playing are not carried over.
    _s.stepsToShow = 0;
    _stepWorker->start("step", [this](const Worker &self) { _presenter->runSteps(self); });
}

void VcFFPlayer::stopStepPresenter()
{
    stopWorker(*_stepWorker, _s.presentWake);
}

void VcFFPlayer::haltPresentation(bool keepPlaying)
{
    stopStepPresenter();
    stopWorker(*_presentWorker, _s.presentWake);
    stopWorker(*_audioWorker, _s.audioWake);
    // The device keeps what it holds for the next play() instead of playing past the pause.
    if (_s.output && !keepPlaying)
        _s.output->suspend();
}

void VcFFPlayer::stop()
{
    halt(false);
}

void VcFFPlayer::halt(bool continuing)
{
    haltPresentation(continuing);
    _decodeWorker->requestStop();
    _s.decodeWake.notify();
    // A read blocked on slow or vanished media ends when its interrupt is tripped.
    if (_decoder)
        _decoder->requestInterrupt();
    _decodeWorker->stop();
    if (_s.output) {
        // Kept open and running for the next recording; what it still holds plays out, muted
        // unless the next recording continues this one.
        delete _keptOutput;
        _keptOutput = _s.output;
        _s.output = nullptr;
        if (!continuing)
            _keptOutput->setVolume(0);
        _keptOutput->resume();
    }
    _presenter->dropHeld();
    dropLanding();
    _s.stepsToShow = 0;
    _backStepsPending = 0;
    _lastPictureRequested = false;
    _s.pictures.reset();
    if (_s.converter) {
        _s.converter->reset();
        delete _s.converter;
        _s.converter = nullptr;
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
    ++_s.seeksIssued;
    _s.seekRequested.store(true, std::memory_order_release);
    _s.decodeWake.notify();
}

void VcFFPlayer::seekExact(double seconds)
{
    _seekTarget.store(seconds, std::memory_order_relaxed);
    _seekExact.store(true, std::memory_order_relaxed);
    ++_s.seeksIssued;
    _s.seekRequested.store(true, std::memory_order_release);
    _s.decodeWake.notify();
}

void VcFFPlayer::stepForward()
{
    if (!_stepWorker->isActive())
        return;
    ++_s.stepsToShow;
    _s.presentWake.notify();
}

void VcFFPlayer::stepBack()
{
    if (!_stepWorker->isActive())
        return;
    ++_backStepsPending;
    _s.decodeWake.notify();
}

void VcFFPlayer::showLastPicture()
{
    if (!isOpened())
        return;
    _lastPictureRequested = true;
    _s.decodeWake.notify();
}

bool VcFFPlayer::isOpened() const
{
    return _decodeWorker->isActive();
}

bool VcFFPlayer::isPlaying() const
{
    return _presentWorker->isActive();
}

VcFFPlayer::Levels VcFFPlayer::levels() const
{
    Levels l;
    if (_s.pictures) {
        l.pictures = _s.pictures->size();
        l.pictureBytes = _s.pictures->bytes();
        l.readingHeld = _s.picturesFull();
    }
    l.sound = _s.converter != nullptr;
    l.output = _s.output;
    l.audioTime = _s.audioTime;
    l.decodeFinished = _s.decodeFinished;
    l.readResult = _s.readResult;
    if (_decoder && _decoder->reader().videoCodecContext())
        l.decoderThreads = _decoder->reader().videoCodecContext()->thread_count;
    return l;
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
    qCDebug(lcDashcam, "_s.videoTime = %lf, _frameTime = %lf, _doSeek %lf = %d",
            double(_s.videoTime), -1.0, seconds, r);
    if (r < 0)
        return r;
    // Back in the file before the presenter can look: woken by the clear below with the end
    // still raised, it would report the end (or, with the result already lowered, a read
    // error) of a recording that plays on from the target.
    _s.readResult = 0;
    _s.decodeFinished.store(false, std::memory_order_release);
    if (_s.pictures)
        _s.pictures->clear();
    if (_s.converter)
        _s.converter->reset();
    _s.audioTime = seconds;
    _s.videoTime = seconds;
    _s.shownAtUs = _s.clock->nowUs();
    ++_s.seekCount;
    _s.presentWake.notify();
    _s.audioWake.notify();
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
        const uint64_t seen = _s.decodeWake.generation();
        if (self.stopRequested())
            break;
        if (_s.seekRequested.load(std::memory_order_acquire)) {
            // Cleared before seeking, so a request made during the seek is not lost.
            _s.seekRequested.store(false, std::memory_order_relaxed);
            const int issued = _s.seeksIssued.load();
            const double target = _seekTarget.load(std::memory_order_relaxed);
            // A seek replaces any step still under way.
            dropLanding();
            _backStepsPending = 0;
            _lastPictureRequested = false;
            // A plain seek shows nothing until play(); an exact one its picture, also paused.
            _awaitedTarget = -1;
            if (_seekExact.load(std::memory_order_relaxed))
                beginLanding(Landing::Exact, target, target);
            else if (seekTo(target) && _s.pictures)
                _awaitedTarget = target;
            _s.seeksServed = issued;
            _s.presentWake.notify();
            continue;
        }
        if (_landing.reseek) {
            _landing.reseek = false;
            if (!seekTo(std::clamp(_landing.target, 0.0, std::max(0.0, duration()))))
                finishLanding(nullptr); // the reader refused: what is queued stays
            continue;
        }
        // A back step starts from the picture shown, so not before the last step's is.
        if (_landing.mode == Landing::None && _s.stepsToShow.load() == 0) {
            if (_backStepsPending.load() > 0) {
                const double shown = _s.videoTime;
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
        if (_s.decodeFinished.load(std::memory_order_relaxed) || _s.picturesFull() ||
            soundQueueFull()) {
            _s.decodeWake.waitAfter(seen, -1);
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
        if (_s.converter)
            _s.converter->flush(_lastAudioPts);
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
        _s.readResult = r;
        _s.decodeFinished.store(true, std::memory_order_release);
        _s.presentWake.notify();
        _s.audioWake.notify();
    }
}

void VcFFPlayer::takeFrame(Decoder::Frame &frame)
{
    if (frame.kind == Decoder::Frame::Picture) {
        if (_s.pictures)
            queuePicture(frame.frame.get(), frame.time);
    } else if (_s.converter) {
        _lastAudioPts = frame.time;
        if (_s.converter->queuedChunks() < hardMaxQueuedChunks)
            _s.converter->push(frame.frame.get(), frame.time);
    }
    frame.frame.reset();
}

bool VcFFPlayer::soundQueueFull()
{
    // Wait for the sound only while there are pictures to show; otherwise the pictures the
    // sound is waiting for would never be read.
    return _s.converter && _s.converter->queuedChunks() > maxQueuedChunks &&
           (!_s.pictures || _s.pictures->size() > 0);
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
    _s.pictures->push(QueuedPicture{std::move(picture), _s.seekCount.load()}, bytes);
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
    _s.landingBusy = true;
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
    _s.stepsToShow = shown;
    _s.landingBusy = false;
    _s.presentWake.notify();
}

void VcFFPlayer::dropLanding()
{
    _landing = Landing();
    _s.landingBusy = false;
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

// --- the parts' threads ----------------------------------------------------------------------

void VcFFPlayer::videoLoop(const Worker &self)
{
    _presenter->run(self);
}

void VcFFPlayer::audioLoop(const Worker &self)
{
    _soundWriter->run(self);
}
