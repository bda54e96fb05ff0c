/*
 * Walks through the pictures of a range in order and builds up regions from two sources: a
 * follower per region, which adds a box at each picture, and a cascade detector run on every
 * kDetectEvery-th one, which starts new regions or corrects those being followed. Following comes
 * before detection at each picture, since a hit is matched against the regions' boxes at that same
 * time. Regions that are lost stop growing but stay in the result.
 */
#include "blur/RegionFinder.h"

#include "blur/LumaReader.h"
#include "blur/RegionFollower.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>

namespace {

// The detector sees pictures at most this wide: faces and plates worth hiding are still tens
// of pixels there, and it costs a quarter of a 1080p picture.
constexpr int kDetectWidth = 960;
// A detection overlapping a followed region this much is that region found again.
constexpr double kSameThing = 0.3;

// Once `active` is false it stays so, as only active regions are matched with new hits; a thing
// that reappears later becomes a new region.
struct Followed
{
    BlurRegion region;
    RegionFollower follower;
    bool active = true;
};

} // namespace

// The first root that has the file wins. The constructor takes an empty result to mean that the
// finder is not ready.
QString RegionFinder::cascadeFile(Kind kind)
{
    const char *name = kind == Kind::Faces
                           ? "haarcascades/haarcascade_frontalface_default.xml"
                           : "haarcascades/haarcascade_licence_plate_rus_16stages.xml";
    for (const char *root : {"/usr/share/opencv4/", "/usr/local/share/opencv4/"}) {
        const QString path = QString::fromLatin1(root) + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

RegionFinder::RegionFinder(Kind kind) : m_kind(kind), m_cascade(cascadeFile(kind))
{
    m_ready = !m_cascade.isEmpty();
    if (!m_ready)
        m_error = QStringLiteral("the detector's data (Debian's opencv-data) is not installed");
}

bool RegionFinder::find(const QString &path, double from, double to,
                        const std::function<bool(double)> &progress, std::vector<BlurRegion> *found,
                        QString *error)
{
    found->clear();
    if (!m_ready) {
        *error = m_error;
        return false;
    }
    cv::CascadeClassifier detector;
    if (!detector.load(m_cascade.toStdString())) {
        *error = QStringLiteral("%1: cannot be loaded").arg(m_cascade);
        return false;
    }
    LumaReader reader;
    if (!reader.open(path, error))
        return false;
    if (!reader.seek(std::max(0.0, from))) {
        *error = QStringLiteral("cannot seek to %1 s").arg(from);
        return false;
    }
    std::vector<std::unique_ptr<Followed>> all;
    double t = 0;
    cv::Mat luma;
    const QString word = m_kind == Kind::Faces ? QStringLiteral("face") : QStringLiteral("plate");
    double end = 0;
    int count = 0;
    while (reader.next(&t, &luma)) {
        // Half a picture of tolerance at the end: with an interval of 0.04 s and `to` at 10, a
        // picture at 10.01 is still taken and one at 10.03 ends the loop.
        if (to >= 0 && t > to + reader.interval() / 2)
            break;
        if (end == 0)
            end = to >= 0 ? to : std::max(t + reader.interval(), from + 1);
        for (auto &f : all) {
            if (!f->active)
                continue;
            // A follower that has lost its region goes on returning boxes moved at the last speed
            // for up to kMaxLost pictures, so such boxes become keys too.
            if (const std::optional<QRectF> box = f->follower.follow(luma))
                f->region.setKey(t, *box);
            else
                f->active = false;
        }
        // The first picture read is number 0 and so gets a detection, which lets regions begin at
        // the start of the range.
        if (count++ % kDetectEvery == 0) {
            // Only ever shrinks: a picture 1920 wide gets 0.5, one 640 wide stays at 1.
            const double scale = std::min(1.0, double(kDetectWidth) / luma.cols);
            cv::Mat small;
            cv::resize(luma, small, cv::Size(), scale, scale, cv::INTER_AREA);
            std::vector<cv::Rect> hits;
            // Measured in the reduced picture: at a scale of 0.5, the least face of 24 by 24 is 48
            // by 48 source pixels.
            const cv::Size least = m_kind == Kind::Faces ? cv::Size(24, 24) : cv::Size(40, 12);
            detector.detectMultiScale(small, hits, 1.05, m_kind == Kind::Faces ? 4 : 2, 0, least);
            for (const cv::Rect &hit : hits) {
                const QRectF box(hit.x / scale, hit.y / scale, hit.width / scale,
                                 hit.height / scale);
                Followed *same = nullptr;
                // Regions begun by earlier hits in this picture are in `all` too, so overlapping
                // hits on one thing can join. If several regions match, the last one is taken.
                for (auto &f : all) {
                    const std::optional<QRectF> at = f->region.boxAt(t);
                    if (f->active && at && boxOverlap(*at, box) >= kSameThing)
                        same = f.get();
                }
                if (!same) {
                    all.push_back(std::make_unique<Followed>());
                    same = all.back().get();
                    same->region.name = QStringLiteral("%1 %2").arg(word).arg(all.size());
                    same->region.shape = m_kind == Kind::Faces ? BlurRegion::Shape::Ellipse
                                                               : BlurRegion::Shape::Rectangle;
                }
                // Found again: the detector's box is the truer one, and following starts over.
                same->region.setKey(t, box);
                // When the follower cannot start, for instance on a box under 4 working pixels
                // across, the region keeps its keys but is followed no further.
                same->active = same->follower.start(luma, box);
            }
        }
        // Over 10 to 20 s, a picture at 15 s gives 0.5. A `progress` that returns false only ends
        // the loop; the regions so far are still handed over and the result is true.
        const double share = end > from ? std::clamp((t - from) / (end - from), 0.0, 1.0) : 1.0;
        if (progress && !progress(share))
            break;
    }
    for (auto &f : all) {
        if (!f->region.keys.empty())
            found->push_back(std::move(f->region));
    }
    return true;
}
