#pragma once
// Process start settings for Mesa's software renderer (llvmpipe). Without a GPU it rasterises
// the picture on a pool of threads, one per core: for a picture window that pool costs more in
// waking and sleeping each thread per picture than the drawing itself.

// Makes llvmpipe draw on the thread that issues the GL calls, unless the user has chosen a
// thread count (LP_NUM_THREADS). Read by Mesa's software renderer only; other drivers ignore
// it. Call before the first GL context is made.
void limitSoftwareRendererThreads();
