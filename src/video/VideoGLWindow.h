#pragma once

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QRectF>
#include <QSizeF>

#include "video/ColourAdjust.h"
#include "video/PictureWindow.h"

class VcYUV420P;

// The native window the picture is drawn in: three single-channel textures and a fragment
// shader that converts limited-range YUV to RGB, on a quad that keeps the picture's aspect
// ratio with black bands. A window of its own swaps just its own area per picture, instead of
// the whole top-level window being composed again. It takes no focus and passes its mouse,
// wheel and key input on to `input` (the widget it sits in), so the widget tree sees that
// input as before. GUI thread only.
class VideoGLWindow : public QOpenGLWindow, public PictureWindow, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit VideoGLWindow(QObject *input);
    ~VideoGLWindow() override;

    void setPicture(const VcYUV420P *picture) override;
    QSizeF quadExtent() const override { return QSizeF(vertices[2], vertices[5]); }
    QImage grabPicture(bool withOverlay = true) override;
    void setMirrored(bool mirrored) override;
    void setOverlay(const QImage &image) override;
    void setView(const QRectF &visible, const ColourAdjust &colour) override;
    double paintedTime() const override { return painted; }

protected:
    void initializeGL() override;
    void paintGL() override;
    bool event(QEvent *event) override;

private:
    void draw(int width, int height, bool withOverlay = true);
    GLuint compileShader(GLenum type, const char *text);
    void initShaders();
    void initTextures();
    void upload(int plane, int width, int height, int stride, const uint8_t *bytes);
    void setupVertices(int pictureWidth, int pictureHeight, int width, int height);
    void releaseGL();

    QObject *input;
    const VcYUV420P *picture = nullptr;
    QImage overlay;
    double painted = -1;
    GLuint program = 0;
    GLuint shaders[2] = {0, 0};
    GLuint textures[3] = {0, 0, 0}; // Y, U, V
    int textureSizes[3][2] = {};
    GLint filter = 0;
    // Desktop GL and GLES 3 take a row length; GLES 2 gets its rows one at a time.
    bool rowLength = true;
    float vertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    bool mirrored = false;      // setMirrored(): the quad's corners swapped left for right
    QRectF visible{0, 0, 1, 1}; // setView(): the texture's part on the quad
    ColourAdjust colour;
    float textureCoordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    QMetaObject::Connection contextConnection;
};
