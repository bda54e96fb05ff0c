#pragma once

#include "dashboard/VcMapScript.h"

#include <QHash>
#include <QVector>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;
struct Track;
class VcMapPage;
class MapBridge;
class TileSchemeHandler;

// The drive on a web map: two views, one with the Baidu page and one with the Google page, of
// which only the page of the chosen provider is visible and receives the route and the marker.
// A page is loaded when its provider is first chosen.
class VcMapWidget : public QWidget
{
    Q_OBJECT
public:
    // Loads "Map/baiduMap.html" and "Map/googleMap.html" beside the executable.
    explicit VcMapWidget(QWidget *parent = nullptr);
    // The same with the pages taken from `mapFolder`.
    VcMapWidget(const QString &mapFolder, QWidget *parent);
    ~VcMapWidget() override;

    // 2 shows the Google page, any other value the Baidu page.
    void setMapType(int type);
    // 0 sends the camera's positions unchanged, anything else converts them to the page's datum.
    void setCorrection(int on);
    // Clears the route and the marker from the page.
    void initGpsInfo();
    // Sends a recording's track: gaps filled, positions in the page's datum, the marker at 0.
    void showTrack(const Track &samples);
    // Sends a camera track: as above, with gaps in the fixes left open, the line coloured by
    // speed with its legend (in mph when `miles`) and the marker turned with the course.
    void showCameraTrack(const Track &track, bool miles = false,
                         const QString &unitName = QString());
    // Moves the marker for playback position `current` of a recording `duration` s long.
    void playAt(double current, double duration);
    // Runs a script in the visible page, in call order; nothing while no page is chosen.
    void runScript(const QString &script);
    // The calls in order, small consecutive ones joined into scripts of bounded size.
    void runScripts(const QStringList &calls);
    // A second, hollow marker at the place of playback position `time` (the chart's pointer);
    // a negative time hides it.
    void showHoverAt(double time, double duration);
    // The words the page shows over the map when no tile can be had (offline).
    void setNoTilesText(const QString &text);
    // The words beside a place that is the car's estimate of where it was, not a fix.
    void setEstimateText(const QString &text);
    // Shows the map from an MBTiles file of raster tiles (empty: the online tiles, cached).
    // False with `error` set when the file cannot be used.
    bool setMbTiles(const QString &path, QString *error);
    TileSchemeHandler *tiles() const { return tileHandler; }

    QWebEngineView *currentView() const { return shown; }
    QWebEngineView *baiduView() const { return baidu; }
    QWebEngineView *googleView() const { return google; }
    VcMapPage *pageOf(QWebEngineView *view) const;
    // The state behind the script calls: map type, correction, offsets and the track sent.
    const VcMapScript &script() const { return commands; }

signals:
    // A click on the route: the playback position of the route's nearest point, in the times
    // of the last playAt() calls.
    void routeClicked(double time);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWebEngineView *createView(const QString &pageFile);
    void onPointClicked(int index);

    QWebEngineProfile *profile = nullptr;
    TileSchemeHandler *tileHandler = nullptr; // child
    MapBridge *bridge = nullptr;              // child
    double lastDuration = 0;                  // of the last playAt() call
    QWebEngineView *shown = nullptr;          // the current view, which receives all script calls
    QWebEngineView *baidu = nullptr;
    QWebEngineView *google = nullptr;
    QHash<QWebEngineView *, QString> unopened; // page files of the views not chosen yet
    VcMapScript commands;
    int lastIndex = -1; // marker index of the last play call, so repeats are not sent
};
