/*
 * Settles through environment variables, and if need be one OpenGL probe, whether pictures are
 * drawn by OpenGL or on the CPU. prepareDrawing() sets the variables or the context sharing first;
 * drawPicturesOnCpu() later reads them and makes a throwaway context only when they leave the
 * question open. The device check looks at nodes under /dev without loading GL.
 */
#include "video/SoftwareRenderer.h"

#include "config/DebugLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

bool softwareOrNoGL()
{
    QOpenGLContext context;
    if (!context.create())
        return true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return true;
    const auto *text = context.functions()->glGetString(GL_RENDERER);
    const QByteArray renderer = text ? QByteArray(reinterpret_cast<const char *>(text)) : "";
    context.doneCurrent();
    qCDebug(lcDashcam, "GL renderer: %s", renderer.constData());
    for (const char *software : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.contains(software))
            return true;
    // A driver that gives no name counts as software.
    return renderer.isEmpty();
}

} // namespace

void limitSoftwareRendererThreads()
{
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArray("0"));
}

bool gpuMayDraw()
{
    const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!software.isEmpty() && software != "0")
        return false;
    // Device nodes are not regular files, so QDir lists them only with the System filter.
    if (!QDir("/dev/dri").entryList({"renderD*", "card*"}, QDir::System).isEmpty())
        return true;
    return QFileInfo::exists("/dev/nvidiactl");
}

void prepareDrawing()
{
    limitSoftwareRendererThreads();
    if (qgetenv("DASHCAM_PICTURE_DRAWING") != "gl" && !gpuMayDraw() &&
        !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        // drawPicturesOnCpu() reads this value back and answers true without creating a context.
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        return;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool drawPicturesOnCpu()
{
    const QByteArray chosen = qgetenv("DASHCAM_PICTURE_DRAWING");
    if (chosen == "gl")
        return false;
    if (chosen == "image")
        return true;
    // No GL at all (see prepareDrawing): nothing to ask.
    if (qgetenv("QT_XCB_GL_INTEGRATION") == "none")
        return true;
    // Static, so the probe runs at most once, and only when no variable has decided.
    static const bool software = softwareOrNoGL();
    return software;
}
