#pragma once
// Process start settings for Mesa's software renderer (llvmpipe). Without a GPU it rasterises
// the picture on a pool of threads, one per core: for a picture window that pool costs more in
// waking and sleeping each thread per picture than the drawing itself.

// Makes llvmpipe draw on the thread that issues the GL calls, unless the user has chosen a
// thread count (LP_NUM_THREADS). Read by Mesa's software renderer only; other drivers ignore
// it. Call before the first GL context is made.
void limitSoftwareRendererThreads();

// True when pictures are cheaper drawn on the CPU than through OpenGL: the GL here is a
// software renderer (Mesa's llvmpipe, softpipe or swrast), or there is none. The renderer is
// asked once per process; DASHCAM_PICTURE_DRAWING=gl or =image decides instead, on every call.
// GUI thread.
bool drawPicturesOnCpu();
