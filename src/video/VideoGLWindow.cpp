/*
 * Draws one planar YUV picture with OpenGL as a textured quad on black, converts it to RGB in the
 * fragment shader and paints an overlay image on top. The setters only store state and ask for a
 * repaint; paintGL() then calls draw(), and grabPicture() runs the same draw() into an offscreen
 * framebuffer. Within draw(), setupVertices() has to come before upload(), since it picks the
 * sampling filter that upload() sets. The GL objects live as long as one context: initializeGL()
 * makes them, releaseGL() deletes them while that context is current, and draw() does nothing
 * while program is 0.
 */
#include "video/VideoGLWindow.h"

#include "config/DebugLog.h"
#include "media/VcYUV420P.h"
#include "video/VcVideoView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QInputEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <cstring>

namespace {

// Positions pass through unchanged, already in GL's -1 to 1 range. No matrix is involved: zooming
// moves the texture coordinates and mirroring moves the corners, both in setupVertices().
const char *vertexShaderText =
    "attribute vec4 vertexIn; attribute vec2 textureIn; varying vec2 textureOut; void "
    "main(void) { gl_Position = vertexIn; textureOut = textureIn; }";

// Limited-range video puts black at 16/255: the offset comes off before Y is scaled, or black
// shows as dark grey and whites clip. Then ColourAdjust's brightness, contrast and gamma (its
// formula, with its neutral values making it the identity).
const char *fragmentShaderText =
    "varying vec2 textureOut; uniform sampler2D textureY; uniform sampler2D textureU; uniform "
    "sampler2D textureV; uniform vec3 adjust; void main(void){ vec3 yuv; vec3 rgb; "
    "yuv.x = texture2D(textureY, textureOut).r - 0.0627451; "
    "yuv.y = texture2D(textureU, textureOut).r - 0.5; "
    "yuv.z = texture2D(textureV, textureOut).r - 0.5; rgb = mat3( 1.164, 1.164, 1.164, 0, "
    "-0.213, 2.112, 1.793, -0.533, 0) * yuv; "
    "rgb = clamp((rgb - 0.5) * adjust.y + 0.5 + adjust.x, 0.0, 1.0); "
    "rgb = pow(rgb, vec3(1.0 / adjust.z)); gl_FragColor = vec4(rgb, 1); }";

} // namespace

VideoGLWindow::VideoGLWindow(QObject *input) : QOpenGLWindow(NoPartialUpdate), input(input)
{
    // Keys stay with the widgets (shortcuts, the window's own keys).
    setFlag(Qt::WindowDoesNotAcceptFocus);
}

VideoGLWindow::~VideoGLWindow()
{
    // Goes first because the base class tears the context down after this body has run, and the
    // connected lambda would then use members that are already gone.
    disconnect(contextConnection);
    if (program || textures[0]) {
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

// The image is painted over the whole window, stretched to fit, after the picture; a null image
// leaves the picture bare.
void VideoGLWindow::setOverlay(const QImage &image)
{
    overlay = image;
    update();
}

// The part is in fractions of the picture, used directly as texture coordinates: (0, 0, 1, 1)
// shows all of it. The quad keeps its place, so zooming in only spreads a smaller part over the
// same area.
void VideoGLWindow::setView(const QRectF &part, const ColourAdjust &adjust)
{
    if (part == visible && adjust == colour)
        return;
    visible = part;
    colour = adjust.bounded();
    update();
}

// Keeps the pointer, not a copy. The planes are read at each later paint or grab, so the picture
// must stay alive until another one, or null for black, is set here.
void VideoGLWindow::setPicture(const VcYUV420P *newPicture)
{
    picture = newPicture;
    update();
}

// Input that passInput() takes goes no further; the rest gets the window's usual handling.
bool VideoGLWindow::event(QEvent *e)
{
    return passInput(input, e) || QOpenGLWindow::event(e);
}

void VideoGLWindow::initializeGL()
{
    initializeOpenGLFunctions();
    // OpenGL ES 2 has no GL_UNPACK_ROW_LENGTH, so there upload() sends padded planes row by row.
    rowLength = !context()->isOpenGLES() || context()->format().majorVersion() >= 3;
    // A new context (the window moved, or the old one was lost) starts without objects.
    disconnect(contextConnection);
    contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGL();
        doneCurrent();
    });
    // Order matters: initTextures() sets uniforms, which needs the program that initShaders()
    // leaves in use.
    initShaders();
    initTextures();
}

// A failed compile is only logged. The handle is returned either way, so releaseGL() can delete
// it, and the failure shows again when the program is linked.
GLuint VideoGLWindow::compileShader(GLenum type, const char *text)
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
        qCDebug(lcDashcam, "shader does not compile: %s", log);
    }
    return shader;
}

void VideoGLWindow::initShaders()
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
        qCDebug(lcDashcam, "shader program does not link: %s", log);
    }
    glUseProgram(program);
}

void VideoGLWindow::initTextures()
{
    // Ties each sampler to a texture unit: plane 0 (Y) to unit 0, U to 1 and V to 2, the same
    // numbering upload() uses.
    glUniform1i(glGetUniformLocation(program, "textureY"), 0);
    glUniform1i(glGetUniformLocation(program, "textureU"), 1);
    glUniform1i(glGetUniformLocation(program, "textureV"), 2);
    glGenTextures(3, textures);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    filter = GL_LINEAR;
    // Size zero means no storage yet, so the first upload of each plane allocates it.
    std::memset(textureSizes, 0, sizeof textureSizes);
}

// Needs the owning context current. Everything is zeroed after deletion, so a second call does
// nothing, and stale sizes cannot make upload() skip the allocation in a new context.
void VideoGLWindow::releaseGL()
{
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
    std::memset(textureSizes, 0, sizeof textureSizes);
}

void VideoGLWindow::paintGL()
{
    const qreal ratio = devicePixelRatio();
    draw(int(width() * ratio), int(height() * ratio));
    // Records the time of the picture just drawn, or -1 for black.
    painted = picture && picture->planes[0] ? picture->pts : -1;
}

QImage VideoGLWindow::grabPicture(bool withOverlay)
{
    if (!isExposed() && !context())
        return QImage();
    makeCurrent();
    if (!program)
        return QImage();
    const qreal ratio = devicePixelRatio();
    // Logical size times the pixel ratio, cut to whole pixels: 641 at 1.5 gives 961. At least 1 by
    // 1, as a framebuffer cannot be empty.
    const QSize size(qMax(1, int(width() * ratio)), qMax(1, int(height() * ratio)));
    QOpenGLFramebufferObject target(size);
    target.bind();
    // The overlay's GL painter draws to the window's own framebuffer: here it is put over the
    // image instead.
    draw(size.width(), size.height(), false);
    target.release();
    QImage image = target.toImage();
    doneCurrent();
    if (withOverlay && !overlay.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(0, 0), image.size()), overlay);
    }
    return image;
}

void VideoGLWindow::draw(int width, int height, bool withOverlay)
{
    if (!program)
        return;
    glUseProgram(program);
    // The overlay's painter may have left its own state: a vertex buffer bound would make the
    // quad's client-side arrays read as offsets into it (a stretched grey picture).
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Black stays black without a picture, whatever the adjustment.
    const bool shown = picture && picture->planes[0];
    const ColourAdjust used = shown ? colour : ColourAdjust();
    glUniform3f(glGetUniformLocation(program, "adjust"), GLfloat(used.brightness),
                GLfloat(used.contrast), GLfloat(used.gamma));
    // Rows are packed by the byte. With GL's default alignment of 4, a row of 5 bytes would be
    // taken to occupy 8, and the picture would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!shown) {
        setupVertices(0, 0, width, height);
        static const uint8_t black[4] = {0, 0, 0, 0};
        static const uint8_t neutral[1] = {0x80};
        upload(0, 2, 2, 2, black);
        // Chroma 0x80 is the colourless middle. Luma 0 gives (0 - 0.0627) * 1.164 = -0.073 in the
        // shader, which the clamp turns into black.
        upload(1, 1, 1, 1, neutral);
        upload(2, 1, 1, 1, neutral);
    } else {
        const int w = picture->width, h = picture->height;
        setupVertices(w, h, width, height);
        upload(0, w, h, picture->strides[0], picture->planes[0]);
        upload(1, w / 2, h / 2, picture->strides[1], picture->planes[1]);
        upload(2, w / 2, h / 2, picture->strides[2], picture->planes[2]);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    const GLenum error = glGetError();
    if (error != 0)
        qCDebug(lcDashcam, "glGetError() = %x", error);
    if (withOverlay && !overlay.isNull()) {
        // The painter expects GL's defaults where it does not set them itself.
        for (const char *attribute : {"vertexIn", "textureIn"})
            glDisableVertexAttribArray(GLuint(glGetAttribLocation(program, attribute)));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        // The device is sized in physical pixels while the painter works in logical ones, hence
        // the division: 1920 pixels at a ratio of 1.5 are 1280 units wide.
        QOpenGLPaintDevice device(width, height);
        device.setDevicePixelRatio(devicePixelRatio());
        QPainter painter(&device);
        painter.drawImage(QRectF(0, 0, width / devicePixelRatio(), height / devicePixelRatio()),
                          overlay);
    }
}

// Sends one plane to its texture unit. Storage is allocated only when the size differs from the
// last upload, so a run of equally sized pictures just overwrites the pixels.
void VideoGLWindow::upload(int plane, int width, int height, int stride, const uint8_t *bytes)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + plane));
    glBindTexture(GL_TEXTURE_2D, textures[plane]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (width <= 0 || height <= 0)
        return;
    int *size = textureSizes[plane];
    if (size[0] != width || size[1] != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, nullptr);
        size[0] = width;
        size[1] = height;
    }
    if (rowLength) {
        // Rows are handed over at the picture's own stride: no repacking.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                        bytes);
        // Back to tightly packed rows, so that the stride does not affect later uploads by other
        // code in this context, such as the overlay's painter.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return;
    }
    // Each row starts a full stride after the last, which skips the padding: with width 1918 and
    // stride 1920, row 1 starts at byte 1920.
    for (int row = 0; row < height; ++row)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, width, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                        bytes + size_t(row) * size_t(stride));
}

void VideoGLWindow::setMirrored(bool on)
{
    if (on == mirrored)
        return;
    mirrored = on;
    update();
}

// Sets the quad's corners, texture coordinates and sampling filter. The attribute pointers refer
// to the member arrays, which GL reads only at glDrawArrays(), so local arrays would be gone by
// then.
void VideoGLWindow::setupVertices(int pictureWidth, int pictureHeight, int width, int height)
{
    const QSizeF quad = VcVideoView::fitQuad(pictureWidth, pictureHeight, width, height);
    // Nearest sampling costs less and looks the same while the picture is not enlarged.
    const bool enlarged =
        pictureWidth > 0 && quad.width() * width > pictureWidth * visible.width() + 0.5;
    filter = enlarged ? GL_LINEAR : GL_NEAREST;
    const float x = float(quad.width());
    const float y = float(quad.height());
    const float m = mirrored ? -1.0f : 1.0f;
    // Strip order: bottom left, bottom right, top left, top right. Mirroring negates x only, so
    // the left edge of the visible part lands on the right.
    const float corners[8] = {-x * m, -y, x * m, -y, -x * m, y, x * m, y};
    std::memcpy(vertices, corners, sizeof vertices);
    // Rows run downwards in the textures, upwards in GL: the quad's bottom takes the part's.
    const float l = float(visible.left()), r = float(visible.right());
    const float t = float(visible.top()), b = float(visible.bottom());
    const float texture[8] = {l, b, r, b, l, t, r, t};
    std::memcpy(textureCoordinates, texture, sizeof textureCoordinates);
    const GLint vertexIn = glGetAttribLocation(program, "vertexIn");
    glEnableVertexAttribArray(GLuint(vertexIn));
    glVertexAttribPointer(GLuint(vertexIn), 2, GL_FLOAT, GL_FALSE, 0, vertices);
    const GLint textureIn = glGetAttribLocation(program, "textureIn");
    glEnableVertexAttribArray(GLuint(textureIn));
    glVertexAttribPointer(GLuint(textureIn), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
}

#include "moc_VideoGLWindow.cpp"
