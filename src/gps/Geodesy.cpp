/*
 * Shifts positions between map datums and measures tracks on a sphere. Both datum steps take and
 * return points by value in degrees, and a BD-09 position comes from running the first step and
 * then the second on its result. Track length and derived courses share one test for usable fixes
 * and one haversine distance, so samples without a fix never add a step or turn a course.
 */
#include "gps/Geodesy.h"

#include "gps/VcLocation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSemiMajorAxis = 6378245.0;
constexpr double kEccentricitySquared = 0.006693421622965943;
constexpr double kMeridianFactor = 6335552.717000426; // a * (1 - ee), as the pages use it
constexpr double kBdShift = kPi * 3000 / 180;
constexpr double kEarthDiameterKm = 12742.786;

// A plain rectangle in degrees; a point exactly on an edge counts as inside and is shifted.
bool outsideChina(double lat, double lon)
{
    return lon < 72.004 || lon > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

} // namespace

GPSPoint wgs84ToGcj02(const GPSPoint &p)
{
    const double lat = p.latitude;
    const double lon = p.longitude;
    if (outsideChina(lat, lon))
        return p;

    // The series is centred on 105° E, 35° N and gives offsets in metres. At the centre only the
    // constants remain: 100 m south and 300 m east.
    const double x = lon - 105;
    const double y = lat - 35;
    const double r = std::sqrt(std::fabs(x));
    const double c = (20 * std::sin(x * 6 * kPi) + 20 * std::sin(2 * x * kPi)) * 2 / 3;
    const double dLat = -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * r + c +
                        (20 * std::sin(y * kPi) + 40 * std::sin(y / 3 * kPi)) * 2 / 3 +
                        (160 * std::sin(y / 12 * kPi) + 320 * std::sin(y * kPi / 30)) * 2 / 3;
    const double dLon = 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * r + c +
                        (20 * std::sin(x * kPi) + 40 * std::sin(x / 3 * kPi)) * 2 / 3 +
                        (150 * std::sin(x / 12 * kPi) + 300 * std::sin(x / 30 * kPi)) * 2 / 3;
    const double rad = lat / 180 * kPi;
    const double s = std::sin(rad);
    const double m = 1 - kEccentricitySquared * s * s;
    const double sm = std::sqrt(m);

    GPSPoint out;
    // Metres become degrees through the ellipsoid's radii at this latitude, along the meridian
    // here and along the parallel below. At 35° N, 105° E this gives about −0.0009° and +0.0033°.
    out.latitude = lat + dLat * 180 / (kMeridianFactor / (m * sm) * kPi);
    out.longitude = lon + dLon * 180 / (kSemiMajorAxis / sm * std::cos(rad) * kPi);
    return out;
}

GPSPoint gcj02ToBd09(const GPSPoint &p)
{
    // Treats longitude and latitude as plane x and y, nudges the radius and angle by small waves,
    // then adds a fixed offset.
    const double x = p.longitude;
    const double y = p.latitude;
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * kBdShift);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * kBdShift);
    GPSPoint out;
    out.longitude = z * std::cos(theta) + 0.0065;
    out.latitude = z * std::sin(theta) + 0.006;
    return out;
}

double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    const double phi1 = lat1 * kPi / 180;
    const double phi2 = lat2 * kPi / 180;
    const double lambda1 = lon1 * kPi / 180;
    const double lambda2 = lon2 * kPi / 180;
    const double a = std::sin((phi1 - phi2) * 0.5);
    const double b = std::sin((lambda1 - lambda2) * 0.5);
    // The arcsine of its root is half the central angle, hence the diameter as factor: 1° of
    // latitude gives about 111.2 km.
    const double h = a * a + std::cos(phi1) * std::cos(phi2) * b * b;
    // Rounding may take h a hair past 1 for antipodes.
    return std::asin(std::sqrt(std::min(1.0, h))) * kEarthDiameterKm;
}

double distanceKm(const TrackSample &a, const TrackSample &b)
{
    return distanceKm(a.latitude, a.longitude, b.latitude, b.longitude);
}

double distanceKm(const VcLocation &p, const VcLocation &q)
{
    return distanceKm(p.latitude, p.longitude, q.latitude, q.longitude);
}

bool usableFix(const TrackSample &s)
{
    return s.valid && std::isfinite(s.latitude) && std::isfinite(s.longitude) &&
           std::fabs(s.latitude) <= 90 && std::fabs(s.longitude) <= 180;
}

double trackDistanceKm(const Track &track)
{
    double km = 0;
    const TrackSample *previous = nullptr;
    for (const TrackSample &s : track.samples) {
        if (!usableFix(s))
            continue;
        if (previous) {
            const double step = distanceKm(*previous, s);
            if (step < kLongestStepKm)
                km += step;
        }
        // Moves on even after a rejected step, so one stray fix loses the steps into and out of
        // it, and counting resumes from the next fix.
        previous = &s;
    }
    return km;
}

namespace {

double bearingDeg(const TrackSample &a, const TrackSample &b)
{
    const double phi1 = a.latitude * kPi / 180, phi2 = b.latitude * kPi / 180;
    const double dLambda = (b.longitude - a.longitude) * kPi / 180;
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x =
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    const double deg = std::atan2(y, x) * 180 / kPi;
    // atan2 gives −180 to 180, so due west, −90, becomes 270.
    return deg < 0 ? deg + 360 : deg;
}

} // namespace

QVector<double> coursesFromMovement(const Track &track)
{
    const QVector<TrackSample> &s = track.samples;
    QVector<double> courses(s.size(), TrackSample::kUnknown);
    QVector<int> fixes;
    for (int i = 0; i < s.size(); ++i)
        if (usableFix(s[i]))
            fixes << i;
    for (int k = 0; k < fixes.size(); ++k) {
        // With fixes A, B, C the courses come from A–B, A–C and B–C. A lone fix is compared with
        // itself, moves 0 km and stays NaN.
        const TrackSample &from = s[fixes[qMax(0, k - 1)]];
        const TrackSample &to = s[fixes[qMin(int(fixes.size()) - 1, k + 1)]];
        const double step = distanceKm(from, to);
        if (step >= kStandingStepKm && step < kLongestStepKm)
            courses[fixes[k]] = bearingDeg(from, to);
    }
    return courses;
}
