#include "blur/RegionFollower.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A search match below this is something else where the region was.
constexpr double kFoundAgain = 0.6;
// The window is this many boxes across: the tracker looks two and a half boxes wide.
constexpr double kWindowBoxes = 4;

cv::Rect inside(const cv::Rect2d &box, const cv::Size &size)
{
    const cv::Rect rounded(int(std::lround(box.x)), int(std::lround(box.y)),
                           int(std::lround(box.width)), int(std::lround(box.height)));
    return rounded & cv::Rect(0, 0, size.width, size.height);
}

cv::Point2d centre(const cv::Rect2d &box)
{
    return {box.x + box.width / 2, box.y + box.height / 2};
}

} // namespace

void RegionFollower::placeWindow(const cv::Size &picture)
{
    const cv::Point2d c = centre(m_box);
    const double w = m_box.width * kWindowBoxes, h = m_box.height * kWindowBoxes;
    m_window = inside(cv::Rect2d(c.x - w / 2, c.y - h / 2, w, h), picture);
}

bool RegionFollower::nearWindowEdge(const cv::Size &picture) const
{
    // Half a box from an edge of the window that is not the picture's own edge.
    const double mx = m_box.width / 2, my = m_box.height / 2;
    return (m_window.x > 0 && m_box.x < m_window.x + mx) ||
           (m_window.y > 0 && m_box.y < m_window.y + my) ||
           (m_window.br().x < picture.width && m_box.br().x > m_window.br().x - mx) ||
           (m_window.br().y < picture.height && m_box.br().y > m_window.br().y - my);
}

cv::Mat RegionFollower::working(const cv::Mat &luma) const
{
    cv::Mat cut = luma(m_window);
    cv::Mat small;
    if (m_scale < 1)
        cv::resize(cut, small, cv::Size(), m_scale, m_scale, cv::INTER_AREA);
    else
        small = cut;
    // The tracker's colour-names feature wants three channels; grey in each keeps its
    // brightness feature as it is.
    cv::Mat three;
    cv::cvtColor(small, three, cv::COLOR_GRAY2BGR);
    return three;
}

cv::Rect RegionFollower::toWorking(const cv::Rect2d &box) const
{
    return cv::Rect(int(std::lround((box.x - m_window.x) * m_scale)),
                    int(std::lround((box.y - m_window.y) * m_scale)),
                    std::max(1, int(std::lround(box.width * m_scale))),
                    std::max(1, int(std::lround(box.height * m_scale))));
}

cv::Rect2d RegionFollower::fromWorking(const cv::Rect &box) const
{
    return cv::Rect2d(box.x / m_scale + m_window.x, box.y / m_scale + m_window.y,
                      box.width / m_scale, box.height / m_scale);
}

bool RegionFollower::restart(const cv::Mat &image)
{
    const cv::Rect box = toWorking(m_box) & cv::Rect(0, 0, image.cols, image.rows);
    if (box.width < 4 || box.height < 4)
        return false;
    m_tracker = cv::TrackerKCF::create();
    m_tracker->init(image, box);
    m_lostFor = 0;
    return true;
}

bool RegionFollower::start(const cv::Mat &luma, const QRectF &box)
{
    m_tracker.release();
    if (luma.empty() || !(box.width() > 0) || !(box.height() > 0))
        return false;
    const cv::Rect first =
        inside(cv::Rect2d(box.x(), box.y(), box.width(), box.height()), luma.size());
    if (first.width < 1 || first.height < 1)
        return false;
    m_box = cv::Rect2d(box.x(), box.y(), box.width(), box.height());
    m_scale = std::min(1.0, kWorkingSize / std::max(box.width(), box.height()));
    placeWindow(luma.size());
    const cv::Mat image = working(luma);
    if (!restart(image))
        return false;
    m_look = image(toWorking(m_box) & cv::Rect(0, 0, image.cols, image.rows)).clone();
    m_velocity = {};
    return true;
}

std::optional<cv::Rect2d> RegionFollower::search(const cv::Mat &image) const
{
    if (m_look.empty() || image.cols < m_look.cols || image.rows < m_look.rows)
        return std::nullopt;
    cv::Mat score;
    cv::matchTemplate(image, m_look, score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    if (!(best >= kFoundAgain))
        return std::nullopt;
    return fromWorking(cv::Rect(at.x, at.y, m_look.cols, m_look.rows));
}

std::optional<QRectF> RegionFollower::follow(const cv::Mat &luma)
{
    if (!m_tracker || luma.empty() || m_lostFor > kMaxLost)
        return std::nullopt;
    const cv::Point2d before = centre(m_box);
    bool found = false;
    if (m_lostFor == 0) {
        cv::Rect box;
        const cv::Mat image = working(luma);
        found = m_tracker->update(image, box);
        if (found)
            m_box = fromWorking(box);
    } else {
        // Carried on at its speed; the window goes with it, where the region is looked for.
        m_box.x += m_velocity.x;
        m_box.y += m_velocity.y;
        placeWindow(luma.size());
        if (m_window.width > 0 && m_window.height > 0) {
            const cv::Mat image = working(luma);
            if (const std::optional<cv::Rect2d> again = search(image)) {
                m_box = *again;
                found = true;
            }
        }
    }
    if (found) {
        if (m_lostFor == 0)
            m_velocity = m_velocity * 0.5 + (centre(m_box) - before) * 0.5;
        if (m_lostFor > 0 || nearWindowEdge(luma.size())) {
            placeWindow(luma.size());
            found = m_window.width > 0 && m_window.height > 0;
            if (found) {
                const cv::Mat image = working(luma);
                // A tracker that starts over learns the box where it is, offset and all; the
                // region's first look nearby puts it back on the region, so the offsets of
                // successive windows do not add up.
                if (const std::optional<cv::Rect2d> look = search(image)) {
                    const cv::Point2d off = centre(*look) - centre(m_box);
                    if (std::abs(off.x) < m_box.width / 2 && std::abs(off.y) < m_box.height / 2)
                        m_box = *look;
                }
                found = restart(image);
            }
        }
    } else if (m_lostFor == 0) {
        m_box.x += m_velocity.x;
        m_box.y += m_velocity.y;
    }
    if (found) {
        m_lostFor = 0;
    } else if (++m_lostFor > kMaxLost) {
        return std::nullopt;
    }
    return QRectF(m_box.x, m_box.y, m_box.width, m_box.height);
}
