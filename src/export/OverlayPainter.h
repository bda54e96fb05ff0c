#pragma once
// The drive's data drawn over a picture at the output's size: the date and time, the speed,
// the position, the G-force, a small route map from the track (the route so far, the position,
// north and a scale; no tiles), a watermark and the car's own telemetry (gear, blinkers, pedal,
// brake, steering wheel, Autopilot), each in a corner of its own.

#include "gps/TrackSample.h"
#include "media/ClipName.h"

#include <QImage>
#include <QString>
#include <QVector>

enum class Corner
{
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

struct OverlayItem
{
    enum Kind
    {
        Time,
        Speed,
        Position,
        GForce,
        Map,
        Watermark,
        Telemetry
    };
    Kind kind = Time;
    Corner corner = Corner::TopLeft;
    QString text; // the watermark's
};

struct OverlayOptions
{
    QVector<OverlayItem> items;
    bool mph = false; // speed in mph, else km/h
    QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
};

// "time,speed:tr,watermark=TEXT:bl" and the like: each item its name, then optionally ":" and
// a corner (tl, tr, bl, br). False with `error` for an unknown name or corner.
bool parseOverlayList(const QString &list, OverlayOptions &options, QString *error);

// What a picture shows: the fix at its time (or none) and the camera's clock at it.
struct OverlayMoment
{
    const TrackSample *fix = nullptr;
    WallMs clock = kNoStart;
    int routeIndex = -1; // the last route point at or before this picture
};

class OverlayPainter
{
public:
    // `route`: the range's valid fixes in order, for the map.
    OverlayPainter(const OverlayOptions &options, const QVector<TrackSample> &route);
    // Draws into `picture`; returns the rectangles drawn, which hold all that changed.
    QVector<QRect> paint(QImage &picture, const OverlayMoment &moment) const;
    // The telemetry item's line for a sample (empty without the car's state), in English as
    // the other items are.
    static QString telemetryText(const TrackSample &sample);

private:
    void drawMap(QPainter &p, const QRectF &box, int routeIndex) const;

    OverlayOptions m_options;
    QVector<TrackSample> m_route;
    double m_minLat = 0, m_maxLat = 0, m_minLon = 0, m_maxLon = 0;
};
