#include "blur/RegionFollower.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A search match below this is something else where the region was.
constexpr double kFoundAgain = 0.6;

cv::Rect inside(const cv::Rect2d &box, const cv::Size &size)
{
    const cv::Rect rounded(int(std::lround(box.x)), int(std::lround(box.y)),
                           int(std::lround(box.width)), int(std::lround(box.height)));
    return rounded & cv::Rect(0, 0, size.width, size.height);
}

} // namespace

cv::Mat RegionFollower::scaled(const cv::Mat &luma) const
{
    cv::Mat small = luma;
    if (m_scale < 1)
        cv::resize(luma, small, cv::Size(), m_scale, m_scale, cv::INTER_AREA);
    // The tracker's colour-names feature wants three channels; grey in each costs little at
    // the working scale and keeps its brightness feature as it is.
    cv::Mat three;
    cv::cvtColor(small, three, cv::COLOR_GRAY2BGR);
    return three;
}

bool RegionFollower::restart(const cv::Mat &small, const cv::Rect &box)
{
    if (box.width < 4 || box.height < 4)
        return false;
    m_tracker = cv::TrackerKCF::create();
    m_tracker->init(small, box);
    m_box = box;
    m_lostFor = 0;
    return true;
}

bool RegionFollower::start(const cv::Mat &luma, const QRectF &box)
{
    if (luma.empty() || !(box.width() > 0) || !(box.height() > 0))
        return false;
    const double across = std::max(box.width(), box.height());
    m_scale = std::min(1.0, kWorkingSize / across);
    const cv::Mat small = scaled(luma);
    const cv::Rect first = inside(cv::Rect2d(box.x() * m_scale, box.y() * m_scale,
                                             box.width() * m_scale, box.height() * m_scale),
                                  small.size());
    if (!restart(small, first))
        return false;
    m_look = small(first).clone();
    m_velocity = {};
    return true;
}

std::optional<cv::Rect> RegionFollower::search(const cv::Mat &small, const cv::Rect2d &around) const
{
    if (m_look.empty())
        return std::nullopt;
    const cv::Rect2d wide(around.x - around.width, around.y - around.height, around.width * 3,
                          around.height * 3);
    const cv::Rect area = inside(wide, small.size());
    if (area.width < m_look.cols || area.height < m_look.rows)
        return std::nullopt;
    cv::Mat score;
    cv::matchTemplate(small(area), m_look, score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    if (!(best >= kFoundAgain))
        return std::nullopt;
    return cv::Rect(area.x + at.x, area.y + at.y, m_look.cols, m_look.rows);
}

std::optional<QRectF> RegionFollower::follow(const cv::Mat &luma)
{
    if (!m_tracker || luma.empty() || m_lostFor > kMaxLost)
        return std::nullopt;
    const cv::Mat small = scaled(luma);
    const cv::Point2d before(m_box.x + m_box.width / 2, m_box.y + m_box.height / 2);
    bool found = false;
    if (m_lostFor == 0) {
        cv::Rect box;
        found = m_tracker->update(small, box);
        if (found)
            m_box = box;
    } else {
        m_box.x += m_velocity.x;
        m_box.y += m_velocity.y;
        if (const std::optional<cv::Rect> again = search(small, m_box)) {
            found = restart(small, *again);
        }
    }
    if (found) {
        const cv::Point2d now(m_box.x + m_box.width / 2, m_box.y + m_box.height / 2);
        if (m_lostFor == 0)
            m_velocity = m_velocity * 0.5 + (now - before) * 0.5;
        m_lostFor = 0;
    } else {
        if (m_lostFor == 0) {
            m_box.x += m_velocity.x;
            m_box.y += m_velocity.y;
        }
        if (++m_lostFor > kMaxLost)
            return std::nullopt;
    }
    const double back = 1 / m_scale;
    return QRectF(m_box.x * back, m_box.y * back, m_box.width * back, m_box.height * back);
}
