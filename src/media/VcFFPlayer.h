#pragma once

#include "media/Decoder.h"
#include "media/PlaybackState.h"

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
class Presenter;
class SoundWriter;
class StreamReader;
class Worker;
template <class T> class MediaQueue;
struct PreparedClip;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Plays one recording, in parts joined by a PlaybackState it owns: a Decoder (its video
// decoder running 2 to 4 threads of its own) read on the decode thread, which also seeks and
// lands steps, turns pictures into shared VcYUV420P through the PictureConverter and queues
// them, each stamped with its seek serial, in the bounded picture queue, and sound through the
// AudioResampler into the sound queue; the Presenter, on the presentation thread, hands each
// picture to the picture sink when the clock reaches its time (the step presenter while
// paused); the SoundWriter, on the sound thread, writes sound while the sound heard is not
// ahead of the picture shown. Every time and timed wait comes from the MediaClock passed in.
// All public operations are called from the GUI thread; the callback and the sink are called
// from the presentation thread.
//
// No thread polls: each waits on its own WakeSignal, notified by what it waits for (see
// PlaybackState), and otherwise sleeps until its next picture is due or for the time the device
// needs to take more.
//
// The engine owns the decoder, the four Workers, the queues, the converters and the output.
// stop() joins the presentation thread, then the sound thread, then the decode thread
// (tripping the decoder's interrupt so that a blocked read ends), waking each, and only then
// frees the queues, the converters and the decoder (the decoder on the preparer's closing
// worker, as a decoder with frame threads is slow to free). The sound output is kept open for
// the next recording of the same format, so that its start costs no device start.
//
// The next recording can be opened ahead (prepareNext(), a ClipPreparer the engine owns): open()
// of that path takes over its decoder and first picture instead of opening and decoding them.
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
    const std::shared_ptr<MediaClock> &clock() const { return _s.clock; }
    void setCallback(void *userData, Callback callback);
    void setVolume(float volume);
    // Threads for the video decoder from the next open on; 0 (the default) for
    // decoderThreadCount() of this machine's cores.
    void setDecoderThreads(int count) { _decoderThreads = count > 0 ? count : 0; }
    // How fast the presentation clock runs (1: real time); taken at the next picture. The
    // sound follows at the same speed with its pitch kept (TempoFilter).
    void setSpeed(double speed);
    double speed() const { return _s.speed; }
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
    int frameCache() const { return _s.frameCache; }
    // Time of the last picture shown (or of the picture-less clock).
    double videoTime() const { return _s.videoTime; }
    // Times the sound device ran dry while playing this recording, for measurements.
    int audioUnderruns() const { return _s.audioUnderruns; }
    // How long pictures wait, after the first, for the sound device to start playing.
    static constexpr int64_t audioStartBoundUs = 150000;
    // Memory the picture queue may hold (besides its count limit, frameCache()).
    static constexpr size_t maxQueuedBytes = PlaybackState::maxQueuedBytes;

    // What the engine holds and has done, for measurements and tests: each a snapshot. GUI
    // thread.
    struct Levels
    {
        int pictures = -1; // queued; -1 without a picture queue (nothing open, or no pictures)
        size_t pictureBytes = 0;
        bool readingHeld = false;            // the queue is at its bound (pictureQueueFull)
        bool sound = false;                  // the sound is converted and played
        const AudioOutput *output = nullptr; // the device written to; null without sound
        double audioTime = 0;                // time of the sound taken last
        bool decodeFinished = false;         // read to the end (or a read error)
        int readResult = 0;                  // how the read ended
        int decoderThreads = -1;             // the video decoder's threads; -1 without
    };
    Levels levels() const;

protected:
    // Pointers below are changed only by the GUI thread, and only while the workers that use
    // them are stopped.
    std::unique_ptr<Decoder> _decoder;
    // The threads: decoding, presentation (while playing), the step presenter (while paused)
    // and the sound writer. Started and stopped by the GUI thread.
    std::unique_ptr<Worker> _decodeWorker, _presentWorker, _stepWorker, _audioWorker;
    // What the parts share (see PlaybackState) and the parts themselves.
    PlaybackState _s;
    std::unique_ptr<Presenter> _presenter;
    std::unique_ptr<SoundWriter> _soundWriter;
    int _decoderThreads = 0;
    std::atomic<double> _seekTarget{0};
    // The last recording's output, kept open between recordings, and its format.
    AudioOutput *_keptOutput = nullptr;
    int _outputRate = 0, _outputFormat = -1, _outputChannels = 0;
    float _volume = 1.0f;

    // Steps while paused. The step presenter runs between pause() and play() or stop().
    // Back steps asked for (GUI thread) and not yet landed (decode thread takes them).
    std::atomic<int> _backStepsPending{0};
    std::atomic<bool> _lastPictureRequested{false};
    // Written with a seek request (GUI thread): whether it lands exactly.
    std::atomic<bool> _seekExact{false};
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

private:
    int openReader(const char *path);
    int videoThreadCount() const;
    void start();
    bool hasPictures() const;
    void setUpAudio();
    void stopWorker(Worker &worker, WakeSignal &wake);
    // pause() without the step presenter.
    void haltPresentation(bool keepPlaying = false);
    // stop(); `continuing`: the next open continues this recording, so the sound the device
    // holds plays on, heard.
    void halt(bool continuing);
    void stopStepPresenter();
    // Decode thread: landings.
    void beginLanding(Landing::Mode mode, double boundary, double target);
    void landPicture(PicturePtr picture);
    void finishLanding(PicturePtr next);
    void dropLanding();
    void wakeAll();
    bool soundQueueFull();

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

    double expectedEnd() const;
};
