// Arbitrary bytes as a region file: whatever reads must write and read back the same regions,
// every key in time order with a box that has an area.
#include "blur/RegionFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Qt 5.15's JSON parser loses a little memory on an object that repeats a key; that is Qt's,
// not the reader's, and would end every run at the first such input.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    std::vector<BlurRegion> first;
    QString error;
    if (!regionsFromJson(bytes, &first, &error))
        return 0;
    for (const BlurRegion &region : first) {
        for (size_t i = 0; i < region.keys.size(); ++i) {
            const QRectF &box = region.keys[i].box;
            if (!(box.width() > 0 && box.height() > 0) || !std::isfinite(region.keys[i].t) ||
                (i > 0 && !(region.keys[i - 1].t < region.keys[i].t)))
                std::abort();
        }
    }
    std::vector<BlurRegion> second;
    if (!regionsFromJson(regionsToJson(first), &second, &error) || second.size() != first.size())
        std::abort();
    for (size_t r = 0; r < first.size(); ++r) {
        if (second[r].keys.size() != first[r].keys.size() || second[r].name != first[r].name)
            std::abort();
    }
    return 0;
}
