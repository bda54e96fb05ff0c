// Arbitrary bytes through the dispatcher over the embedded camera forms and through each sidecar
// reader, all over one memory source per reader, and through the SEI and telemetry message
// readers. A track holds no more samples than its bytes.
#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"
#include "gps/SeiMessages.h"
#include "gps/SidecarTracks.h"
#include "gps/TeslaTelemetry.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void dropDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void check(bool found, const Track &track, size_t size)
{
    if (found != !track.isEmpty() || size_t(track.samples.size()) > size ||
        (found && track.form.isEmpty()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(dropDebug);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        MemoryByteSource source(bytes);
        Track track;
        check(readEmbeddedTrack(source, track), track, size);
    }
    using Reader = bool (*)(ByteSource &, Track &);
    static const Reader sidecars[] = {
        readBlackVueGpsSidecar, readBlackVue3gfSidecar, read70maiCsv,
        readNmeaSidecar,        readGpxSidecar,         readEscortMap,
    };
    for (const Reader read : sidecars) {
        MemoryByteSource source(bytes);
        Track track;
        check(read(source, track), track, size);
    }
    MemoryByteSource source(bytes);
    Track track;
    check(read70maiCsvForVideo(source, QStringLiteral("NO20260427-024354-000037F.MP4"), track),
          track, size);
    placeByClock(track, clipStartFromName(QString::fromLatin1(bytes.left(64))));
    // The bytes as one SEI unit and as one telemetry payload: a valid video track is rare in
    // fuzzed input, so the unit and message readers are driven directly too.
    for (const QByteArray &payload : seiPayloads(nalPayload(bytes, 1), kSeiUserDataUnregistered)) {
        TrackSample sample;
        decodeTeslaTelemetry(payload, sample);
    }
    TrackSample sample;
    decodeTeslaTelemetry(bytes, sample);
    return 0;
}
