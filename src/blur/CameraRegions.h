#pragma once

#include "blur/BlurPictures.h"
#include "blur/NeighbourRecording.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class LxVideoView;
class RegionEditor;
class RegionOverlay;
class SecondCamera;
class VcVideoView;

// The regions of every camera the window shows. Each camera of the moment (the front, then
// each other camera's stream) has its own RegionEditor on its own recording; each picture
// view has a RegionOverlay over it, showing and marking the regions of the camera that view
// shows (views swap cameras in picture in picture). The blur preview is each view's picture
// filter, with the regions of the camera it shows. The list of regions works on one camera at
// a time, current(): the one whose picture was last pressed on while marking, the front to
// begin with. GUI thread.
class CameraRegions : public QObject
{
    Q_OBJECT
public:
    CameraRegions(LxVideoView *area, SecondCamera *cameras, QObject *parent = nullptr);
    ~CameraRegions() override;

    // The front's recording; the other cameras' are the streams open. Camera 0 is the front,
    // camera i the stream i − 1.
    void setFront(const QString &path);
    // Puts the overlays over their views and gives each camera the recording it shows now;
    // the window calls it as pictures are drawn and the layout changes.
    void place();
    void setMarking(bool on);

    int cameraCount() const { return m_editors.size(); }
    RegionEditor *editor(int camera) const { return m_editors.value(camera); }
    int current() const { return m_current; }
    RegionEditor *currentEditor() const { return m_editors.value(m_current); }
    // The camera as its clip's name gives it ("front", "rear", ...).
    QString cameraName(int camera) const;
    // The overlay over `view`, null for none.
    RegionOverlay *overlayOver(const VcVideoView *view) const;

    // The range regions are followed and found over, in seconds of the front's recording;
    // each other camera gets it on its own recording's line. A negative `to`: none.
    void setRange(double from, double to);
    // Each camera's clips before and after its recording in the trip, where regions still in
    // view at a join go on.
    void setNeighbours(NeighbourLookup lookup);

    bool preview() const { return m_preview; }
    void setPreview(bool on);
    BlurStyle style() const { return m_style; }
    void setStyle(const BlurStyle &style);

signals:
    // The camera the list works on changed, or its regions did.
    void currentChanged();
    void regionsChanged();

protected:
    // While marking, the mouse over a view goes to its overlay before anything else looks at
    // it (a click on a small picture would swap it with the big one).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct View
    {
        // Both die with the area, which may go before this.
        QPointer<VcVideoView> view;
        QPointer<RegionOverlay> overlay; // child of the area
        int camera = -1;                 // the camera it shows; -1 none
    };
    RegionEditor *editorFor(int camera);
    void applyRange(int camera);
    void applyFilter(View &view);
    int cameraOfOverlay(const RegionOverlay *overlay) const;
    double offsetOf(int camera) const; // seconds after the front the camera's clip starts

    LxVideoView *m_area;               // not owned
    SecondCamera *m_cameras;           // not owned
    QVector<RegionEditor *> m_editors; // children
    QVector<View> m_views;
    QString m_front;
    int m_current = 0;
    bool m_marking = false;
    bool m_preview = false;
    BlurStyle m_style;
    double m_rangeFrom = 0, m_rangeTo = -1;
    NeighbourLookup m_neighbours;
};
