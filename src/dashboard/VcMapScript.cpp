#include "dashboard/VcMapScript.h"

#include "gps/CameraTrack.h"
#include "gps/EstimatedPlace.h"
#include "gps/Geodesy.h"
#include "gps/TrackTimeline.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

QString VcMapScript::initGpsInfo()
{
    return QStringLiteral("initGpsInfo();");
}

GPSPoint VcMapScript::toMapDatum(const GPSPoint &wgs84) const
{
    if (correction == 0)
        return wgs84;
    if (mapType == 2)
        return wgs84ToGcj02(wgs84);
    if (mapType == 1)
        return gcj02ToBd09(wgs84ToGcj02(wgs84));
    return wgs84;
}

template <typename Usable, typename Position>
QStringList VcMapScript::routeCalls(int count, Usable usable, Position position)
{
    QStringList calls{initGpsInfo()};
    times.clear();
    indexOffset = 0;
    int first = 0;
    while (first < count && !usable(first))
        ++first;
    if (first == count)
        return calls;

    // Samples without a fix repeat the last fix before them (the first fix at the start), so
    // the page gets one point per sample and the marker indices stay aligned with the video.
    // The points go as a few calls of small numbers (millionths of a degree, each point as
    // the step from the one before): a call or a decimal text per point would cost the web
    // engine and the window many times the route itself.
    constexpr int kPointsPerCall = 16384;
    int lastUsable = first;
    QByteArray batch;
    qint64 lastLat = 0, lastLon = 0;
    for (int i = 0; i < count; ++i) {
        if (usable(i))
            lastUsable = i;
        const GPSPoint point = toMapDatum(position(lastUsable));
        const qint64 lat = std::llround(point.latitude * 1e6);
        const qint64 lon = std::llround(point.longitude * 1e6);
        const bool starts = batch.isEmpty();
        if (starts)
            batch += "addRoute([";
        else
            batch += ',';
        batch += QByteArray::number(starts ? lat : lat - lastLat);
        batch += ',';
        batch += QByteArray::number(starts ? lon : lon - lastLon);
        lastLat = lat;
        lastLon = lon;
        if ((i + 1) % kPointsPerCall == 0 || i + 1 == count) {
            batch += "]);";
            calls << QString::fromLatin1(batch);
            batch.clear();
        }
    }
    calls << QStringLiteral("showPolyline();") << QStringLiteral("play(0)");
    sampleCount = count;
    return calls;
}

QStringList VcMapScript::showTrack(const Track &track)
{
    // Only a usable fix is placed: a parsed "nan" or an absurd number would give the page a
    // call it cannot run, and every later marker index would then point one sample off.
    const QVector<TrackSample> &samples = track.samples;
    return routeCalls(
        samples.size(), [&](int i) { return usableFix(samples[i]); },
        [&](int i) { return GPSPoint(samples[i].latitude, samples[i].longitude); });
}

namespace {

// A JavaScript array of numbers; what is not a number goes as null.
QString numberArray(const QVector<double> &values, int decimals)
{
    QString text;
    text.reserve(values.size() * 6 + 2);
    text += '[';
    for (int i = 0; i < values.size(); ++i) {
        if (i)
            text += ',';
        if (std::isfinite(values[i]))
            text += QString::number(values[i], 'f', decimals);
        else
            text += QLatin1String("null");
    }
    text += ']';
    return text;
}

} // namespace

QStringList VcMapScript::estimateCalls(const Track &track)
{
    QStringList calls{initGpsInfo()};
    times.clear();
    indexOffset = 0;
    // Nothing on the page for the marker, the pointer's hover or a click to point at.
    sampleCount = 0;
    for (const TrackSample &s : track.samples) {
        if (!usableFix(s))
            continue;
        const GPSPoint p = toMapDatum(GPSPoint(s.latitude, s.longitude));
        calls << QString::asprintf("showEstimate(%.6f,%.6f);", p.latitude, p.longitude);
        break;
    }
    return calls;
}

QStringList VcMapScript::showCameraTrack(const Track &camera, bool miles, const QString &unitName)
{
    if (camera.form == QLatin1String(kEstimatedPlaceForm))
        return estimateCalls(camera);
    // Read straight from the track: no per-sample copy of it is made or kept.
    // An unknown coordinate counts as 0, as in the classic record (locationFromSample()).
    const QVector<TrackSample> &samples = camera.samples;
    auto known = [](double v) { return std::isfinite(v) ? v : 0.0; };
    auto position = [&](int i) {
        return GPSPoint(known(samples[i].latitude), known(samples[i].longitude));
    };
    QStringList calls = routeCalls(
        samples.size(),
        [&](int i) {
            const GPSPoint p = position(i);
            return samples[i].valid && std::fabs(p.latitude) <= 90 && std::fabs(p.longitude) <= 180;
        },
        position);
    if (calls.size() == 1)
        return calls;
    // Between the points and the line: what the line is drawn with.
    const QString polyline = calls.takeAt(calls.size() - 2);
    const QString play = calls.takeLast();
    const QVector<bool> breaks = lineBreaks(camera);
    QStringList gaps;
    for (int i = 0; i < breaks.size(); ++i)
        if (breaks[i])
            gaps << QString::number(i);
    if (!gaps.isEmpty())
        calls << QStringLiteral("setGaps([%1]);").arg(gaps.join(','));
    QVector<double> speeds, courses;
    bool anyCourse = false;
    for (const TrackSample &s : camera.samples) {
        speeds << (s.valid ? s.speedKmh : TrackSample::kUnknown);
        courses << (s.valid ? s.course : TrackSample::kUnknown);
        anyCourse = anyCourse || (s.valid && std::isfinite(s.course));
    }
    calls << QStringLiteral("setSpeeds(%1);").arg(numberArray(speeds, 1));
    // A form without a course still turns the marker: with the direction the fixes move in.
    if (!anyCourse)
        courses = coursesFromMovement(camera);
    if (anyCourse ||
        std::any_of(courses.begin(), courses.end(), [](double c) { return std::isfinite(c); }))
        calls << QStringLiteral("setCourses(%1);").arg(numberArray(courses, 0));
    calls << QStringLiteral("highlightPart(0,%1);").arg(camera.samples.size() - 1);
    calls << polyline;
    // The unit's name goes as a JSON string: quotes or backslashes in a translation stay text.
    const QString unit = unitName.isEmpty() ? QString(miles ? "mph" : "km/h") : unitName;
    const QByteArray quoted = QJsonDocument(QJsonArray{unit}).toJson(QJsonDocument::Compact);
    const QString name = unitName.isEmpty() ? QStringLiteral("'%1'").arg(unit)
                                            : QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    calls << QStringLiteral("showSpeedLegend(%1,%2);")
                 .arg(name, miles ? QStringLiteral("0.621371") : QStringLiteral("1"));
    calls << play;
    if (camera.hasSampleTimes())
        times = sampleTimes(camera, 0);
    return calls;
}

int VcMapScript::indexAt(double current, double duration) const
{
    if (times.isEmpty()) {
        const double position = sampleCount * current / duration;
        const int i = std::isfinite(position) ? int(std::clamp(position, -1e9, 1e9)) : 0;
        return i < indexOffset ? 0 : i - indexOffset;
    }
    // Before the first sample the marker waits on the first point.
    const auto after = std::upper_bound(times.cbegin(), times.cend(), current);
    return std::max(0, int(after - times.cbegin()) - 1);
}

double VcMapScript::timeAt(int index, double duration) const
{
    if (!times.isEmpty())
        return times.at(std::clamp(index, 0, int(times.size()) - 1));
    if (sampleCount <= 0 || !std::isfinite(duration) || duration <= 0)
        return 0;
    const int sample = std::clamp(index + std::max(0, indexOffset), 0, sampleCount - 1);
    return duration * sample / sampleCount;
}

QString VcMapScript::playAt(double current, double duration) const
{
    if (!times.isEmpty())
        return QString::asprintf("play(%d)", indexAt(current, duration));

    // Truncated toward zero; an unknown or zero duration puts the marker at the start rather
    // than converting infinity or NaN to an int.
    const double position = sampleCount * current / duration;
    const int i = std::isfinite(position) ? int(std::clamp(position, -1e9, 1e9)) : 0;
    return QString::asprintf("play(%d)", i < indexOffset ? 0 : i - indexOffset);
}
