#pragma once

#include "blur/BlurRegion.h"

#include <QString>

#include <functional>
#include <vector>

// Finding faces or number plates over a range of a recording: the detector looks at every
// kDetectEvery-th picture, and each thing it finds is followed through the pictures between;
// what is found again where a region is being followed extends that region. The result is a
// proposal for the user to review: a detector misses some and finds some that are none.
class RegionFinder
{
public:
    enum class Kind
    {
        Faces,
        Plates
    };
    static constexpr int kDetectEvery = 6;

    explicit RegionFinder(Kind kind);
    // False (and error()) when the detector's data is not installed.
    bool ready() const { return m_ready; }
    QString error() const { return m_error; }

    // The regions found in [from, to] seconds (a negative `to`: to the end). `progress` gets
    // the share done, 0 to 1, and returns false to stop (the regions found so far are kept).
    bool find(const QString &path, double from, double to,
              const std::function<bool(double)> &progress, std::vector<BlurRegion> *found,
              QString *error);

    // Where the detectors' files are, from the OpenCV data package; empty when not installed.
    static QString cascadeFile(Kind kind);

private:
    Kind m_kind;
    bool m_ready = false;
    QString m_error;
    QString m_cascade;
};
