/*
 * Scales samples one by one in a loop chosen by sample type and width, returning false before any
 * write when no loop fits. Samples pass through memcpy because the byte buffers need not be
 * aligned for the sample type.
 */
#include "media/SampleGain.h"

#include <QtGlobal>

#include <cstring>

bool scaleSamples(const char *data, char *out, int length, const QAudioFormat &format, float gain)
{
    const int size = format.sampleSize();
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        if (size == 16) {
            // Stopping at i + 1 < length keeps the read and write inside the buffers when the
            // length is odd.
            for (int i = 0; i + 1 < length; i += 2) {
                qint16 sample;
                std::memcpy(&sample, data + i, 2);
                sample = qint16(float(sample) * gain);
                std::memcpy(out + i, &sample, 2);
            }
            return true;
        }
        if (size == 32) {
            for (int i = 0; i + 3 < length; i += 4) {
                qint32 sample;
                std::memcpy(&sample, data + i, 4);
                // A float holds 24 significant bits, so double is needed to keep the low bits of a
                // 32 bit sample.
                sample = qint32(double(sample) * gain);
                std::memcpy(out + i, &sample, 4);
            }
            return true;
        }
        return false;
    case QAudioFormat::UnSignedInt:
        if (size != 8)
            return false;
        for (int i = 0; i < length; ++i)
            out[i] = char(quint8(128 + (int(quint8(data[i])) - 128) * gain));
        // Silence is 128 here, so the gain applies to the distance from it: 228 at gain 0.5
        // becomes 128 + 50 = 178.
        return true;
    case QAudioFormat::Float:
        if (size == 32) {
            for (int i = 0; i + 3 < length; i += 4) {
                float sample;
                std::memcpy(&sample, data + i, 4);
                sample *= gain;
                std::memcpy(out + i, &sample, 4);
            }
            return true;
        }
        if (size == 64) {
            for (int i = 0; i + 7 < length; i += 8) {
                double sample;
                std::memcpy(&sample, data + i, 8);
                sample *= gain;
                std::memcpy(out + i, &sample, 8);
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}
