#pragma once

#include "gps/GPSPoint.h"
#include "gps/TrackSample.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What the map view says to its page, and the state that decides it: the script texts that
// clear the page, send a track point by point and move the marker. Apart from the web views,
// so that the texts can be checked without a web engine.
class VcMapScript
{
public:
    // Value of the "Map" setting: 2 = Google page, any other value shows the Baidu page.
    int mapType = 0;
    // Value of the "GPSCorrection" setting: 0 sends the camera's WGS-84 positions unchanged.
    int correction = 1;
    // Subtracted from marker indices; -1 until the first track has been sent, then 0.
    int indexOffset = -1;
    // Number of samples of the last track sent; kept when a track without fixes clears the page.
    int sampleCount = 0;
    // The samples' times in the recording when the last track sent carried them; empty
    // when the marker follows the proportional rule.
    QVector<double> times;

    // "initGpsInfo();": the page forgets its points, line and marker.
    static QString initGpsInfo();
    // The calls that send a track: the clear, "addRoute([lat,lon,dlat,dlon,...])" calls
    // holding one point per sample in order (gaps filled, in the page's datum, in millionths
    // of a degree: each call's first point whole, the others as steps from the point before),
    // "showPolyline();" and "play(0)". Only the clear when the track has no usable fix.
    QStringList showTrack(const Track &track);
    // The same for a camera track, and what else the page draws with it: where the line breaks
    // at a gap in the fixes ("setGaps"), the speeds that colour it ("setSpeeds", km/h), the
    // courses that turn the marker ("setCourses"), the part of the route that is the current
    // clip ("highlightPart") and the legend ("showSpeedLegend" with the unit's name and its
    // factor from km/h). The marker then follows the samples' own times where they have them.
    // `unitName` names the unit in the legend (the language's word; "km/h" or "mph" if empty).
    // A route whose only place is a car's estimate of itself (gps/EstimatedPlace.h) goes
    // as the clear and "showEstimate(lat,lon)": drawn as an estimate, no route and no marker.
    QStringList showCameraTrack(const Track &track, bool miles = false,
                                const QString &unitName = QString());
    // The marker's sample index for playback position `current`: by sample time where the
    // track has them, else proportional.
    int indexAt(double current, double duration) const;
    // The playback position of the page's point `index`, the inverse of indexAt(): the sample's
    // own time where the track has them, else its share of `duration`.
    double timeAt(int index, double duration) const;
    // The "play" call for playback position `current` of a recording `duration` seconds long,
    // the samples taken as spread evenly over the recording.
    QString playAt(double current, double duration) const;
    // A WGS-84 position in the datum of the page that mapType and correction select.
    GPSPoint toMapDatum(const GPSPoint &wgs84) const;

private:
    // The calls for a route whose one place is an estimate.
    QStringList estimateCalls(const Track &track);
    // The route calls for `count` samples; `usable(i)` and `position(i)` read sample i.
    template <typename Usable, typename Position>
    QStringList routeCalls(int count, Usable usable, Position position);
};
