// Arbitrary subtitle text through both sentence parsers and the subtitle-event mend.
#include "gps/TrackLoader.h"
#include "gps/VcLocation.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A decoder's text ends at its first NUL; the copy gives the parser its terminator.
    const std::string text(reinterpret_cast<const char *>(data), size);

    VcLocation fix;
    int r = fix.parse(text.c_str());
    if (r != 0 && r != -1)
        std::abort();

    VcLocation mended;
    r = mended.parse(subtitleEventText(text.c_str()).constData());
    if (r != 0 && r != -1)
        std::abort();

    // The sentence parser also meets NUL bytes and any other character inside its text.
    VcLocation sentence;
    r = sentence.parseSentence(QString::fromUtf8(text.data(), int(text.size())));
    if (r != 0 && r != -1)
        std::abort();
    return 0;
}
