// Arbitrary files through the top-level box walk and the "gps0" record decoder. The loader
// takes a path, so each input is written to one temporary file first.
#include "gps/TrackLoader.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string inputPath;

void dropDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // One debug line per box would drown the fuzzer's own output.
    qInstallMessageHandler(dropDebug);
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_box_track.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    close(fd);
    inputPath = pattern;
    std::atexit([] { std::remove(inputPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(inputPath.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    QVector<VcLocation> track;
    const bool found = readBoxTrack(QString::fromStdString(inputPath), track);
    // A file holds at most one record per 32 bytes.
    if (found != !track.isEmpty() || size_t(track.size()) > size / 32)
        std::abort();
    return 0;
}
