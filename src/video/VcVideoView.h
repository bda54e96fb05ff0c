#pragma once

#include <QMetaType>
#include <QMutex>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSet>
#include <QSizeF>

#include "media/PictureSink.h"
#include "media/VcYUV420P.h"

// Shows the latest planar YUV 4:2:0 picture with OpenGL: three single-channel textures and a
// fragment shader that converts limited-range YUV to RGB. The quad keeps the picture's aspect
// ratio with black bands. Pictures arrive from the engine's presentation thread through
// updateYUV420PSignal, queued into the GUI thread; everything else runs in the GUI thread.
class VcVideoView : public QOpenGLWidget, public PictureSink, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit VcVideoView(QWidget *parent = nullptr);
    ~VcVideoView() override;

    // Any thread: queues the picture to the GUI thread (updateYUV420PSignal).
    void showPicture(VcYUV420P *picture) override { emit updateYUV420PSignal(picture); }

    // Writes the held picture as a JPEG; false when none is held or the writer failed.
    bool saveJpeg(const QString &path);
    // Drops the held picture and draws black until resumePicture(); pictures delivered
    // meanwhile are kept (only the latest) but not drawn.
    void clearPicture();
    void resumePicture();

    // Half extents (x, y) of the quad, in GL units of the widget, that fits a picture of
    // pictureWidth x pictureHeight into a widget of widgetWidth x widgetHeight.
    static QSizeF fitQuad(int pictureWidth, int pictureHeight, int widgetWidth, int widgetHeight);
    // The quad drawn by the last paint.
    QSizeF quadExtent() const { return QSizeF(vertices[2], vertices[5]); }

signals:
    // Emitted by the engine with a picture it gives away.
    void updateYUV420PSignal(VcYUV420P *yuv420p);

public slots:
    void updateYUV420P(VcYUV420P *yuv420p);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void initShaders();
    GLuint compileShader(GLenum type, const char *text);
    void initTextures();
    void uploadTextures();
    void setupVertices(int width, int height);
    void releaseGL();

    VcYUV420P *picture = nullptr; // owned; under mutex
    bool flip = false;
    bool cleared = false; // under mutex
    GLuint program = 0;
    GLuint shaders[2] = {0, 0};
    GLuint textures[3] = {0, 0, 0}; // Y, U, V
    QMutex *mutex;                  // GUI thread only: picture, cleared, GL set-up and paint
    float vertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const float textureCoordinates[8];
    QMetaObject::Connection contextConnection;

    // Pictures emitted but not yet delivered to the slot: a queued call dropped with the view
    // would otherwise leak them. Written by the emitting thread and the GUI thread.
    QMutex transitMutex;
    QSet<VcYUV420P *> inTransit;
};

Q_DECLARE_METATYPE(VcYUV420P *)
