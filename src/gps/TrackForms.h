#pragma once
// The table of the camera GPS storage forms: every form the player reads, embedded in the
// recording, in a sidecar file beside it, or in a log on the card, with how it is recognised and
// how it is read. Dispatch (readTrack), --identify, --export-track, the tests and the fuzz
// target all walk this one table, so a new camera is a row and a reader.
//
// Adding a form:
//  1. Write its reader, `bool readX(ByteSource &, Track &)` (see CameraReaders.h for what a
//     reader promises), and its recogniser, `bool recogniseX(ByteSource &)`: true when the file
//     carries the form, judged from the box structure, the track index (hdlr, stsd), the first
//     samples or the first / last bytes, never from the whole track. It may say yes where the
//     reader then finds nothing; it must not say no where the reader would find a track. Judge
//     by the first sample or record that reads as the form (see trackreading::firstSampleWhere),
//     not the very first: cameras start with empty, zero or no-fix rows.
//  2. Add a row to kTrackForms in TrackForms.cpp (a "freeGPS" block dialect is a row of
//     FreeGpsDialects.h instead, which the table takes in before Novatek's own row), at the place
//     in the order that keeps it from claiming another form's files (the comment above the table
//     says why each one sits where it does): {"form-id", TrackCarrier::..., "suffixes", "how it is
//     recognised", recogniseX, plainReader<readX>}. The id is what Track::form says after reading
//     (the reader sets it, or the dispatch sets it from the row). Sidecars list the file suffixes
//     they come under.
//  3. Give tests/fixtures/TrackFormFixtures.cpp a small file of the form (formFiles()): the
//     table-driven tests and the fuzz corpus then cover recognising, reading and hostile bytes.
//  4. Name the form and its maker in the README's table of forms.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// Where a form's bytes are.
enum class TrackCarrier
{
    Embedded, // inside the recording
    Sidecar,  // a file beside the recording with its base name
    CardLog,  // one log for many recordings, in the recording's folder or one above
};

// What a reader may need beyond the bytes: sidecars are placed on the recording's time line and a
// card log picks the recording's lines.
struct TrackContext
{
    qint64 clipStartMs = TrackSample::kNoClock; // the recording's start on its wall clock
    QString video;                              // the recording's file name, for card logs
};

struct TrackForm
{
    const char *id;
    TrackCarrier carrier;
    const char *suffixes;     // sidecars and logs: the file suffixes, lower case, space-separated
    const char *recognisedBy; // in words, for the table's readers and --identify's listing
    std::function<bool(ByteSource &source)> recognise;
    std::function<bool(ByteSource &source, const TrackContext &context, Track &track)> read;

    bool takesSuffix(const QString &suffix) const;
};

// A reader that needs no context, as a row's read function.
template <bool (*Read)(ByteSource &, Track &)>
bool plainReader(ByteSource &source, const TrackContext &, Track &track)
{
    return Read(source, track);
}

// Every form, in dispatch order.
const std::vector<TrackForm> &trackForms();
// The row of `id`, or nullptr.
const TrackForm *trackForm(const QString &id);
// Every sidecar and card-log suffix, in the order their files are tried.
const QStringList &sidecarSuffixes();

// The embedded form of `source`, the first row (in dispatch order) whose recogniser takes it;
// nullptr for none. Reads no track.
const TrackForm *identifyEmbedded(ByteSource &source);
// The form of a file by itself: a sidecar or log by its suffix and head, a recording by its
// embedded forms. What --identify prints.
const TrackForm *identifyFile(const QString &path);

// Reads `source` with the rows of `carrier` whose recogniser takes it (and, for sidecars, whose
// suffixes include `suffix`), in order: the first track with a fix after the phantom-fix gate,
// else the first with samples. `stop` is looked at between rows.
bool readForms(ByteSource &source, TrackCarrier carrier, const QString &suffix,
               const TrackContext &context, Track &track, const std::atomic<bool> *stop = nullptr);
