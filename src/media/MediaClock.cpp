/*
 * Supplies the default clock, which reads FFmpeg's relative time and leaves timed waits to the
 * signal itself.
 */
#include "media/MediaClock.h"

#include "media/WakeSignal.h"

extern "C" {
#include <libavutil/time.h>
}

namespace {

class SteadyClock : public MediaClock
{
public:
    int64_t nowUs() const override { return av_gettime_relative(); }
    bool waitAfter(WakeSignal &signal, uint64_t seen, int64_t timeoutUs) const override
    {
        return signal.waitAfter(seen, timeoutUs);
    }
};

} // namespace

std::shared_ptr<MediaClock> MediaClock::steady()
{
    // Built on the first call; C++ makes that initialisation thread-safe.
    static const std::shared_ptr<MediaClock> clock = std::make_shared<SteadyClock>();
    return clock;
}
