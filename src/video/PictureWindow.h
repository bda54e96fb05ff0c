#pragma once

#include <QImage>
#include <QSizeF>

class QEvent;
class QObject;
class QRectF;
class VcYUV420P;
struct ColourAdjust;

// What VcVideoView asks of the native window its picture is drawn in, whichever way it draws
// (VideoGLWindow through OpenGL, VideoImageWindow on the CPU). GUI thread only.
class PictureWindow
{
public:
    virtual ~PictureWindow() = default;

    // The picture to draw (null: black); not owned, and must stay valid until replaced.
    virtual void setPicture(const VcYUV420P *picture) = 0;
    // The picture's half extents drawn by the last paint, as fractions of the window (1: the
    // whole width or height).
    virtual QSizeF quadExtent() const = 0;
    // Draws into an image of the window's size, as it would on screen (with the overlay, or
    // the picture alone).
    virtual QImage grabPicture(bool withOverlay = true) = 0;
    // An image drawn over the picture (transparent where it shows nothing), for widgets that
    // lie over the picture: a native window hides the widgets below it. Null: none.
    virtual void setOverlay(const QImage &image) = 0;
    // The time of the picture the last paint put on the screen; -1 for black.
    virtual double paintedTime() const = 0;
    // Left and right swapped, as a side mirror shows the scene behind (a car's side cameras).
    virtual void setMirrored(bool mirrored) = 0;
    // The part of the picture drawn into its place (fractions of the picture, before any
    // mirroring; the whole picture at 1×) and the colour adjustment it is drawn with.
    virtual void setView(const QRectF &visible, const ColourAdjust &colour) = 0;

    // Input over the window belongs to the widget it sits in (`input`): true when `event` was
    // such input and has been passed on.
    static bool passInput(QObject *input, QEvent *event);
};
