#pragma once

#include "media/PictureSink.h"
#include "trips/CameraLayout.h"
#include "trips/OtherCamera.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>

#include <memory>
#include <mutex>
#include <vector>

class CameraStream;
class LxVideoView;
class QLabel;
class QToolButton;
class VcVideoView;
class VcYUV420P;

// The other cameras of the moment playing (rear, interior, left, right), beside the front
// picture. It is the front engine's picture sink: each front picture goes on to its view,
// then every other camera's stream is asked for its picture of that time, so all stay in step
// through seeks, pauses, steps and speed changes. The area's own view is the big one; each
// other camera has a small view (placed by cameraPlaces()). In picture in picture a click on
// a small picture swaps it with the big one (a drag pans a zoomed one instead; each camera's
// zoom goes with it); the layout changes with nextLayout() (key v) and
// the button at the right end of `buttonHost` (a bar beside the picture: a widget over the
// picture would be drawn into it). Front only closes the streams: nothing hidden decodes.
//
// The streams open on their own threads; once every one has opened or failed, those that play
// are placed together (a clip that does not open is left out) while the front plays on.
//
// GUI thread: everything but showPicture(), which the front engine's presentation thread
// calls. The streams and the targets are under the mutex.
class SecondCamera : public QObject, public PictureSink
{
    Q_OBJECT
public:
    // A car's six cameras: the front and five others (picture in picture shows four of them).
    static constexpr int kMaxOthers = 5;

    SecondCamera(LxVideoView *area, QWidget *buttonHost, QObject *parent = nullptr);
    ~SecondCamera() override;

    // The moment's other cameras (the first kMaxOthers); none: front only. Safe while the
    // front plays: its pictures find no stream meanwhile.
    void setClips(const QVector<OtherCamera> &clips);
    // One other camera (a rear), starting `startOffset` seconds after the front clip; an
    // empty path: none.
    void setClip(const QString &path, double startOffset = 0);
    // Closes the streams and hides their pictures (the front has stopped).
    void stop() { setClips({}); }
    bool hasClip() const { return !_clips.isEmpty(); }
    // The moment's streams are still opening: stream() and view() show them once done.
    bool isOpening() const { return !_opening.empty(); }

    // Side cameras (a car's repeaters) drawn mirrored, as a side mirror shows them; the
    // "MirrorSideCameras" setting, on unless set to 0.
    void setMirrorSides(bool mirrored);
    bool mirrorsSides() const { return _mirrorSides; }

    void setLayout(CameraLayout layout);
    CameraLayout layout() const { return _layout; }
    void nextLayout();
    // Swaps the small view `view` (0 for the first) with the big one; swap() the first.
    void swapWith(int view);
    void swap() { swapWith(0); }
    // The big view shows another camera than the front.
    bool isSwapped() const { return !_shows.isEmpty() && _shows.first() != 0; }
    // The button's text and tip again in the language loaded.
    void retranslate();

    // The small views, one per other camera (more may exist, hidden, from earlier moments).
    VcVideoView *view(int index = 0) const { return _views.value(index); }
    int viewCount() const { return _views.size(); }
    QToolButton *button() const { return _button; }
    // The open streams, in the order of the clips; null past the last (front only, no clip).
    CameraStream *stream(int index = 0) const;
    int streamCount() const { return int(_streams.size()); }
    // The view showing a camera: 0 the front, i the stream i − 1; null when not shown.
    VcVideoView *viewShowing(int camera) const;

    void showPicture(PicturePtr picture) override;

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void openStreams();
    // A stream of the opening `generation` has decided; the last one places them all.
    void streamDecided(int generation);
    // Drops the kept front picture; later ones are kept only when there are other cameras.
    void forgetFront(bool keepFromNow);
    void closeStreams();
    void place();
    void watchPictureSize(VcVideoView *view);
    void applyTargets();
    void applyMirrors();
    VcVideoView *viewAt(int index) const; // 0 the area's view, i the small view i − 1
    // Each camera's zoom from the view that showed it (`before`, per view the camera) to the
    // view that shows it (`after`).
    void moveZooms(const QVector<int> &before, const QVector<int> &after);

    LxVideoView *_area;
    QVector<VcVideoView *> _views;  // children of the area
    QVector<QSize> _placedPictures; // per small view, the picture size its place was made for
    QVector<QLabel *> _missing;     // children of the area: the car grid's empty cells, named
    QWidget *_buttonHost;
    QToolButton *_button; // child of the host
    QVector<OtherCamera> _clips;
    CameraLayout _layout = CameraLayout::PictureInPicture;
    bool _mirrorSides = true;
    bool _areaGone = false; // the area, and with it the views, is being destroyed
    QVector<int> _shows{0}; // per view (big first), the camera it shows (0 front, i stream i − 1)
    QPoint _pressAt;        // where the last press on a small view was, globally

    std::mutex _mutex;                                   // _streams, _frontTarget
    std::vector<std::unique_ptr<CameraStream>> _streams; // open while clips are set and shown
    // GUI thread: the streams being opened, their cameras, and which opening they are.
    std::vector<std::unique_ptr<CameraStream>> _opening;
    QVector<Camera> _openingCameras;
    int _generation = 0;
    QVector<Camera> _streamCameras; // which camera each stream is
    PictureSink *_frontTarget = nullptr;
    PicturePtr _frontStanding; // the last front picture
    bool _keepFront = false;   // whether front pictures are kept at all
};
