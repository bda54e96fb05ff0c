/*
 * Makes one forward pass over a recording: the follower starts on the picture at `from`, and each
 * later picture's box goes to `emit` until the time limit, a lost box, a refusal by `emit` or the
 * end of the pictures.
 */
#include "blur/FollowRegion.h"

#include "blur/LumaReader.h"
#include "blur/RegionFollower.h"

bool followRegion(const QString &path, double from, const QRectF &box, double to,
                  const std::function<bool(double, const QRectF &)> &emit, QString *error,
                  bool *atEnd)
{
    if (atEnd)
        *atEnd = false;
    LumaReader reader;
    if (!reader.open(path, error))
        return false;
    if (!reader.seek(from)) {
        *error = QStringLiteral("cannot seek to %1 s").arg(from);
        return false;
    }
    double t = 0;
    cv::Mat luma;
    // A first picture more than one interval late is refused, as the box was not drawn on it.
    if (!reader.next(&t, &luma) || t > from + reader.interval()) {
        *error = QStringLiteral("no picture at %1 s").arg(from);
        return false;
    }
    RegionFollower follower;
    if (!follower.start(luma, box)) {
        *error = QStringLiteral("the box is not inside the picture");
        return false;
    }
    if (!emit(t, box))
        return true;
    // Half an interval of slack keeps a last picture stamped slightly late: at 25 pictures a
    // second, a `to` of 2 allows 2.02.
    const double last = to < 0 ? -1 : to + reader.interval() / 2;
    for (;;) {
        if (!reader.next(&t, &luma)) {
            // Still on the box when the pictures ran out.
            if (atEnd)
                *atEnd = !follower.lost();
            break;
        }
        if (last >= 0 && t > last)
            break;
        const std::optional<QRectF> followed = follower.follow(luma);
        if (!followed || !emit(t, *followed))
            break;
    }
    return true;
}
