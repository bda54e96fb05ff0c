#pragma once

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <vector>

class QAudioOutput;
class QIODevice;

// Writes interleaved sample bytes to the default sound device, opened in push mode.
// Created, opened, stopped and deleted on the GUI thread; written from the audio thread, which
// the engine stops before it stops the output.
class AudioOutput
{
public:
    // Polled by write() between attempts; true makes it give up at once.
    using StopCheck = std::function<bool()>;

    AudioOutput();
    // Stops the output when the owner has not.
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // sampleFormat is an FFmpeg sample format number. 0 when the device plays; -1 when there is
    // no device, it cannot play this format, or it does not start.
    int open(int sampleRate, int sampleFormat, int channels);
    // 0 to 1, any thread. The samples are scaled on their way to the device; the device's own
    // volume stays at 1 (Qt's PulseAudio output fails when it scales into a full stream).
    void setVolume(float volume);
    float volumeLevel() const { return volume; }
    // Waits about `us` microseconds for the device to free room, or less when woken.
    using Wait = std::function<void(qint64 us)>;
    // Offers the bytes to the device a period at a time until it has taken them all (0). Gives
    // up with -1, leaving the rest unwritten, when `stopRequested` says so, when the device
    // takes nothing for stallTimeoutMs(), reports an error, or is not open. Whenever the device
    // took nothing it waits a period's time (through `wait` when given), and it never reads
    // outside [data, data + length).
    int write(const char *data, int length, const StopCheck &stopRequested = StopCheck(),
              const Wait &wait = Wait());
    // Writes what the device takes now without waiting: the bytes taken (0 when it is full),
    // -1 when it is not open or reports an error.
    int writeAvailable(const char *data, int length);
    // Microseconds one period of the device plays for (10 ms when unknown).
    qint64 periodUSecs() const;
    void stop();
    // Holds the device's buffered sound in place (QAudioOutput::suspend/resume), so a pause
    // neither plays nor loses it; write() meanwhile finds the device taking nothing.
    void suspend();
    void resume();

    bool isOpen() const { return device != nullptr; }
    // Open and neither failed nor stopped: worth writing to again.
    bool canPlay() const;
    void setStallTimeoutMs(int ms) { stallTimeout = ms; }
    int stallTimeoutMs() const { return stallTimeout; }

    // What the device holds but has not played yet, for the engine's audio clock: the sound
    // heard now is that much older than the last byte written. 0 when not open.
    qint64 bufferedBytes() const;
    qint64 bufferedUSecs() const;
    // Microseconds of sound the device has taken since open() (QAudioOutput::processedUSecs).
    qint64 processedUSecs() const;
    // The device's buffer and period in bytes (QAudioOutput::bufferSize, periodSize); 0 when
    // not open.
    int bufferCapacity() const;
    int periodBytes() const;
    // Byte rate of the opened format; 0 when not open.
    int bytesPerSecond() const;

private:
    QAudioOutput *output = nullptr; // owned; GUI thread creates and deletes it
    QIODevice *device = nullptr;    // the output's push device; not owned
    std::atomic<float> volume{1.0f};
    std::vector<char> scaled; // the writer's scratch buffer for samples below full volume
    // Copies `length` bytes into `scaled` at the volume; false for a format it cannot scale.
    bool scale(const char *data, int length, float gain);
    int stallTimeout = 2000; // ms; far beyond any device buffer
};
