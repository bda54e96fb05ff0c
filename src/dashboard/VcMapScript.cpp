#include "dashboard/VcMapScript.h"

#include "gps/Geodesy.h"

#include <algorithm>
#include <cmath>

QString VcMapScript::initGpsInfo()
{
    return QStringLiteral("initGpsInfo();");
}

bool VcMapScript::isUsable(const VcLocation &sample)
{
    // A parsed "nan" or an absurd number would give the page a call it cannot run, and
    // every later marker index would then point one sample off.
    return sample.valid && std::isfinite(sample.latitude) && std::isfinite(sample.longitude) &&
           std::fabs(sample.latitude) <= 90 && std::fabs(sample.longitude) <= 180;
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

QStringList VcMapScript::showTrack(const QVector<VcLocation> &samples)
{
    QStringList calls{initGpsInfo()};
    // A copy to read from: the caller may pass this object's own track.
    const QVector<VcLocation> source = samples;
    track = source;
    indexOffset = 0;

    const auto first = std::find_if(source.cbegin(), source.cend(), isUsable);
    if (first == source.cend()) {
        track.clear();
        return calls;
    }

    // Samples without a fix repeat the last fix before them (the first fix at the start), so
    // the page gets one point per sample and the marker indices stay aligned with the video.
    const VcLocation *lastUsable = &*first;
    calls.reserve(source.size() + 3);
    for (int i = 0; i < source.size(); ++i) {
        if (isUsable(source[i]))
            lastUsable = &source[i];
        VcLocation sample = *lastUsable; // the sample itself when it has a fix
        const GPSPoint point = toMapDatum(GPSPoint(sample.latitude, sample.longitude));
        sample.latitude = point.latitude;
        sample.longitude = point.longitude;
        track[i] = sample;
        calls << QString::asprintf("addAddress(%lf,%lf);", point.latitude, point.longitude);
    }
    calls << QStringLiteral("showPolyline();") << QStringLiteral("play(0)");
    sampleCount = source.size();
    return calls;
}

QString VcMapScript::playAt(double current, double duration) const
{
    // Truncated toward zero; an unknown or zero duration puts the marker at the start rather
    // than converting infinity or NaN to an int.
    const double position = sampleCount * current / duration;
    const int i = std::isfinite(position) ? int(std::clamp(position, -1e9, 1e9)) : 0;
    return QString::asprintf("play(%d)", i < indexOffset ? 0 : i - indexOffset);
}
