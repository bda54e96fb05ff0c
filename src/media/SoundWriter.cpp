#include "media/SoundWriter.h"

#include "media/AudioOutput.h"
#include "media/AudioResampler.h"
#include "media/SoundChunk.h"
#include "media/TempoFilter.h"
#include "media/Worker.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// How late a chunk may be heard behind its picture before it is dropped.
constexpr double lateAudioSeconds = 0.04;
// Sound may be written this far ahead of the pictures' clock: a gate shut at the slightest lead
// would leave the device to run dry.
constexpr double aheadToleranceSeconds = 0.015;

} // namespace

SoundWriter::SoundWriter(PlaybackState &state) : _s(state) {}

double SoundWriter::bufferedAudioSeconds() const
{
    if (!_s.output || _s.bytesPerSecond <= 0)
        return 0;
    return double(_s.output->bufferedBytes()) / _s.bytesPerSecond;
}

bool SoundWriter::noticeAudioStart(int64_t heldAtStart, int64_t written)
{
    if (_s.audioStarted)
        return true;
    // The device has started once it holds less than was put in since this thread began.
    if (heldAtStart + written - _s.output->bufferedBytes() <= 0)
        return false;
    _s.audioStarted = true;
    _s.presentWake.notify();
    return true;
}

void SoundWriter::run(const Worker &self)
{
    if (!_s.converter || self.stopRequested())
        return;
    const int64_t heldAtStart = _s.output->bufferedBytes();
    int64_t written = 0;
    // The chunk being written and how much of it the device has taken.
    std::optional<SoundChunk> chunk;
    int offset = 0;
    int chunkSeek = 0;
    const int64_t periodUs = std::max<int64_t>(2000, _s.output->periodUSecs());
    const double sinkLatency = _s.sinkLatencyUs / 1e6;
    bool dry = false;
    // At a speed other than 1 the sound goes through a tempo filter, made again for another
    // speed and after a seek. Its output is timed by the samples it has handed out.
    std::unique_ptr<TempoFilter> tempo;
    int tempoSeek = -1;
    double tempoStart = 0;
    std::vector<uint8_t> tempoOut;
    const int rate = _s.converter->outSampleRate();
    for (;;) {
        const uint64_t seen = _s.audioWake.generation();
        if (self.stopRequested())
            return;
        // Looked at on every pass, whatever else waits: the pictures hold for it.
        const bool started = noticeAudioStart(heldAtStart, written);
        // Until it starts, the device is looked at often enough to end the pictures' hold
        // soon after; then a wait lasts until something changes or the device takes more.
        const int64_t longestWaitUs = started ? 200000 : 5000;
        if (chunk && chunkSeek != _s.seekCount)
            chunk.reset();
        if (chunk) {
            const int taken = _s.output->writeAvailable(
                reinterpret_cast<const char *>(chunk->bytes.data()) + offset,
                int(chunk->bytes.size()) - offset);
            if (taken < 0) {
                // The device failed: this chunk is lost, the next one may fare better.
                chunk.reset();
                _s.audioWake.waitAfter(seen, std::min(periodUs, longestWaitUs));
                continue;
            }
            offset += taken;
            written += taken;
            if (offset >= int(chunk->bytes.size())) {
                chunk.reset();
                continue;
            }
            // Full: a period frees once it has played.
            _s.audioWake.waitAfter(seen, std::min(periodUs, longestWaitUs));
            continue;
        }
        // The device plays media time at the speed: what it holds, and the sink latency, are
        // that much more of the media.
        const double speed = _s.speed;
        const double buffered = bufferedAudioSeconds() * speed;
        if (started && written > 0 && buffered <= 0) {
            if (!dry)
                ++_s.audioUnderruns;
            dry = true;
        } else if (buffered > 0) {
            dry = false;
        }
        // The sound being heard is what was written less what the device still holds, sink
        // latency included; it is held to the pictures' clock, which runs on between two
        // pictures (up to one interval) rather than in steps.
        const int64_t sinceShown = _s.clock->nowUs() - _s.shownAtUs;
        const double clockNow =
            _s.videoTime + std::clamp<int64_t>(sinceShown, 0, _s.intervalUs) / 1e6 * speed;
        const double ahead = _s.audioTime - buffered - sinkLatency * speed - clockNow -
                             aheadToleranceSeconds * speed;
        if (ahead > 0) {
            // The pictures' clock sets this wait; the device's own ones are in its real time.
            _s.clock->waitAfter(
                _s.audioWake, seen,
                std::clamp<int64_t>(int64_t(ahead / speed * 1e6), 1000, longestWaitUs));
            continue;
        }
        if (std::optional<SoundChunk> next = _s.converter->pop()) {
            _s.audioTime = next->pts;
            // Sound that would be heard well after its picture (after a seek, which restarts
            // at the key picture before the target, or after the device ran dry) is dropped:
            // written late it would stay late, as the device plays at one speed.
            if (_s.videoTime + buffered - next->pts > lateAudioSeconds * speed)
                continue;
            if (next->bytes.empty())
                continue;
            if (speed != 1) {
                if (!tempo || tempo->tempo() != speed || tempoSeek != _s.seekCount) {
                    tempo = std::make_unique<TempoFilter>(rate, _s.converter->outSampleFormat(),
                                                          _s.converter->outChannelCount(), speed);
                    tempoSeek = _s.seekCount;
                    tempoStart = next->pts;
                }
                tempoOut.clear();
                const int64_t before = tempo->samplesOut();
                if (!tempo->process(next->bytes.data(), int(next->bytes.size()), tempoOut) ||
                    tempoOut.empty())
                    continue;
                // What is written now starts this far into the media: the filter's own delay
                // does not move the sound against the pictures.
                _s.audioTime = tempoStart + double(before) * speed / rate;
                next->bytes.swap(tempoOut);
            } else {
                tempo.reset();
            }
            chunk = std::move(next);
            offset = 0;
            chunkSeek = _s.seekCount;
            continue;
        }
        // No sound here to wait for (its track ended, or is silent while pictures are
        // decoded): the pictures need not hold for the device.
        // A queue full by its bytes (4K) counts as full as one full by its count.
        if (!started && _s.output->bufferedBytes() == 0 &&
            (_s.decodeFinished || _s.picturesFull())) {
            _s.audioStarted = true;
            _s.presentWake.notify();
        }
        // Kept alive at the end too: a seek back from the end refills the queue.
        _s.audioWake.waitAfter(seen, started ? -1 : longestWaitUs);
    }
}
