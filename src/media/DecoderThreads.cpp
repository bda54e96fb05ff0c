/*
 * Limits the core count to one through four, so 0 or -1 also gives one thread.
 */
#include "media/DecoderThreads.h"

int decoderThreadCount(int cores)
{
    if (cores <= 1)
        return 1;
    return cores < 4 ? cores : 4;
}
