#pragma once

#include <QBackingStore>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QWindow>

#include "video/ColourAdjust.h"
#include "video/PictureScaler.h"
#include "video/PictureWindow.h"

// The native window the picture is drawn in when OpenGL is only Mesa's software renderer:
// libswscale converts limited-range BT.709 YUV straight to RGB at the size shown (PictureScaler),
// into the window's own backing store, which goes to the screen through shared memory. That is the
// picture's pixels written once on the CPU, where the software GL would upload three textures,
// run the shader per pixel and copy its framebuffer out. Sampled nearest unless the picture is
// enlarged, keeps the aspect ratio with black bands, takes no focus, and passes its mouse,
// wheel and key input on to `input` (the widget it sits in). GUI thread only.
class VideoImageWindow : public QWindow, public PictureWindow
{
    Q_OBJECT

public:
    explicit VideoImageWindow(QObject *input);
    ~VideoImageWindow() override;

    void setPicture(const VcYUV420P *picture) override;
    QSizeF quadExtent() const override { return quad; }
    QImage grabPicture(bool withOverlay = true) override;
    void setMirrored(bool mirrored) override;
    void setOverlay(const QImage &image) override;
    void setView(const QRectF &visible, const ColourAdjust &colour) override;
    double paintedTime() const override { return painted; }

signals:
    // A paint has gone to the screen.
    void frameSwapped();

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintNow();
    // Draws bands, picture and (if asked) the overlay into `target`, a 32-bit RGB image.
    void render(QImage &target, bool withOverlay);

    QObject *input;
    QBackingStore store;
    const VcYUV420P *picture = nullptr;
    QImage overlay;
    QRect overlayArea; // where the overlay is not transparent, in its pixels
    QSizeF quad{1, 1};
    double painted = -1;
    PictureScaler scaler;
    QRectF visible{0, 0, 1, 1}; // setView()
    ColourAdjust colour;
    bool mirrored = false; // setMirrored(): each row of the picture reversed
};
