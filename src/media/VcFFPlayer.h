#pragma once

#include "media/Decoder.h"
#include "media/QueuedPicture.h"
#include "media/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class AudioOutput;
class ClipPreparer;
class MediaClock;
class AudioResampler;
class PictureConverter;
class PictureSink;
class StreamReader;
class Worker;
template <class T> class MediaQueue;
struct PreparedClip;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Plays one recording: a decode thread (its decoder running 2 to 4 threads of its own) fills
// the picture queue and the audio converter, a presentation thread hands each picture to the
// picture sink when the presentation clock reaches its time, an audio thread writes sound
// while the sound heard is not ahead of the picture shown. All public operations are called
// from the GUI thread; the callback and the sink are called from the presentation thread.
//
// No thread polls: each waits on its own WakeSignal, notified by what it waits for. The decode
// thread wakes when a picture or a sound chunk is taken, on a seek and on a stop; the
// presentation thread when a picture is queued, the decoding ends, the sound device starts, on
// a seek and a stop, and otherwise sleeps until the next picture is due; the audio thread when
// a chunk is queued, a picture is shown, on a seek and a stop, and otherwise for the time the
// device needs to take more.
//
// The engine owns the reader, the three thread objects, the picture queue, the converter and
// the output. stop() joins the presentation thread, then the audio thread, then the decode
// thread (tripping the reader's interrupt so that a blocked read ends), waking each, and only
// then frees the queue, the converter and the reader (the reader on the preparer's closing
// worker, as a decoder with frame threads is slow to free). The sound output is kept open for
// the next recording of the same format, so that its start costs no device start.
//
// The next recording can be opened ahead (prepareNext(), a ClipPreparer the engine owns): open()
// of that path takes over its reader and first picture instead of opening and decoding them.
class VcFFPlayer
{
public:
    // type 1: end of file, 2: read error, 3: a picture was just shown.
    using Callback = void (*)(void *userData, int type, double current, double duration);
    enum
    {
        NotifyFinished = 1,
        NotifyReadError = 2,
        NotifyPicture = 3
    };

    // Plays by `clock`; null: the steady wall clock.
    explicit VcFFPlayer(std::shared_ptr<MediaClock> clock = nullptr);
    // Stops first, so that no worker outlives the engine.
    virtual ~VcFFPlayer();

    // Where the pictures go; null drops them. Set while stopped.
    void setPictureSink(PictureSink *sink);
    // The clock the engine plays by (null: the steady wall clock). Set while stopped.
    void setClock(std::shared_ptr<MediaClock> clock);
    const std::shared_ptr<MediaClock> &clock() const { return _clock; }
    void setCallback(void *userData, Callback callback);
    void setVolume(float volume);
    // Threads for the video decoder from the next open on; 0 (the default) for
    // decoderThreadCount() of this machine's cores.
    void setDecoderThreads(int count) { _decoderThreads = count > 0 ? count : 0; }
    // How fast the presentation clock runs (1: real time); taken at the next picture. The
    // sound follows at the same speed with its pitch kept (TempoFilter).
    void setSpeed(double speed);
    double speed() const { return _speed; }
    float volume() const { return _volume; }
    // The sound device's own volume; -1 while there is no device.
    float outputVolume() const;

    // path is UTF-8. Returns the reader's negative code, or -1 for a file with neither pictures
    // nor sound; 0 or more when the file plays. A recording prepared ahead for this path is
    // taken over (waiting for its worker when it is not done yet); one for another is dropped.
    int open(const char *path);
    // Opens `path` (UTF-8) ahead on a worker while the recording playing goes on: its reader,
    // decoders and first picture. Replaces any other recording prepared; the one being prepared
    // again is left as it is. stop() keeps it; open() of another path, cancelPrepared() and the
    // destructor drop it.
    void prepareNext(const char *path);
    void cancelPrepared();
    // The path prepared or being prepared; empty for none.
    std::string preparedPath() const;
    // Opens that took a prepared recording over, and prepared recordings dropped unused.
    int preparedTaken() const;
    int preparedDropped() const;
    void play();
    // Stops the pictures and the sound; until play(), a step presenter shows the picture of
    // each step and exact seek (a plain seek shows its first picture at play()).
    void pause();
    void stop();
    void seek(double seconds);
    // As seek(), landing on the first picture at or after `seconds` (the last one when there
    // is none); the pictures before it are decoded but not shown.
    void seekExact(double seconds);
    // While paused (see pause()), each shows its picture. One picture forward, exactly; at the
    // end it stays.
    void stepForward();
    // The picture before the one shown, exactly: a seek to the keyframe before it, then
    // decoding forward without showing the pictures between. At the first picture it stays.
    // Presses faster than the landings are taken together.
    void stepBack();
    // The file's last picture.
    void showLastPicture();
    bool isOpened() const;
    bool isPlaying() const;

    double duration() const;
    int frameCache() const { return _frameCache; }
    // Time of the last picture shown (or of the picture-less clock).
    double videoTime() const { return _videoTime; }
    // Times the sound device ran dry while playing this recording, for measurements.
    int audioUnderruns() const { return _audioUnderruns; }
    // How long pictures wait, after the first, for the sound device to start playing.
    static constexpr int64_t audioStartBoundUs = 150000;
    // Memory the picture queue may hold (besides its count limit, frameCache()).
    static constexpr size_t maxQueuedBytes = size_t(100) << 20;

protected:
    // Pointers below are changed only by the GUI thread, and only while the workers that use
    // them are stopped.
    std::unique_ptr<Decoder> _decoder;
    // The threads: decoding, presentation (while playing), the step presenter (while paused)
    // and the sound writer. Started and stopped by the GUI thread.
    std::unique_ptr<Worker> _decodeWorker, _presentWorker, _stepWorker, _audioWorker;
    // Written by the presentation thread (present) and the decode thread (seek); read by all.
    std::atomic<double> _videoTime{0};
    // Written by the audio thread and the decode thread (seek); read by the audio thread.
    std::atomic<double> _audioTime{0};
    int _frameCache = 30;
    int _decoderThreads = 0;
    // Written by the GUI thread (seek) and cleared by the decode thread; target before flag.
    std::atomic<bool> _seekRequested{false};
    std::atomic<double> _seekTarget{0};
    // Bumped by the decode thread at each seek: the serial every picture decoded after it is
    // stamped with, and what restarts the picture-less clock.
    std::atomic<int> _seekCount{0};
    // Written by the decode thread before it raises _decodeFinished (release), read after.
    std::atomic<int> _readResult{0};
    // Raised by the decode thread once the file is read and both decoders are drained; lowered
    // again when a seek brings it back into the file.
    std::atomic<bool> _decodeFinished{false};
    // Lowered by play(), raised by the audio thread once the device plays what it was given.
    std::atomic<bool> _audioStarted{false};
    std::atomic<double> _speed{1};
    // Set by the GUI thread while stopped; read by every thread.
    std::shared_ptr<MediaClock> _clock;
    // Clock time at which _videoTime was last set; read by the audio thread.
    std::atomic<int64_t> _shownAtUs{0};
    // The presentation step: the stream's frame interval. Set before the threads start.
    int64_t _intervalUs = 33000;
    // Estimated time from the device taking sound to its being heard. Set with the output.
    int64_t _sinkLatencyUs = 0;
    std::atomic<int> _audioUnderruns{0};
    std::unique_ptr<MediaQueue<QueuedPicture>> _videoQueue;
    AudioResampler *_audioConverter = nullptr;
    PictureSink *_sink = nullptr;
    // The output of the recording playing; null without sound.
    AudioOutput *_audioOutput = nullptr;
    // The last recording's output, kept open between recordings, and its format.
    AudioOutput *_keptOutput = nullptr;
    int _outputRate = 0, _outputFormat = -1, _outputChannels = 0;
    void *_userData = nullptr;
    Callback _callback = nullptr;
    float _volume = 1.0f;
    // Bytes per second the device plays, for turning its buffered bytes into seconds.
    int _audioBytesPerSecond = 0;
    // One per thread; see the class comment for who notifies which.
    WakeSignal _decodeWake, _presentWake, _audioWake;
    // The picture the presentation thread has taken from the queue but not yet shown, with
    // the serial it was decoded with. Kept across a pause; dropped after a seek.
    QueuedPicture _held;

    // Steps while paused. The step presenter runs between pause() and play() or stop().
    // Pictures the step presenter is to show: added by the GUI thread (stepForward), set to 1
    // by the decode thread when a seek or landing is done, taken by the step presenter.
    std::atomic<int> _stepsToShow{0};
    // Back steps asked for (GUI thread) and not yet landed (decode thread takes them).
    std::atomic<int> _backStepsPending{0};
    std::atomic<bool> _lastPictureRequested{false};
    // Seeks asked for by the GUI thread, and the count the decode thread has carried out, so
    // the step presenter shows no picture from before a seek; written with the request.
    std::atomic<int> _seeksIssued{0};
    std::atomic<int> _seeksServed{0};
    std::atomic<bool> _seekExact{false};
    // Raised by the decode thread while it decodes towards one picture (a landing).
    std::atomic<bool> _landingBusy{false};
    // Decode thread only: the landing under way. Exact keeps the first picture at or after
    // `boundary`; Before the last picture before it, followed by that next one.
    struct Landing
    {
        enum Mode
        {
            None,
            Exact,
            Before
        } mode = None;
        double boundary = 0;
        double target = 0;  // the seek that started it
        double backoff = 1; // how much further back the next try seeks (seconds)
        bool reseek = false;
        PicturePtr candidate; // the best picture so far
    } _landing;

    // The threads' loops; `self` carries the stop flag each looks at. Virtual for tests that
    // take what the decoder queued themselves.
    virtual void decodeLoop(const Worker &self);
    // The presentation thread's loop.
    virtual void videoLoop(const Worker &self);
    virtual void audioLoop(const Worker &self);
    int _doSeek(double seconds, int flags);
    void present(PicturePtr picture);
    // The step presenter's loop, while paused.
    void stepLoop(const Worker &self);
    // Presentation threads: makes _held the next picture to show, taking it from the queue
    // and passing over pictures from before the last seek; false when none is queued.
    bool takeCurrentPicture();
    PicturePtr takeHeldPicture();
    void notify(int type, double current);
    // Seconds of sound written to the device but not yet heard.
    double bufferedAudioSeconds() const;

private:
    int openReader(const char *path);
    int videoThreadCount() const;
    void start();
    bool hasPictures() const;
    void setUpAudio();
    void stopWorker(Worker &worker, WakeSignal &wake);
    // pause() without the step presenter.
    void haltPresentation();
    void stopStepPresenter();
    // Decode thread: landings.
    void beginLanding(Landing::Mode mode, double boundary, double target);
    void landPicture(PicturePtr picture);
    void finishLanding(PicturePtr next);
    void dropLanding();
    void wakeAll();
    bool pictureQueueFull();
    bool soundQueueFull();
    // Audio thread: notices the device's start; true once started.
    bool noticeAudioStart(int64_t heldAtStart, int64_t written);
    void pictureLessClock(const Worker &self);

    // Owned; GUI thread only.
    std::unique_ptr<ClipPreparer> _preparer;
    // What open() took over from the preparer besides the reader: set by the GUI thread before
    // the decode thread starts, which queues its pictures and sound first and then frees it.
    std::unique_ptr<PreparedClip> _prepared;

    // Decode thread only.
    std::unique_ptr<PictureConverter> _converter;
    double _lastAudioPts = 0;
    // A decoded frame to the picture queue or the sound converter.
    void takeFrame(Decoder::Frame &frame);
    void queuePicture(const AVFrame *frame, double time);
    // Queues a picture with the decoder's serial.
    void pushPicture(PicturePtr picture);

    // A plain seek whose landing yields no picture (an MPEG-TS without an index lands after
    // its only keyframe, or inside its last group) becomes an exact landing at its target,
    // which seeks earlier and decodes forward: a seek never ends playback before the real end.
    // The target still waiting for its first picture (−1: none). Decode thread only.
    double _awaitedTarget = -1;

    // Where the pictures should end by the index (seconds from the recording's start; 0 when
    // unknown). Set by the GUI thread before the threads start.
    double _expectedEnd = 0;
    // Set by the presentation thread at the first picture shown after the open.
    bool _anyPictureShown = false;
    double expectedEnd() const;
    // Type 1 for an end at the index's end, type 2 for a read error, no picture at all, or an
    // end more than one frame interval before the index's end (a cut recording).
    int endNotice(bool picturesShown) const;
};
