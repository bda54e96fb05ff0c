#include "video/VcVideoView.h"

#include "media/VcYUV420P.h"
#include "video/StillImageWriter.h"

#include <QDebug>
#include <QOpenGLContext>
#include <cstring>

namespace {

const char *vertexShaderText =
    "attribute vec4 vertexIn; attribute vec2 textureIn; varying vec2 textureOut; void "
    "main(void) { gl_Position = vertexIn; textureOut = textureIn; }";

// Limited-range video puts black at 16/255: the offset comes off before Y is scaled, or black
// shows as dark grey and whites clip.
const char *fragmentShaderText =
    "varying vec2 textureOut; uniform sampler2D textureY; uniform sampler2D textureU; uniform "
    "sampler2D textureV; uniform int flip; void main(void){ vec2 t; if (flip != 0) { t = "
    "vec2(1.0 - textureOut.x, textureOut.y); } else { t = textureOut; } vec3 yuv; vec3 rgb; "
    "yuv.x = texture2D(textureY, t).r - 0.0627451; yuv.y = texture2D(textureU, t).r - 0.5; "
    "yuv.z = texture2D(textureV, t).r - 0.5; rgb = mat3( 1.164, 1.164, 1.164, 0, -0.213, "
    "2.112, 1.793, -0.533, 0) * yuv; gl_FragColor = vec4(rgb, 1); }";

} // namespace

const float VcVideoView::textureCoordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};

VcVideoView::VcVideoView(QWidget *parent) : QOpenGLWidget(parent), mutex(new QMutex)
{
    qRegisterMetaType<VcYUV420P *>();
    // Runs in the emitting thread before the queued call is posted.
    connect(
        this, &VcVideoView::updateYUV420PSignal, this,
        [this](VcYUV420P *yuv420p) {
            if (!yuv420p)
                return;
            QMutexLocker locker(&transitMutex);
            inTransit.insert(yuv420p);
        },
        Qt::DirectConnection);
    connect(this, &VcVideoView::updateYUV420PSignal, this, &VcVideoView::updateYUV420P);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
}

VcVideoView::~VcVideoView()
{
    disconnect(contextConnection);
    if (program || textures[0]) {
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
    {
        QMutexLocker locker(mutex);
        delete picture;
        picture = nullptr;
    }
    delete mutex;
    QMutexLocker locker(&transitMutex);
    qDeleteAll(inTransit);
    inTransit.clear();
}

void VcVideoView::updateYUV420P(VcYUV420P *yuv420p)
{
    {
        QMutexLocker transit(&transitMutex);
        inTransit.remove(yuv420p);
    }
    {
        QMutexLocker locker(mutex);
        delete picture;
        picture = yuv420p;
    }
    update();
}

bool VcVideoView::saveJpeg(const QString &path)
{
    QMutexLocker locker(mutex);
    if (!picture)
        return false;
    if (picture->isPacked())
        return writeYUV420PJpeg(picture->planes[0], picture->planes[1], picture->planes[2],
                                picture->width, picture->height, path) >= 0;
    // A decoder's frame keeps its padded rows; the writer takes packed planes.
    const VcYUV420P packed(picture->planes[0], picture->planes[1], picture->planes[2],
                           picture->width, picture->height, picture->strides[0],
                           picture->strides[1], picture->strides[2]);
    return writeYUV420PJpeg(packed.planes[0], packed.planes[1], packed.planes[2], packed.width,
                            packed.height, path) >= 0;
}

void VcVideoView::clearPicture()
{
    {
        QMutexLocker locker(mutex);
        cleared = true;
        delete picture;
        picture = nullptr;
    }
    update();
}

void VcVideoView::resumePicture()
{
    QMutexLocker locker(mutex);
    cleared = false;
}

QSizeF VcVideoView::fitQuad(int pictureWidth, int pictureHeight, int widgetWidth, int widgetHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || widgetWidth <= 0 || widgetHeight <= 0)
        return QSizeF(1, 1);
    const qint64 hW = qint64(pictureHeight) * widgetWidth;
    const qint64 wH = qint64(pictureWidth) * widgetHeight;
    if (hW < wH) // relatively wider than the widget: bands above and below
        return QSizeF(1, float(double(hW) / pictureWidth / widgetHeight));
    return QSizeF(float(double(wH) / pictureHeight / widgetWidth), 1);
}

void VcVideoView::initializeGL()
{
    QMutexLocker locker(mutex);
    initializeOpenGLFunctions();
    // A full-screen switch may give the widget a new context: the objects die with the old.
    disconnect(contextConnection);
    contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGL();
        doneCurrent();
    });
    initShaders();
    initTextures();
}

void VcVideoView::resizeGL(int, int) {}

GLuint VcVideoView::compileShader(GLenum type, const char *text)
{
    const GLuint shader = glCreateShader(type);
    const GLint length = GLint(strlen(text));
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        qDebug("shader does not compile: %s", log);
    }
    return shader;
}

void VcVideoView::initShaders()
{
    shaders[0] = compileShader(GL_VERTEX_SHADER, vertexShaderText);
    shaders[1] = compileShader(GL_FRAGMENT_SHADER, fragmentShaderText);
    program = glCreateProgram();
    glAttachShader(program, shaders[0]);
    glAttachShader(program, shaders[1]);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        qDebug("shader program does not link: %s", log);
    }
    glUseProgram(program);
}

void VcVideoView::initTextures()
{
    glUniform1i(glGetUniformLocation(program, "textureY"), 0);
    glUniform1i(glGetUniformLocation(program, "textureU"), 1);
    glUniform1i(glGetUniformLocation(program, "textureV"), 2);
    for (GLuint &texture : textures) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

void VcVideoView::releaseGL()
{
    QMutexLocker locker(mutex);
    if (textures[0])
        glDeleteTextures(3, textures);
    for (GLuint &shader : shaders) {
        if (shader)
            glDeleteShader(shader);
        shader = 0;
    }
    if (program)
        glDeleteProgram(program);
    program = 0;
    textures[0] = textures[1] = textures[2] = 0;
}

void VcVideoView::paintGL()
{
    const int ratio = metric(PdmDevicePixelRatio);
    QMutexLocker locker(mutex);
    // Something else may have drawn with this context since the last paint.
    glUseProgram(program);
    glViewport(0, 0, ratio * width(), ratio * height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    uploadTextures();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    const GLenum error = glGetError();
    if (error != 0)
        qDebug("glGetError() = %x", error);
    glFlush();
}

void VcVideoView::uploadTextures()
{
    // Planes are packed: each row is exactly as long as the plane is wide.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!picture || cleared) {
        setupVertices(width(), height());
        static const unsigned char black[4] = {0, 0, 0, 0};
        static const unsigned char neutral[1] = {0x80};
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     black);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     neutral);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, textures[2]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 1, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     neutral);
        return;
    }
    const int w = picture->width;
    const int h = picture->height;
    setupVertices(w, h);
    const int sizes[3][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Rows are handed over at the picture's own stride: no repacking.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, picture->strides[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, picture->planes[i]);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void VcVideoView::setupVertices(int w, int h)
{
    const QSizeF quad = fitQuad(w, h, width(), height());
    const float x = float(quad.width());
    const float y = float(quad.height());
    const float corners[8] = {-x, -y, x, -y, -x, y, x, y};
    std::memcpy(vertices, corners, sizeof vertices);
    const GLint vertexIn = glGetAttribLocation(program, "vertexIn");
    glEnableVertexAttribArray(GLuint(vertexIn));
    glVertexAttribPointer(GLuint(vertexIn), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    const GLint textureIn = glGetAttribLocation(program, "textureIn");
    glEnableVertexAttribArray(GLuint(textureIn));
    glVertexAttribPointer(GLuint(textureIn), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
    glUniform1i(glGetUniformLocation(program, "flip"), flip ? 1 : 0);
}
