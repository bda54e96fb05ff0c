// Arbitrary bytes through every row of the table of forms (recogniser and reader), through the
// embedded dispatch, through the card-log reader for one recording, each over a memory source of
// its own, and through the SEI and telemetry message readers. A track holds no more samples than
// its bytes, and a reader that finds one names its form.
#include "gps/CameraTrack.h"
#include "gps/SeiMessages.h"
#include "gps/SidecarTracks.h"
#include "gps/TeslaTelemetry.h"
#include "gps/TrackForms.h"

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
    if (found != !track.isEmpty() || size_t(track.samples.size()) > size)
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
        const bool found = readEmbeddedTrack(source, track);
        check(found, track, size);
        if (found && track.form.isEmpty())
            std::abort();
    }
    TrackContext context;
    context.clipStartMs = clipStartFromName(QString::fromLatin1(bytes.left(64)));
    for (const TrackForm &form : trackForms()) {
        MemoryByteSource source(bytes);
        form.recognise(source);
        Track track;
        check(form.read(source, context, track), track, size);
    }
    context.video = QStringLiteral("NO20260427-024354-000037F.MP4");
    for (const TrackForm &form : trackForms()) {
        if (form.carrier != TrackCarrier::CardLog)
            continue;
        MemoryByteSource source(bytes);
        Track track;
        check(form.read(source, context, track), track, size);
    }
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
