/*
 * Opens the default sound device for one sample format and feeds it bytes, scaled when the volume
 * is below 1. open() sets output and device together and stop() clears both, so the other methods
 * test them to learn whether there is anything to work on. writeAvailable() makes one round
 * without waiting; write() repeats such rounds, waiting in between, until the bytes are taken, a
 * stop is requested or the device fails or stalls. The buffer and period figures let a caller work
 * out timing.
 */
#include "media/AudioOutput.h"

#include "config/DebugLog.h"
#include "media/SampleGain.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QElapsedTimer>
#include <QIODevice>
#include <QThread>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Planar formats map to the same size and type as their packed forms, because QAudioFormat
// describes interleaved samples; the caller must interleave before writing.
QAudioFormat formatFor(int sampleRate, int sampleFormat, int channels)
{
    QAudioFormat format;
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        format.setSampleSize(8);
        format.setSampleType(QAudioFormat::UnSignedInt);
        break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        format.setSampleSize(32);
        format.setSampleType(QAudioFormat::SignedInt);
        break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
        format.setSampleSize(32);
        format.setSampleType(QAudioFormat::Float);
        break;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        format.setSampleSize(64);
        format.setSampleType(QAudioFormat::Float);
        break;
    case AV_SAMPLE_FMT_S64:
        format.setSampleSize(64);
        format.setSampleType(QAudioFormat::SignedInt);
        break;
    // The sample size and type stay unset here, which leaves the format invalid.
    default:
        break;
    }
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setCodec("audio/pcm");
    format.setByteOrder(QAudioFormat::LittleEndian);
    return format;
}

} // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput()
{
    stop();
}

int AudioOutput::open(int sampleRate, int sampleFormat, int channels)
{
    // Closing first lets open() be called again for another format. The failure paths leave the
    // object closed as well.
    stop();
    QAudioFormat format = formatFor(sampleRate, sampleFormat, channels);
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    if (info.isNull())
        return -1;
    if (!info.isFormatSupported(format)) {
        qCDebug(lcDashcam, "format not support, reformat");
        const QAudioFormat nearest = info.nearestFormat(format);
        // The converter keeps producing the format asked for: any other format would play its
        // bytes as noise, so no sound is better.
        if (nearest != format)
            return -1;
        format = nearest;
    }
    output = new QAudioOutput(info, format);
    device = output->start();
    if (!device || output->error() != QAudio::NoError) {
        stop();
        return -1;
    }
    return 0;
}

void AudioOutput::setVolume(float value)
{
    volume = qBound(0.0f, value, 1.0f);
}

// Scales into a separate buffer and leaves the caller's bytes alone. Bytes the device does not
// take are scaled afresh from the originals on the next attempt, so the gain is not applied twice.
bool AudioOutput::scale(const char *data, int length, float gain)
{
    scaled.resize(size_t(length));
    return scaleSamples(data, scaled.data(), length, output->format(), gain);
}

int AudioOutput::writeAvailable(const char *data, int length)
{
    if (!output || !device || !data || length < 0)
        return -1;
    // An underrun is not among these errors: the device has merely run dry, and new bytes let it
    // play on.
    const QAudio::Error error = output->error();
    if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError ||
        output->state() == QAudio::StoppedState)
        return -1;
    // Read once, so a volume change from another thread takes effect with the next call and not
    // halfway through this one.
    const float gain = volume;
    if (gain < 1.0f && length > 0 && scale(data, length, gain))
        data = scaled.data();
    const int period = output->periodSize();
    // With 10000 bytes and a period of 4096, the pieces are 4096, 4096 and 1808. If the device
    // takes the first and then nothing, the result is 4096 and the caller offers the rest later.
    int offset = 0;
    while (offset < length) {
        // A period of 0 would offer nothing for ever.
        const int piece = period > 0 ? qMin(period, length - offset) : length - offset;
        const qint64 taken = device->write(data + offset, piece);
        if (taken < 0)
            return -1;
        if (taken == 0)
            break;
        offset += int(qMin<qint64>(taken, piece));
    }
    return offset;
}

int AudioOutput::write(const char *data, int length, const StopCheck &stopRequested,
                       const Wait &wait)
{
    if (!output || !device || !data || length < 0)
        return -1;
    int offset = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    while (offset < length) {
        if (stopRequested && stopRequested())
            return -1;
        const int taken = writeAvailable(data + offset, length - offset);
        if (taken < 0)
            return -1;
        if (taken > 0) {
            offset += taken;
            sinceProgress.restart();
            continue;
        }
        // The clock restarts whenever bytes are taken, so the limit applies to a standstill and
        // not to the whole write, which may last longer.
        if (sinceProgress.elapsed() >= stallTimeout) {
            qCDebug(lcDashcam, "audio device took nothing for %d ms", stallTimeout);
            return -1;
        }
        // The device frees a period at a time: nothing fits before one has played.
        const qint64 us = qMax<qint64>(1000, periodUSecs());
        // The wait is at least 1000 microseconds, so a tiny period does not make the loop spin.
        // Waking early just leads to another attempt.
        if (wait)
            wait(us);
        else
            QThread::usleep(static_cast<unsigned long>(us));
    }
    return 0;
}

// Uses the same conditions as writeAvailable(); the two must change together. Idle and suspended
// outputs still count as playable.
bool AudioOutput::canPlay() const
{
    if (!output || !device)
        return false;
    const QAudio::Error error = output->error();
    return error != QAudio::OpenError && error != QAudio::IOError && error != QAudio::FatalError &&
           output->state() != QAudio::StoppedState;
}

qint64 AudioOutput::periodUSecs() const
{
    if (!output || output->periodSize() <= 0)
        return 10000;
    // At 48000 Hz, 16-bit stereo, a frame is 4 bytes, so a period of 3840 bytes is 960 frames or
    // 20000 microseconds.
    return output->format().durationForBytes(output->periodSize());
}

void AudioOutput::stop()
{
    if (output) {
        output->stop();
        delete output;
        output = nullptr;
    }
    // The device belongs to the output and went with it, so the pointer must not outlive this
    // call.
    device = nullptr;
}

void AudioOutput::suspend()
{
    if (output)
        output->suspend();
}

void AudioOutput::resume()
{
    if (output)
        output->resume();
}

qint64 AudioOutput::bufferedBytes() const
{
    if (!output || !device)
        return 0;
    // A buffer of 16384 bytes with 12288 free holds 4096 unplayed bytes. The lower bound keeps the
    // result from going negative.
    return qMax(0, output->bufferSize() - output->bytesFree());
}

qint64 AudioOutput::bufferedUSecs() const
{
    if (!output || !device)
        return 0;
    return output->format().durationForBytes(int(bufferedBytes()));
}

qint64 AudioOutput::processedUSecs() const
{
    return output ? output->processedUSecs() : 0;
}

int AudioOutput::bytesPerSecond() const
{
    return output ? output->format().bytesForDuration(1000000) : 0;
}

int AudioOutput::bufferCapacity() const
{
    return output ? output->bufferSize() : 0;
}

int AudioOutput::periodBytes() const
{
    return output ? output->periodSize() : 0;
}
