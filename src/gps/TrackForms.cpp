#include "gps/TrackForms.h"

#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"
#include "gps/FreeGpsDialects.h"
#include "gps/PhantomFixes.h"
#include "gps/SidecarTracks.h"
#include "gps/TrackLoader.h"

#include <QFileInfo>

namespace {

// ---- rows whose reader needs more than the bytes ------------------------------------------------

// NMEA text in subtitle cues, each fix at its cue's time.
bool readNmeaSubtitle(ByteSource &source, const TrackContext &, Track &track)
{
    return readSubtitleCues(source, track);
}

// The "gps0" box: the camera-form reader also reads course and altitude and drops cold-start
// and stale rows; the classic reading stays the answer where it does not take the box.
bool readGps0(ByteSource &source, const TrackContext &, Track &track)
{
    if (readGps0Camera(source, track) && !track.isEmpty())
        return true;
    QVector<VcLocation> locations;
    if (source.path().isEmpty() || !readBoxTrack(source.path(), locations))
        return false;
    track = trackFromLocations(locations, QStringLiteral("gps0"));
    // One row, one name: --identify and the export name the box alike however it was read.
    track.form = QStringLiteral("gps0-camera");
    return !track.isEmpty();
}

// Sidecars are placed on the recording's time line by their clock.
template <bool (*Read)(ByteSource &, Track &)>
bool placedReader(ByteSource &source, const TrackContext &context, Track &track)
{
    const bool found = Read(source, track);
    placeByClock(track, context.clipStartMs);
    return found;
}

bool readBlackVueGps(ByteSource &source, const TrackContext &context, Track &track)
{
    const bool found = readBlackVueGpsSidecar(source, track, context.clipStartMs);
    placeByClock(track, context.clipStartMs);
    return found;
}

// A 70mai log read for one recording gives that recording's lines; opened by itself, the whole
// card's, which no single recording's start places.
bool read70maiLog(ByteSource &source, const TrackContext &context, Track &track)
{
    if (context.video.isEmpty())
        return read70maiCsv(source, track);
    const bool found = read70maiCsvForVideo(source, context.video, track);
    placeByClock(track, context.clipStartMs);
    return found;
}

// The order settles the overlaps; each recogniser is strict about its own markers:
// - the classic forms first, as the player has always read them: NMEA text in subtitle cues,
//   then the top-level "gps0" box;
// - boxes next: they are found by a short top-level walk, and a recording carries one form
//   ("gdat", Garmin's "uuid" and Kenwood's "udta" each by its own mark);
// - GoPro GPMF needs a first "gpmd" sample starting "DEVC", Wolfbox's "gpmd" never does, nor
//   do Vantrue's FMAS records and Rove's enciphered text, each recognised by its own head;
// - the 40-byte SigmaStar rule needs every "ssmd" sample 40 bytes with its flags word, so it
//   goes before LigoGPS "ssmd" (131–184-byte samples, found by their literal), and Rove's
//   32-byte records need their own date;
// - Garmin's "PNDM" magic before the Vueroid and Nextbase rules, neither of which may claim it;
// - Nextbase needs the exact 0x0120 prefix, zeros and "$GPRMC" at a fixed offset: before the
//   generic RMC text of the Thinkware cues, which would take its fix and lose the accelerometer;
// - the LigoGPS trailer sits after the last box of an otherwise ordinary MP4, Auto-Vox's chunks
//   too, found where the box walk meets a chunk name in place of a box size;
// - MPEG-TS: the Novatek 44-byte record signature before LigoGPS PES text (a LigoGPS PES never
//   has that signature), then DOD's "$S" records and INNOVV's "A" + letters records, neither
//   of which a Novatek or LigoGPS PES holds at its place; all give up at once on bytes without
//   the TS packet sync;
// - Tesla SEI walks the NAL headers of the first pictures of a video track for its marker; it
//   shares no carrier with the forms before it, and is cheaper than the freeGPS scan;
// - Novatek "freeGPS" last: its literal claims no other form's file, but without a moov index
//   it looks for the blocks beside the picture and sound samples (or searches up to 20 MB of a
//   file without sample tables), which every other form would pay first;
// - the single ISO 6709 position after every track form: a recording with a track shows it;
// - sidecars in the order their files are tried: BlackVue .gps, NMEA, the 70mai log, GPX,
//   Escort .map, and the accelerometer-only .3gf last, since it has no fix.
const std::vector<TrackForm> kRows = {
    {"nmea-subtitle", TrackCarrier::Embedded, "",
     "a text track whose first cues hold $GxRMC text (FFmpeg's subtitle stream outside MP4)",
     recogniseSubtitleTrack, readNmeaSubtitle},
    {"gps0-camera", TrackCarrier::Embedded, "", "a top-level \"gps0\" box of 32-byte records",
     recogniseGps0Camera, readGps0},
    {"nextbase-gdat", TrackCarrier::Embedded, "", "a top-level \"gdat\" box of Base64 JSON",
     recogniseNextbaseGdat, plainReader<readNextbaseGdat>},
    {"garmin-uuid", TrackCarrier::Embedded, "", "a \"uuid\" box 9b630f8d-6374-40ec-…",
     recogniseGarminUuid, plainReader<readGarminUuid>},
    {"kenwood-udta", TrackCarrier::Embedded, "", "a \"udta\" box starting VIDEOUUU…",
     recogniseKenwoodUdta, plainReader<readKenwoodUdta>},
    {"blackvue-embedded", TrackCarrier::Embedded, "",
     "a top-level \"free\" box of BlackVue boxes with a \"gps \" child", recogniseBlackVueEmbedded,
     plainReader<readBlackVueEmbedded>},
    {"70mai-pro", TrackCarrier::Embedded, "", "a top-level \"GPS \" box", recognise70maiProBox,
     plainReader<read70maiProBox>},
    {"gopro-gpmf", TrackCarrier::Embedded, "", "a \"gpmd\" track whose first payload is DEVC",
     recogniseGoProGpmf, plainReader<readGoProGpmf>},
    {"wolfbox-gpmd", TrackCarrier::Embedded, "",
     "a \"gpmd\" track with a Wolfbox block row among its first samples", recogniseWolfboxGpmd,
     plainReader<readWolfboxGpmd>},
    {"vantrue-fmas", TrackCarrier::Embedded, "",
     "a \"gpmd\" track with an FMAS…SAMM record among its first samples", recogniseVantrueFmas,
     plainReader<readVantrueFmas>},
    {"rove-gpmd", TrackCarrier::Embedded, "",
     "a \"gpmd\" track with enciphered XKZD text among its first samples", recogniseRoveGpmd,
     plainReader<readRoveGpmd>},
    {"sigmastar-ssmd", TrackCarrier::Embedded, "",
     "an \"ssmd\" track of 40-byte samples with the flags word", recogniseSigmaStarSsmd,
     plainReader<readSigmaStarSsmd>},
    {"rove-ssmd", TrackCarrier::Embedded, "",
     "an \"ssmd\" track with a dated 32-byte record among its first samples", recogniseRoveSsmd,
     plainReader<readRoveSsmd>},
    {"ligogps-ssmd", TrackCarrier::Embedded, "",
     "an \"ssmd\" track with LIGOGPSINFO records among its first samples", recogniseLigoSsmd,
     plainReader<readLigoSsmd>},
    {"garmin-pndm", TrackCarrier::Embedded, "", "a text track of PNDM records", recogniseGarminPndm,
     plainReader<readGarminPndm>},
    {"vueroid", TrackCarrier::Embedded, "", "a tvxt/mp4s track of 72-byte rows", recogniseVueroid,
     plainReader<readVueroid>},
    {"nextbase", TrackCarrier::Embedded, "", "a tx3g track of 0x0120/0x0416-byte structs",
     recogniseNextbaseCues, plainReader<readNextbaseCues>},
    {"thinkware", TrackCarrier::Embedded, "", "a tx3g track of gsensori / RMC cues",
     recogniseThinkwareCues, plainReader<readThinkwareCues>},
    {"rvmi", TrackCarrier::Embedded, "", "an \"RVMI\" track of tReV/gReV/sReV samples",
     recogniseRvmi, plainReader<readRvmi>},
    {"ligogps-trailer", TrackCarrier::Embedded, "",
     "the file ends in a \"####\" (or ****, &&&&) footer and its size", recogniseLigoTrailer,
     plainReader<readLigoTrailer>},
    {"autovox-trailer", TrackCarrier::Embedded, "",
     "gpsa/gps0/gsen chunks where the box walk expects the next box", recogniseAutoVoxTrailer,
     plainReader<readAutoVoxTrailer>},
    {"novatek-ts", TrackCarrier::Embedded, "",
     "MPEG-TS with a private_stream_2 PES holding the Novatek record", recogniseNovatekTs,
     plainReader<readNovatekTs>},
    {"ligogps-ts", TrackCarrier::Embedded, "",
     "MPEG-TS with a private_stream_2 PES of LigoGPS text", recogniseLigoTs,
     plainReader<readLigoTs>},
    {"dod-ts", TrackCarrier::Embedded, "",
     "MPEG-TS with a private_stream_2 PES of \"$S\" records from body offset 32", recogniseDodTs,
     plainReader<readDodTs>},
    {"innovv-ts", TrackCarrier::Embedded, "",
     "MPEG-TS with a private_stream_2 PES of INNOVV records", recogniseInnovvTs,
     plainReader<readInnovvTs>},
    {"tesla-sei", TrackCarrier::Embedded, "",
     "user-data SEI (0x42… 0x69 + protobuf) in the first pictures of an H.264/H.265 track",
     recogniseTeslaSei, plainReader<readTeslaSei>},
    // The freeGPS block dialects of FreeGpsDialects.h come in here (see trackForms()).
    {"novatek-freegps", TrackCarrier::Embedded, "",
     "\"freeGPS \" blocks, through the moov \"gps \" index or found beside the samples",
     [](ByteSource &source) {
         const char *form = freeGpsFormOf(source);
         return form && qstrcmp(form, "novatek-freegps") == 0;
     },
     plainReader<readNovatekFreeGps>},
    {"iso6709", TrackCarrier::Embedded, "", "a moov/udta/\"©xyz\" position (one point)",
     recogniseIso6709Position, plainReader<readIso6709Position>},

    {"blackvue-gps-sidecar", TrackCarrier::Sidecar, "gps", "RMC lines, with [ms] stamps or not",
     recogniseNmeaText, readBlackVueGps},
    {"nmea-sidecar", TrackCarrier::Sidecar, "nmea txt gpx", "RMC lines", recogniseNmeaText,
     placedReader<readNmeaSidecar>},
    {"70mai-v02-sidecar", TrackCarrier::Sidecar, "txt", "a first line \"$V02\"", recognise70maiCsv,
     read70maiLog},
    {"gpx-sidecar", TrackCarrier::Sidecar, "gpx", "XML", recogniseGpx,
     placedReader<readGpxSidecar>},
    {"escort-map-sidecar", TrackCarrier::Sidecar, "map", "\"A,DDMMYY,hhmmss,…\" records",
     recogniseEscortMap, placedReader<readEscortMap>},
    {"blackvue-3gf-sidecar", TrackCarrier::Sidecar, "3gf", "10-byte accelerometer records",
     recogniseBlackVue3gf, placedReader<readBlackVue3gfSidecar>},

    {"70mai-v02-sidecar", TrackCarrier::CardLog, "txt",
     "GPSData*.txt (often hidden) in the folder or up to three above, first line \"$V02\"",
     recognise70maiCsv, read70maiLog},
};

// The rows with a row for each freeGPS dialect before Novatek's own: each is recognised by the
// first blocks a dialect decodes, and read by that dialect alone.
std::vector<TrackForm> withFreeGpsDialects()
{
    std::vector<TrackForm> rows;
    for (const TrackForm &row : kRows) {
        if (qstrcmp(row.id, "novatek-freegps") == 0) {
            for (const FreeGpsDialect &d : freeGpsDialects()) {
                const FreeGpsDialect *dialect = &d;
                rows.push_back({d.form, TrackCarrier::Embedded, "",
                                "\"freeGPS \" blocks whose first decodable one is of this dialect",
                                [dialect](ByteSource &source) {
                                    const char *form = freeGpsFormOf(source);
                                    return form && qstrcmp(form, dialect->form) == 0;
                                },
                                [dialect](ByteSource &source, const TrackContext &, Track &track) {
                                    return readFreeGpsDialect(source, track, *dialect);
                                }});
            }
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

bool TrackForm::takesSuffix(const QString &suffix) const
{
    const QString lower = suffix.toLower();
    if (lower.isEmpty())
        return false;
    for (const QString &s : QString::fromLatin1(suffixes).split(' ', Qt::SkipEmptyParts))
        if (s == lower)
            return true;
    return false;
}

const std::vector<TrackForm> &trackForms()
{
    static const std::vector<TrackForm> forms = withFreeGpsDialects();
    return forms;
}

const TrackForm *trackForm(const QString &id)
{
    for (const TrackForm &form : trackForms())
        if (id == QLatin1String(form.id))
            return &form;
    return nullptr;
}

const QStringList &sidecarSuffixes()
{
    static const QStringList suffixes = [] {
        QStringList all;
        for (const TrackForm &form : trackForms())
            if (form.carrier == TrackCarrier::Sidecar)
                for (const QString &s :
                     QString::fromLatin1(form.suffixes).split(' ', Qt::SkipEmptyParts))
                    if (!all.contains(s))
                        all << s;
        return all;
    }();
    return suffixes;
}

const TrackForm *identifyEmbedded(ByteSource &source)
{
    for (const TrackForm &form : trackForms())
        if (form.carrier == TrackCarrier::Embedded && form.recognise(source))
            return &form;
    return nullptr;
}

const TrackForm *identifyFile(const QString &path)
{
    FileByteSource source(path);
    if (!source.isOpen())
        return nullptr;
    const QString suffix = QFileInfo(path).suffix();
    if (sidecarSuffixes().contains(suffix.toLower())) {
        for (const TrackForm &form : trackForms())
            if (form.carrier == TrackCarrier::Sidecar && form.takesSuffix(suffix) &&
                form.recognise(source))
                return &form;
        return nullptr;
    }
    return identifyEmbedded(source);
}

bool readForms(ByteSource &source, TrackCarrier carrier, const QString &suffix,
               const TrackContext &context, Track &track, const std::atomic<bool> *stop)
{
    track = Track();
    Track fallback; // a form with samples but no fix, kept while a later form may have fixes
    for (const TrackForm &form : trackForms()) {
        if (form.carrier != carrier ||
            (carrier != TrackCarrier::Embedded && !form.takesSuffix(suffix)))
            continue;
        if (stop && stop->load())
            return false;
        if (!form.recognise(source))
            continue;
        Track candidate;
        if (!form.read(source, context, candidate) || candidate.isEmpty())
            continue;
        if (candidate.form.isEmpty())
            candidate.form = QString::fromLatin1(form.id);
        // A form misread as this one gives fixes at 0/0 or scattered: not a reason to stop.
        markPhantomFixes(candidate);
        if (candidate.validCount() > 0) {
            track = std::move(candidate);
            return true;
        }
        if (fallback.isEmpty())
            fallback = std::move(candidate);
    }
    track = std::move(fallback);
    return !track.isEmpty();
}
