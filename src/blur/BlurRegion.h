#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// A place to hide in a recording (a number plate, a face): a box in source pixels at known
// times, one per picture where it was followed, fewer where a user or a file gave only some.
// Between two keys the box moves linearly; outside the first and last key it does not exist.
struct RegionKey
{
    double t = 0; // seconds from the start of the recording
    QRectF box;
};

struct BlurRegion
{
    enum class Shape
    {
        Rectangle,
        Ellipse
    };

    QString name;
    bool enabled = true;
    Shape shape = Shape::Rectangle;
    std::vector<RegionKey> keys; // ascending t, no two alike

    // The box at `t`, interpolated between the keys around it; none outside the span. A time
    // within `tolerance` of the first or last key takes that key, so that a picture stamped a
    // little off the time it was followed at still gets its box.
    std::optional<QRectF> boxAt(double t, double tolerance = 0.0005) const;
    // Puts a key in time order, replacing one at the same time (a user's correction).
    void setKey(double t, const QRectF &box);
    // Drops the keys outside [from, to] (cutting a region's span).
    void cut(double from, double to);
};

// Intersection over union of two boxes: 1 the same, 0 apart.
double boxOverlap(const QRectF &a, const QRectF &b);

// Whether `found` hides what `regions` already do: at nearly all of its keys, one region has a
// box over it. A finder's proposal of a thing already marked is only one more row to review.
bool alreadyHidden(const BlurRegion &found, const std::vector<BlurRegion> &regions);
