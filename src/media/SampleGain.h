#pragma once

#include <QAudioFormat>

// Copies `length` bytes of interleaved samples of `format` from `in` to `out`, each sample
// multiplied by `gain` (0 to 1). Signed 16 and 32 bit, unsigned 8 bit, float and double; false
// (nothing written) for any other format. A trailing partial sample is left unwritten.
bool scaleSamples(const char *in, char *out, int length, const QAudioFormat &format, float gain);
