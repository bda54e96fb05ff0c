#pragma once

#include <QRectF>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include <optional>

// Follows one box from picture to picture over brightness planes (LumaReader's). A correlation
// tracker does the following in a window around the box, cut from the picture and scaled so
// that the box is at most kWorkingSize pixels across: the cost per picture is then bounded
// whatever the recording's size. The window moves on (and the tracker starts over in it) when
// the box comes near its edge. When the tracker loses the box (something passes in front), the
// box goes on at its last speed while the region's first look is searched for around it; found
// again, the tracker starts over there.
class RegionFollower
{
public:
    static constexpr int kWorkingSize = 96;
    // Pictures a lost box is carried on for before the follower gives up.
    static constexpr int kMaxLost = 45;

    // Starts on `luma` with `box` in its pixels; false when the box has no area inside it.
    bool start(const cv::Mat &luma, const QRectF &box);
    // The box on the next picture; none once it has been lost for longer than kMaxLost.
    std::optional<QRectF> follow(const cv::Mat &luma);
    bool lost() const { return m_lostFor > 0; }

private:
    void placeWindow(const cv::Size &picture);
    bool nearWindowEdge(const cv::Size &picture) const;
    cv::Mat working(const cv::Mat &luma) const;
    cv::Rect toWorking(const cv::Rect2d &box) const;
    cv::Rect2d fromWorking(const cv::Rect &box) const;
    bool restart(const cv::Mat &image);
    std::optional<cv::Rect2d> search(const cv::Mat &image) const;

    cv::Ptr<cv::Tracker> m_tracker;
    cv::Mat m_look; // the region as first seen, at the working scale
    double m_scale = 1;
    cv::Rect m_window; // picture pixels
    cv::Rect2d m_box;  // picture pixels
    cv::Point2d m_velocity;
    int m_lostFor = 0;
};
