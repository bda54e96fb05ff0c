#pragma once

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "media/PictureSink.h"
#include "media/VcYUV420P.h"
#include "video/ColourAdjust.h"
#include "video/PictureZoom.h"

class PictureWindow;
class QWindow;

// Shows the latest planar YUV 4:2:0 picture, drawn in a native child window that this widget
// holds in a window container, so that a new picture costs a draw of the picture's own area
// only: with OpenGL (VideoGLWindow), or on the CPU where the GL is a software renderer
// (VideoImageWindow, see drawPicturesOnCpu). The quad keeps the picture's aspect ratio with black
// bands. Pictures arrive from the engine's presentation thread through showPicture(), which
// keeps only the latest and asks the GUI thread once to take it: a GUI thread that is late
// draws the newest picture, never a backlog. Everything else runs in the GUI thread.
// Mouse and key input over the picture reaches this widget (and its parents) as before; the
// wheel zooms (each view its own zoom), a drag with the middle button, or with the left one
// while zoomed in and no overlay takes it, pans.
class VcVideoView : public QWidget, public PictureSink
{
    Q_OBJECT

public:
    explicit VcVideoView(QWidget *parent = nullptr);
    ~VcVideoView() override;

    // Any thread: the picture becomes the latest, taken by the GUI thread at its next turn.
    // Emits updateYUV420PSignal in the calling thread.
    void showPicture(PicturePtr picture) override;

    // Writes the held picture as a JPEG; false when none is held or the writer failed.
    // Zoomed in or adjusted, what is shown: the part seen, at the picture's own size, with
    // the adjustment (never mirrored). `inputs`: the recording shown, never written over.
    bool saveJpeg(const QString &path, const QStringList &inputs = {});
    // Drops the held picture and draws black until resumePicture(); pictures delivered
    // meanwhile are kept (only the latest) but not drawn.
    void clearPicture();
    void resumePicture();

    // A change made to each picture before it is shown (a blur of marked regions), on the GUI
    // thread; it returns the picture to show (the one given, when it changes nothing). Empty:
    // none. Setting it shows the held picture again through it.
    using PictureFilter = std::function<PicturePtr(const PicturePtr &)>;
    void setPictureFilter(PictureFilter filter);
    // The size of the picture held (as decoded); empty when none.
    QSize pictureSize() const;

    // Half extents (x, y) of the quad, in GL units of the widget, that fits a picture of
    // pictureWidth x pictureHeight into a widget of widgetWidth x widgetHeight.
    static QSizeF fitQuad(int pictureWidth, int pictureHeight, int widgetWidth, int widgetHeight);
    // The quad drawn by the last paint.
    QSizeF quadExtent() const;
    // The time of the picture last drawn to the screen (frameSwapped); -1 for black.
    double shownTime() const;
    // What the view shows, drawn into an image of its size.
    QImage grabFramebuffer();
    // The native window the picture is drawn in.
    QWindow *pictureWindow() const;
    // Left and right swapped, as in a side mirror (a car's side cameras). GUI thread.
    void setMirrored(bool mirrored);
    bool isMirrored() const { return mirrored; }
    // Widgets lying over this view (siblings that cover it, such as a notice overlay) would
    // be hidden by the native window: each one added here is drawn into the picture window
    // whenever it repaints, shows or hides. Not owned; forgotten when destroyed.
    void addOverlay(QWidget *widget);

    // The part of the picture shown, as seen (a mirrored view zooms what it shows). Held
    // through new pictures, seeks, sizes and full screen until changed.
    const PictureZoom &zoom() const { return zoomState; }
    void setZoom(const PictureZoom &zoom);
    // Zooms by `factor` around the point `at` of this widget (its picture's nearest edge when
    // outside it); without one, around the picture's centre.
    void zoomBy(double factor, std::optional<QPointF> at = std::nullopt);
    void resetZoom() { setZoom(PictureZoom()); }
    // Pans as a drag of `delta` (this widget's pixels) moves the picture.
    void panBy(const QPointF &delta);
    // Where the whole picture lies under the zoom, in this widget's coordinates (beyond the
    // widget when zoomed in); the picture's fitted place at 1×.
    QRectF pictureRect() const;
    // The adjustment pictures are drawn with (neutral: as decoded).
    void setColourAdjust(const ColourAdjust &colour);
    const ColourAdjust &colourAdjust() const { return colour; }

signals:
    // Emitted in the engine's thread with each picture it hands over, for watchers.
    void updateYUV420PSignal(const PicturePtr &picture);
    // A picture (or black) has been drawn and swapped to the screen.
    void frameSwapped();
    // The zoom has changed (by the user or setZoom()).
    void zoomChanged();

public slots:
    // GUI thread: shows `picture` at once (null: nothing).
    void updateYUV420P(PicturePtr picture);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Mouse input over the picture goes to an overlay that takes input (a button over the
    // picture) when it lies under the pointer; else on to the parents as usual.
    bool event(QEvent *event) override;

private:
    QWidget *overlayAt(const QPoint &pos) const;
    // Handles a press, move or release as a pan; true when taken.
    bool panEvent(QMouseEvent *mouse, bool overOverlay);
    void applyView();
    void showHeld();
    void mirrorOverlays();
    void scheduleMirror();

    void takeLatest();

    PicturePtr picture;  // GUI thread: what is shown, through the filter
    PicturePtr original; // GUI thread: as it came
    PictureFilter filter;
    bool cleared = false;
    PictureWindow *drawing; // the native window, owned by its container
    bool mirrored = false;  // setMirrored
    PictureZoom zoomState;
    ColourAdjust colour;
    bool middlePan = false;   // a pan with the middle button is under way
    bool leftPan = false;     // the left button's drag has become a pan
    QPointF panFrom, pressAt; // the last pan position, where the left button went down
    QWindow *native;
    QWidget *container; // child
    QList<QPointer<QWidget>> overlays;
    bool mirroring = false; // an overlay is being rendered for the picture window
    bool mirrorPending = false;

    // The latest picture handed over and not yet taken, and whether the GUI thread has been
    // asked to take it. Written by the engine's thread and the GUI thread.
    QMutex latestMutex;
    PicturePtr latest;
    bool takePending = false;
};

Q_DECLARE_METATYPE(PicturePtr)
