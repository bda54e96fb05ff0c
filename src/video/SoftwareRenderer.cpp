/*
 * Decides how pictures are drawn by making a throwaway GL context and searching its renderer
 * string for Mesa's software rasterisers. DASHCAM_PICTURE_DRAWING is consulted before that probe,
 * and limitSoftwareRendererThreads() has to run earlier still, since the probe itself creates a GL
 * context.
 */
#include "video/SoftwareRenderer.h"

#include "config/DebugLog.h"

#include <QByteArray>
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
    return renderer.isEmpty();
}

} // namespace

void limitSoftwareRendererThreads()
{
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArray("0"));
}

bool drawPicturesOnCpu()
{
    const QByteArray chosen = qgetenv("DASHCAM_PICTURE_DRAWING");
    if (chosen == "gl")
        return false;
    if (chosen == "image")
        return true;
    // The static runs the probe on the first call that gets past both overrides, so a forced
    // choice creates no context.
    static const bool software = softwareOrNoGL();
    return software;
}
