#include "media/Presenter.h"

#include "config/DebugLog.h"
#include "media/AudioResampler.h"
#include "media/PictureSink.h"
#include "media/PresentationClock.h"
#include "media/VcFFPlayer.h"
#include "media/Worker.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>

namespace {

// A picture this late is shown at once and the clock set by it, instead of hurrying through
// the pictures behind it.
constexpr double lateResetSeconds = 0.5;
// A gap this long between two pictures' times is not waited for: broken or restarted
// timestamps.
constexpr double longestGapSeconds = 2.0;
// Pictures queued behind the first before a run starts showing them (see run()).
constexpr int preRollPictures = 2;

} // namespace

Presenter::Presenter(PlaybackState &state) : _s(state) {}

void Presenter::reset()
{
    _held = QueuedPicture();
    _anyPictureShown = false;
}

int Presenter::endNotice(bool picturesShown) const
{
    if (_s.readResult != AVERROR_EOF || !picturesShown)
        return VcFFPlayer::NotifyReadError;
    const double interval = double(_s.intervalUs) / 1e6;
    // The last picture lasts one interval; more than one more missing is a cut file.
    if (_s.expectedEnd > 0 && interval > 0 &&
        _s.expectedEnd - (_s.videoTime + interval) > interval) {
        qCDebug(lcDashcam, "ended at %lf of %lf: the recording is cut short", double(_s.videoTime),
                _s.expectedEnd);
        return VcFFPlayer::NotifyReadError;
    }
    return VcFFPlayer::NotifyFinished;
}

void Presenter::run(const Worker &self)
{
    if (!_s.pictures) {
        pictureLessClock(self);
        return;
    }
    const int64_t interval = _s.intervalUs;
    qCDebug(lcDashcam, "interval %lld", static_cast<long long>(interval));
    PresentationClock clock;
    // The clock starts at the first picture shown, and again after a seek.
    bool clockRunning = false;
    int clockSeek = 0;
    double lastPts = 0;
    int64_t lastDue = 0;
    // The first picture of a run waits (boundedly) for the sound device to start playing and
    // for the decoder to have the pictures after it ready: shown at once, it would stand while
    // a device that starts late (the first after launch) or a decoder whose frame threads are
    // not yet full (2160p) catches up, a visible stall after the first picture. Started
    // without the sound, the sound would stay behind for good.
    bool holding = true;
    int64_t holdUntil = -1;
    for (;;) {
        const uint64_t seen = _s.presentWake.generation();
        if (self.stopRequested())
            return;
        if (!takeCurrentPicture()) {
            if (!_s.decodeFinished.load(std::memory_order_acquire)) {
                _s.presentWake.waitAfter(seen, -1);
                continue;
            }
            // The last picture may have been queued between the pop above and the flag.
            if (_s.pictures->size() > 0)
                continue;
            // The last picture lasts its interval like any other: ending at once would
            // replace it before the view has drawn it.
            if (clockRunning && interval > 0) {
                const int64_t lastEnd = lastDue + int64_t(double(interval) / clock.rate());
                const int64_t wait = std::min<int64_t>(lastEnd - _s.clock->nowUs(), 1000000);
                if (wait > 0) {
                    _s.clock->waitAfter(_s.presentWake, seen, wait);
                    clockRunning = clockSeek == _s.seekCount; // a seek meanwhile starts anew
                    if (!clockRunning || _s.clock->nowUs() < lastEnd)
                        continue;
                }
            }
            _s.notify(endNotice(_anyPictureShown), _s.videoTime);
            return;
        }
        int64_t now = _s.clock->nowUs();
        const double speed = _s.speed;
        if (clock.rate() != speed)
            clock.setSpeed(speed, now);
        const double pts = _held.picture->pts;
        if (!clockRunning || clockSeek != _held.serial) {
            int64_t startAt = now;
            if (holding) {
                if (holdUntil < 0)
                    holdUntil = now + VcFFPlayer::audioStartBoundUs;
                const bool soundReady = !_s.output || _s.audioStarted;
                const bool picturesReady =
                    _s.pictures->size() >= preRollPictures || _s.decodeFinished;
                if ((!soundReady || !picturesReady) && now < holdUntil) {
                    _s.clock->waitAfter(_s.presentWake, seen, holdUntil - now);
                    continue;
                }
                holding = false;
                // The clock runs from here; the sound is heard a sink latency after the device
                // takes it (never past the hold's bound, so the wait stays within it).
                if (_s.output && _s.audioStarted)
                    startAt = std::min(now + _s.sinkLatencyUs, std::max(now, holdUntil));
            }
            clockRunning = true;
            clockSeek = _held.serial;
            clock.set(pts, startAt);
            lastPts = pts;
            lastDue = startAt;
            present(takeHeldPicture());
            continue;
        }
        // Times that go back or leap are not waited for: the picture comes one interval on.
        if (pts < lastPts || pts - lastPts > longestGapSeconds) {
            clock.set(pts, lastDue + int64_t(double(interval) / clock.rate()));
        }
        const int64_t due = clock.wallTimeFor(pts);
        if (now < due) {
            _s.clock->waitAfter(_s.presentWake, seen, due - now);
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
void Presenter::runSteps(const Worker &self)
{
    if (!_s.pictures)
        return;
    for (;;) {
        const uint64_t seen = _s.presentWake.generation();
        if (self.stopRequested())
            return;
        const bool settling = _s.landingBusy.load() || _s.seekRequested.load() ||
                              _s.seeksServed.load() != _s.seeksIssued.load();
        if (settling || _s.stepsToShow.load() <= 0) {
            _s.presentWake.waitAfter(seen, -1);
            continue;
        }
        if (!takeCurrentPicture()) {
            if (_s.decodeFinished.load(std::memory_order_acquire) && _s.pictures->size() == 0) {
                // At the end a step forward has nothing to show; a back step may begin.
                _s.stepsToShow = 0;
                _s.decodeWake.notify();
                continue;
            }
            _s.presentWake.waitAfter(seen, -1);
            continue;
        }
        present(takeHeldPicture());
        --_s.stepsToShow;
        // A back step waits for the picture it starts from to be shown.
        _s.decodeWake.notify();
    }
}

bool Presenter::takeCurrentPicture()
{
    for (;;) {
        // Decoded before the last seek: not to be shown. The stamp is the decoder's, so a
        // seek between taking the picture and looking at it cannot drop a good one.
        if (_held.picture && _held.serial != _s.seekCount)
            _held = QueuedPicture();
        if (_held.picture)
            return true;
        std::optional<QueuedPicture> next = _s.pictures->pop();
        if (!next)
            return false;
        _held = std::move(*next);
    }
}

PicturePtr Presenter::takeHeldPicture()
{
    PicturePtr picture = std::move(_held.picture);
    _held = QueuedPicture();
    return picture;
}

// A recording without pictures: the clock runs on the wall clock from where playback started
// (or the last seek), the sound follows it, and the window gets the time as for pictures.
void Presenter::pictureLessClock(const Worker &self)
{
    const int64_t interval = _s.intervalUs;
    qCDebug(lcDashcam, "interval %lld", static_cast<long long>(interval));
    // As for pictures, the clock starts once the sound device plays (or the wait is over).
    const int64_t holdUntil = _s.clock->nowUs() + VcFFPlayer::audioStartBoundUs;
    for (;;) {
        const uint64_t seen = _s.presentWake.generation();
        const int64_t now = _s.clock->nowUs();
        if (self.stopRequested() || !_s.output || _s.audioStarted || now >= holdUntil)
            break;
        _s.clock->waitAfter(_s.presentWake, seen, holdUntil - now);
    }
    int seeks = _s.seekCount;
    PresentationClock clock;
    clock.set(_s.videoTime, _s.clock->nowUs());
    int64_t next = _s.clock->nowUs();
    for (;;) {
        const uint64_t seen = _s.presentWake.generation();
        if (self.stopRequested())
            return;
        int64_t now = _s.clock->nowUs();
        if (seeks != _s.seekCount) {
            seeks = _s.seekCount;
            clock.set(_s.videoTime, now);
            next = now;
        }
        if (clock.rate() != _s.speed)
            clock.setSpeed(_s.speed, now);
        if (now < next) {
            _s.clock->waitAfter(_s.presentWake, seen, next - now);
            continue;
        }
        next += interval;
        const bool soundLeft = _s.converter && _s.converter->queuedChunks() > 0;
        double time = clock.mediaAt(now);
        // Finished once the last chunk written has been reached by the clock.
        if (_s.decodeFinished.load(std::memory_order_acquire) && !soundLeft &&
            time >= _s.audioTime) {
            if (_s.duration > 0 && time > _s.duration)
                time = _s.duration;
            _s.videoTime = time;
            _s.notify(_s.readResult == AVERROR_EOF ? VcFFPlayer::NotifyFinished
                                                   : VcFFPlayer::NotifyReadError,
                      time);
            return;
        }
        _s.videoTime = time;
        _s.shownAtUs = now;
        _s.audioWake.notify();
        _s.notify(VcFFPlayer::NotifyPicture, time);
    }
}

void Presenter::present(PicturePtr picture)
{
    if (!picture)
        return;
    _anyPictureShown = true;
    _s.videoTime = picture->pts;
    _s.shownAtUs = _s.clock->nowUs();
    // The sound written is measured against the picture shown.
    _s.audioWake.notify();
    if (_s.sink)
        _s.sink->showPicture(std::move(picture));
    _s.notify(VcFFPlayer::NotifyPicture, _s.videoTime);
}

// --- audio thread ---------------------------------------------------------------------------
