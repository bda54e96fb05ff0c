#pragma once
// Process start settings for Mesa's software renderer (llvmpipe). Without a GPU it rasterises
// the picture on a pool of threads, one per core: for a picture window that pool costs more in
// waking and sleeping each thread per picture than the drawing itself.

// Makes llvmpipe draw on the thread that issues the GL calls, unless the user has chosen a
// thread count (LP_NUM_THREADS). Read by Mesa's software renderer only; other drivers ignore
// it. Call before the first GL context is made.
void limitSoftwareRendererThreads();

// Whether this machine may have GL drawn by a GPU: a DRM device or an NVIDIA one exists and
// software drawing was not asked for (LIBGL_ALWAYS_SOFTWARE). Without, GL can only be a software
// renderer.
bool gpuMayDraw();

// The drawing set-up of a window program, before its QApplication: llvmpipe's threads limited;
// where no GPU may draw (and DASHCAM_PICTURE_DRAWING is not gl), the window system's GL is not
// loaded at all (QT_XCB_GL_INTEGRATION=none, unless the user chose one: Mesa's software
// renderer with LLVM is about 50 MB resident for nothing, pictures and the map being drawn on
// the CPU there); otherwise the GL contexts are shared, as the web engine beside GL windows
// needs.
void prepareDrawing();

// True when pictures are cheaper drawn on the CPU than through OpenGL: the GL here is a
// software renderer (Mesa's llvmpipe, softpipe or swrast), or there is none. The renderer is
// asked once per process; DASHCAM_PICTURE_DRAWING=gl or =image decides instead, on every call.
// GUI thread.
bool drawPicturesOnCpu();
