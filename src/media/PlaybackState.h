#pragma once

#include "media/MediaClock.h"
#include "media/MediaQueue.h"
#include "media/QueuedPicture.h"
#include "media/WakeSignal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class AudioOutput;
class AudioResampler;
class PictureSink;

// What the engine's parts share while a recording plays: the decode thread (VcFFPlayer's
// decoding and landings), the presenter and the sound writer. Owned by the engine. The
// pointers and plain values are set by the GUI thread while the threads that read them are
// stopped; the atomics are written where their comments say.
struct PlaybackState
{
    // The notification callback (see VcFFPlayer::Callback) and its user data.
    using Callback = void (*)(void *userData, int type, double current, double duration);
    Callback callback = nullptr;
    void *userData = nullptr;
    void notify(int type, double current) const
    {
        if (callback)
            callback(userData, type, current, duration);
    }

    std::shared_ptr<MediaClock> clock;
    // The pictures from the decoder to the presenter; null for a recording without pictures.
    std::unique_ptr<MediaQueue<QueuedPicture>> pictures;
    // The sound from the decoder (converted) to the sound writer; null without sound.
    AudioResampler *converter = nullptr;
    // The device the sound writer writes to; null without sound.
    AudioOutput *output = nullptr;
    // Where the presenter hands the pictures; null drops them.
    PictureSink *sink = nullptr;

    double duration = 0;
    // The presentation step: the stream's frame interval.
    int64_t intervalUs = 33000;
    // Pictures the queue holds at most, whatever the sound (besides maxQueuedBytes); it
    // holds fewer while the sound queue is long enough (pictureQueueFull).
    int frameCache = 30;
    static constexpr std::size_t maxQueuedBytes = std::size_t(100) << 20;
    // Where the pictures should end by the index (seconds; 0 when unknown).
    double expectedEnd = 0;
    // Estimated time from the device taking sound to its being heard. Set with the output.
    int64_t sinkLatencyUs = 0;
    // Bytes per second the device plays, for turning its buffered bytes into seconds.
    int bytesPerSecond = 0;

    // Written by the presenter (a picture shown) and the decode thread (seek); read by all.
    std::atomic<double> videoTime{0};
    // Clock time at which videoTime was last set; read by the sound writer.
    std::atomic<int64_t> shownAtUs{0};
    // Written by the sound writer and the decode thread (seek).
    std::atomic<double> audioTime{0};
    // Bumped by the decode thread at each seek: the serial every picture decoded after it is
    // stamped with, and what restarts the picture-less clock and the sound.
    std::atomic<int> seekCount{0};
    // Written by the decode thread before it raises decodeFinished (release), read after.
    std::atomic<int> readResult{0};
    // Raised by the decode thread once the file is read and both decoders are drained; lowered
    // again when a seek brings it back into the file.
    std::atomic<bool> decodeFinished{false};
    // Lowered by play(), raised by the sound writer once the device plays what it was given.
    std::atomic<bool> audioStarted{false};
    std::atomic<double> speed{1};
    std::atomic<int> audioUnderruns{0};

    // The step presenter's view of the decode thread's work: seeks asked for (GUI thread) and
    // carried out (decode thread), a landing under way, and the pictures it is to show (added
    // by stepForward, set by the decode thread when a landing is done).
    std::atomic<bool> seekRequested{false};
    std::atomic<int> seeksIssued{0};
    std::atomic<int> seeksServed{0};
    std::atomic<bool> landingBusy{false};
    std::atomic<int> stepsToShow{0};

    // One per thread: the decode thread wakes when a picture or a sound chunk is taken, on a
    // seek and a stop; the presenter when a picture is queued, the decoding ends, the device
    // starts, on a seek and a stop; the sound writer when a chunk is queued, a picture is
    // shown, on a seek and a stop.
    WakeSignal decodeWake, presentWake, audioWake;

    // Whether the decode thread stops reading for the pictures (see pictureQueueFull).
    bool picturesFull() const;
};
