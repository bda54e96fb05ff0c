#include "gps/TrackDateTime.h"

#include "media/ClipName.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// A sample's time is extrapolated over at most this many seconds; beyond it the sample is
// stale and its own time is shown.
const double kLongestAdvance = 5;

QDateTime wallClock(qint64 ms)
{
    // The digits were stored as if UTC; shown as they are.
    QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QDateTime(t.date(), t.time(), Qt::LocalTime);
}

} // namespace

QDateTime clipNameTime(const QString &fileName)
{
    const WallMs start = parseClipName(fileName).start;
    return start == kNoStart ? QDateTime() : wallClock(start);
}

MomentTime momentTime(const Track &track, int index, double current, const QString &path,
                      TimeDisplay display)
{
    MomentTime m;
    const double offset = std::isfinite(current) && current > 0 ? std::min(current, 1e7) : 0;
    if (index >= 0 && index < track.samples.size()) {
        const TrackSample &s = track.samples[index];
        // Years 1 to 9999 only: a wild clock from a broken file is no date (and no overflow).
        const bool plausible = s.clockMs > -62135596800000LL && s.clockMs < 253402300799999LL;
        if (s.hasClock() && plausible && s.clock != TrackClock::None) {
            double ahead = 0;
            if (s.hasTime() && std::isfinite(current))
                ahead = std::clamp(current - s.time, 0.0, kLongestAdvance);
            const qint64 ms = s.clockMs + qint64(std::llround(ahead * 1000));
            m.source = MomentTime::Fix;
            if (s.clock == TrackClock::Utc && display != TimeDisplay::CameraLocal) {
                const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
                m.when = display == TimeDisplay::Utc ? utc : utc.toLocalTime();
            } else {
                // A wall clock of the camera (or satellite time the user says is local).
                m.when = wallClock(ms);
                m.cameraClock = true;
            }
            if (m.when.isValid())
                return m;
            m = MomentTime();
        }
    }
    if (path.isEmpty())
        return m;
    const QDateTime named = clipNameTime(path);
    if (named.isValid()) {
        m.source = MomentTime::FileName;
        m.when = named.addMSecs(qint64(offset * 1000));
        return m;
    }
    const QFileInfo info(path);
    QDateTime file = info.birthTime();
    if (!file.isValid())
        file = info.lastModified();
    if (file.isValid()) {
        m.source = MomentTime::FileTime;
        file = display == TimeDisplay::Utc ? file.toUTC() : file.toLocalTime();
        m.when = file.addMSecs(qint64(offset * 1000));
    }
    return m;
}
