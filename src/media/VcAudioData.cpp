/*
 * Allocates and frees the chunk's buffers; a skipped one stays null, which delete[] accepts.
 */
#include "media/VcAudioData.h"

VcAudioData::VcAudioData(int size0, int size1)
{
    const int sizes[2] = {size0, size1};
    for (int i = 0; i < 2; ++i) {
        if (sizes[i] > 0) {
            data[i] = new uint8_t[sizes[i]];
            size[i] = sizes[i];
        }
    }
}

VcAudioData::~VcAudioData()
{
    delete[] data[0];
    delete[] data[1];
}
