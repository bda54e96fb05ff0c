// The embedded camera forms in the order that keeps them from claiming each other. Kept apart
// from readTrack (which also runs the FFmpeg-based classic reader) so that the fuzz target can
// drive the whole dispatch over memory.
#include "gps/CameraReaders.h"
#include "gps/CameraTrack.h"
#include "gps/PhantomFixes.h"

namespace {

struct Form
{
    const char *id; // the form's name when its reader does not give one
    bool (*read)(ByteSource &, Track &);
};

// Each reader recognises its own markers strictly; the order only settles the overlaps:
// - boxes first: they are found by a short top-level walk, and a recording carries one form;
// - GoPro GPMF needs a first "gpmd" sample starting "DEVC", Wolfbox's "gpmd" never does, nor
//   do Vantrue's "FMAS" and Rove's enciphered text, each recognised by its own head;
// - the 40-byte SigmaStar rule needs every "ssmd" sample 40 bytes with its flags word, so it
//   goes before LigoGPS "ssmd" (131–184-byte samples, found by their literal), and Rove's
//   32-byte records need their date in every sample;
// - Garmin's "PNDM" magic before the Vueroid and Nextbase rules, neither of which may claim it;
// - Nextbase needs the exact 0x0120 prefix, zeros and "$GPRMC" at a fixed offset: before the
//   generic RMC text of the Thinkware cues, which would take its fix and lose the accelerometer;
// - the LigoGPS trailer sits after the last box of an otherwise ordinary MP4, Auto-Vox's
//   chunks too, found where the box walk meets a chunk name in place of a box size;
// - "gdat", Garmin's "uuid" and Kenwood's "udta" are boxes with their own marks;
// - MPEG-TS: the Novatek 44-byte record signature before LigoGPS PES text (a LigoGPS PES never
//   has that signature); both give up at once on bytes without the TS packet sync;
// - Novatek "freeGPS" last: its literal claims no other form's file, but without a moov index
//   it scans up to 20 MB of media data for the blocks, which every other form would pay first;
// - the single ISO 6709 position very last: a recording with a track shows its track.
const Form kForms[] = {
    {"blackvue", readBlackVueEmbedded},
    {"70mai-pro", read70maiProBox},
    {"gps0-camera", readGps0Camera},
    {"nextbase-gdat", readNextbaseGdat},
    {"garmin-uuid", readGarminUuid},
    {"kenwood-udta", readKenwoodUdta},
    {"gopro-gpmf", readGoProGpmf},
    {"wolfbox-gpmd", readWolfboxGpmd},
    {"vantrue-fmas", readVantrueFmas},
    {"rove-gpmd", readRoveGpmd},
    {"sigmastar-ssmd", readSigmaStarSsmd},
    {"rove-ssmd", readRoveSsmd},
    {"ligogps-ssmd", readLigoSsmd},
    {"garmin-pndm", readGarminPndm},
    {"vueroid", readVueroid},
    {"nextbase", readNextbaseCues},
    {"thinkware", readThinkwareCues},
    {"rvmi", readRvmi},
    {"ligogps-trailer", readLigoTrailer},
    {"autovox-trailer", readAutoVoxTrailer},
    {"novatek-ts", readNovatekTs},
    {"ligogps-ts", readLigoTs},
    {"novatek-freegps", readNovatekFreeGps},
    {"iso6709", readIso6709Position},
};

} // namespace

bool readEmbeddedTrack(ByteSource &source, Track &track, const std::atomic<bool> *stop)
{
    track = Track();
    Track fallback; // a form with samples but no fix, kept while a later form may have fixes
    for (const Form &form : kForms) {
        if (stop && stop->load())
            return false;
        Track candidate;
        if (!form.read(source, candidate) || candidate.isEmpty())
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
