/*
 * Hides boxes in pictures by overwriting their pixels in place. boxesAt() picks the boxes for a
 * time, mapBoxes() moves them for a picture drawn cropped or scaled, and blurPlanes() and
 * blurImage() wrap the pixels in a cv::Mat without copying. Both pass each box through clipped()
 * to blurArea(), which builds the hidden version aside and copies it back.
 */
#include "blur/BlurPictures.h"

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

cv::Rect clipped(const QRectF &box, double scale, int width, int height)
{
    const int x0 = int(std::floor(box.left() * scale));
    const int y0 = int(std::floor(box.top() * scale));
    const int x1 = int(std::ceil(box.right() * scale));
    const int y1 = int(std::ceil(box.bottom() * scale));
    return cv::Rect(cv::Point(x0, y0), cv::Point(x1, y1)) & cv::Rect(0, 0, width, height);
}

void blurArea(cv::Mat &plane, const cv::Rect &area, BlurRegion::Shape shape, const BlurStyle &style)
{
    // Also ends the empty rectangles that clipped() returns.
    if (area.width < 2 || area.height < 2)
        return;
    // A view on the plane's own pixels, so the copyTo() calls below change the picture itself.
    cv::Mat roi = plane(area);
    const int side = std::min(area.width, area.height);
    const double share = std::clamp(style.strength, 1, 10) / 10.0;
    cv::Mat hidden;
    if (style.method == BlurMethod::Pixelate) {
        // An area of 160 by 80 at strength 5 gets blocks of 80 * 0.5 / 2 = 20 pixels: it shrinks
        // to 8 by 4 averages, which the second resize spreads out as flat blocks.
        const int block = std::max(2, int(side * share / 2));
        cv::Mat small;
        cv::resize(roi, small,
                   cv::Size(std::max(1, area.width / block), std::max(1, area.height / block)), 0,
                   0, cv::INTER_AREA);
        cv::resize(small, hidden, area.size(), 0, 0, cv::INTER_NEAREST);
    } else {
        // A radius that is a fair share of the region's length flattens it: a plate's strokes
        // and a face's features go, not only their sharpness. The border is replicated so that
        // what lies outside the region does not bleed in.
        const double sigma = std::max(1.0, std::max(area.width, area.height) * share / 2);
        // The zero size lets OpenCV derive the kernel from sigma, which is 50 for a 200 by 100
        // area at strength 5.
        cv::GaussianBlur(roi, hidden, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        // What large shapes a blur leaves (the light and dark halves of a face) are drawn
        // toward the region's mean colour, by as much as the strength asks.
        const cv::Scalar mean = cv::mean(hidden);
        // At strength 6 the result is 40% blur and 60% mean; at 10 it is the mean alone.
        cv::addWeighted(hidden, 1 - share, cv::Mat(hidden.size(), hidden.type(), mean), share, 0,
                        hidden);
    }
    if (shape == BlurRegion::Shape::Ellipse) {
        // Only pixels under the filled ellipse are copied back; the corners of the box keep the
        // original picture.
        cv::Mat mask = cv::Mat::zeros(area.size(), CV_8UC1);
        cv::ellipse(mask, cv::Point(area.width / 2, area.height / 2),
                    cv::Size(area.width / 2, area.height / 2), 0, 0, 360, cv::Scalar(255),
                    cv::FILLED);
        hidden.copyTo(roi, mask);
    } else {
        hidden.copyTo(roi);
    }
}

} // namespace

std::vector<BlurBox> boxesAt(const std::vector<BlurRegion> &regions, double t)
{
    std::vector<BlurBox> boxes;
    for (const BlurRegion &region : regions) {
        if (!region.enabled)
            continue;
        // A region without a box at this time adds nothing.
        if (const std::optional<QRectF> box = region.boxAt(t))
            boxes.push_back({*box, region.shape});
    }
    return boxes;
}

void blurPlanes(uint8_t *const planes[], const int linesizes[], int planeCount, int width,
                int height, const std::vector<BlurBox> &boxes, const BlurStyle &style)
{
    if (width <= 0 || height <= 0 || boxes.empty())
        return;
    for (int p = 0; p < planeCount; ++p) {
        const bool chroma = p > 0;
        // Halves are rounded up, so an odd last column or row keeps its chroma sample: a width of
        // 1921 gives 961.
        const int w = chroma ? (width + 1) / 2 : width;
        const int h = chroma ? (height + 1) / 2 : height;
        cv::Mat plane(h, w, CV_8UC1, planes[p], size_t(linesizes[p]));
        for (const BlurBox &box : boxes)
            blurArea(plane, clipped(box.box, chroma ? 0.5 : 1.0, w, h), box.shape, style);
    }
}

void blurImage(QImage &image, const std::vector<BlurBox> &boxes, const BlurStyle &style)
{
    if (image.isNull() || image.depth() != 32 || boxes.empty())
        return;
    // bits() detaches an image that shares its data, so other copies keep their pixels.
    cv::Mat pixels(image.height(), image.width(), CV_8UC4, image.bits(),
                   size_t(image.bytesPerLine()));
    for (const BlurBox &box : boxes)
        blurArea(pixels, clipped(box.box, 1.0, image.width(), image.height()), box.shape, style);
}

std::vector<BlurBox> mapBoxes(const std::vector<BlurBox> &boxes, const QRectF &source,
                              const QRectF &target)
{
    std::vector<BlurBox> mapped;
    // Written as a negation so that NaN is refused along with zero and negative sizes, before the
    // divisions below.
    if (!(source.width() > 0) || !(source.height() > 0))
        return mapped;
    const double sx = target.width() / source.width(), sy = target.height() / source.height();
    for (const BlurBox &box : boxes) {
        // Only what lies inside the source part is drawn at all.
        const QRectF inside = box.box.intersected(source);
        if (inside.isEmpty())
            continue;
        // With the source at (100, 50) sized 200 by 100 and the target at (0, 0) sized 400 by 200,
        // a 20 by 10 box at (150, 60) lands at (100, 20), sized 40 by 20.
        mapped.push_back({QRectF(target.x() + (inside.x() - source.x()) * sx,
                                 target.y() + (inside.y() - source.y()) * sy, inside.width() * sx,
                                 inside.height() * sy),
                          box.shape});
    }
    return mapped;
}
