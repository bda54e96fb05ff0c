#pragma once

#include <atomic>
#include <cstdint>

class AudioOutput;
class AudioResampler;
class MutexQueue;
class StreamReader;
class VcAudioThread;
class VcDecodeThread;
class VcThread;
class VcVideoThread;
class VcVideoView;
class VcYUV420P;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Plays one recording: a decode thread fills the picture queue and the audio converter, a
// presentation thread shows one picture per frame interval, an audio thread writes sound while
// the sound heard is not ahead of the picture shown. All public operations are called from the
// GUI thread; the callback is called from the presentation thread.
//
// The engine owns the reader, the three thread objects, the picture queue, the converter and
// the output. stop() joins the presentation thread, then the audio thread (whose device write
// gives up when its thread is asked to stop), then the decode thread (tripping the reader's
// interrupt so that a blocked read ends), and only then frees the output, the queue, the
// converter and the reader. Every wait is a 1 ms poll, so each join takes one loop pass.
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

    VcFFPlayer();
    // Stops first, so that no worker outlives the engine.
    virtual ~VcFFPlayer();

    void setRenderer(VcVideoView *renderer);
    void setCallback(void *userData, Callback callback);
    void setVolume(float volume);

    // path is UTF-8. Returns the reader's negative code, or -1 for a file with neither pictures
    // nor sound; 0 or more when the file plays.
    int open(const char *path);
    void play();
    void pause();
    void stop();
    void seek(double seconds);
    bool isOpened() const;
    bool isPlaying() const;

    double duration() const;
    int frameCache() const { return _frameCache; }
    // Time of the last picture shown (or of the picture-less clock).
    double videoTime() const { return _videoTime; }

    virtual void decodeLoop();
    virtual void videoLoop();
    virtual void audioLoop();
    virtual int _doSeek(double seconds, int flags);

protected:
    // Pointers below are changed only by the GUI thread, and only while the workers that use
    // them are stopped.
    StreamReader *_reader = nullptr;
    VcDecodeThread *_decodeThread = nullptr;
    VcVideoThread *_videoThread = nullptr;
    VcAudioThread *_audioThread = nullptr;
    // Written by the presentation thread (present) and the decode thread (seek); read by all.
    std::atomic<double> _videoTime{0};
    // Written by the audio thread and the decode thread (seek); read by the audio thread.
    std::atomic<double> _audioTime{0};
    int _frameCache = 30;
    // Written by the GUI thread (seek) and cleared by the decode thread; target before flag.
    std::atomic<bool> _seekRequested{false};
    std::atomic<double> _seekTarget{0};
    // Bumped by the decode thread after each seek, so the picture-less clock can restart.
    std::atomic<int> _seekCount{0};
    // Written by the decode thread before it raises _decodeFinished (release), read after.
    std::atomic<int> _readResult{0};
    // Raised by the decode thread once the file is read and both decoders are drained; lowered
    // again when a seek brings it back into the file.
    std::atomic<bool> _decodeFinished{false};
    // Lowered by play(), raised by the audio thread once the device plays what it was given.
    std::atomic<bool> _audioStarted{false};
    MutexQueue *_videoQueue = nullptr;
    AudioResampler *_audioConverter = nullptr;
    VcVideoView *_renderer = nullptr;
    AudioOutput *_audioOutput = nullptr;
    void *_userData = nullptr;
    Callback _callback = nullptr;
    float _volume = 1.0f;
    // Bytes per second the device plays, for turning its buffered bytes into seconds.
    int _audioBytesPerSecond = 0;

    void present(VcYUV420P *picture);
    void notify(int type, double current);
    // Seconds of sound written to the device but not yet heard.
    double bufferedAudioSeconds() const;

private:
    int openReader(const char *path);
    void start();
    bool hasPictures() const;
    void setUpAudio();
    void stopThread(VcThread *thread);
    void pictureLessClock();

    // Decode thread only.
    // Seconds subtracted from every stream's times: the recording's start. GUI thread sets
    // it before the decode thread starts.
    double _timeOrigin = 0;
    double frameTime(const AVFrame *frame, double timeBase) const;
    SwsContext *_scaler = nullptr;
    int _scalerWidth = 0, _scalerHeight = 0, _scalerFormat = -1;
    double _lastAudioPts = 0;
    int decodeVideo(AVCodecContext *context, const AVPacket *packet, AVFrame *frame,
                    double timeBase);
    int receivePictures(AVCodecContext *context, AVFrame *frame, double timeBase, bool oneOnly);
    void decodeAudio(AVCodecContext *context, const AVPacket *packet, AVFrame *frame,
                     double timeBase);
    void queuePicture(AVFrame *frame, double timeBase);
};
