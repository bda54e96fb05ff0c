#pragma once
// One reader per camera storage form. Each recognises its form by strict markers, reads only
// what it needs, bounds every size it takes from the file, and returns false (leaving `track`
// empty) when the form is not there. On success `track.form` names the form and `samples`
// holds every slot in recording order, no-fix slots as invalid samples.
//
// Beside each reader its recogniser: whether the file carries the form, from its box structure,
// its track index and the first samples or bytes that read as it, never from the whole track.
// The table of forms (TrackForms.h) pairs them.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"

// Novatek "freeGPS" blocks in MP4/MOV: binary float records, 70mai int32 records, NMEA text,
// XOR-0xAA text.
bool readNovatekFreeGps(ByteSource &source, Track &track);
// Novatek records in MPEG-TS private_stream_2 PES.
bool readNovatekTs(ByteSource &source, Track &track);
// BlackVue NMEA in the "gps " child of a top-level "free" box.
bool readBlackVueEmbedded(ByteSource &source, Track &track);
// 70mai Pro top-level "GPS " box.
bool read70maiProBox(ByteSource &source, Track &track);
// LigoGPS: MP4 "ssmd" track, MPEG-TS PES, file trailer.
bool readLigoSsmd(ByteSource &source, Track &track);
bool readLigoTs(ByteSource &source, Track &track);
bool readLigoTrailer(ByteSource &source, Track &track);
// The "gps0" box as cameras write it (Navitel, iBOX and relatives).
bool readGps0Camera(ByteSource &source, Track &track);

// Thinkware subtitle cues (NMEA without "$", older "$GxRMC" + NUL).
bool readThinkwareCues(ByteSource &source, Track &track);
// GoPro GPMF in the "gpmd" track: GPS5 and GPS9.
bool readGoProGpmf(ByteSource &source, Track &track);
// Garmin PNDM in a text track.
bool readGarminPndm(ByteSource &source, Track &track);
// Nextbase binary subtitle cues.
bool readNextbaseCues(ByteSource &source, Track &track);
// Vueroid 72-byte samples (tvxt handler, mp4s entry).
bool readVueroid(ByteSource &source, Track &track);
// SigmaStar 40-byte "ssmd" samples.
bool readSigmaStarSsmd(ByteSource &source, Track &track);
// Wolfbox / Redtiger "gpmd" track that is not GPMF.
bool readWolfboxGpmd(ByteSource &source, Track &track);
// "RVMI" data track of re-exported clips.
bool readRvmi(ByteSource &source, Track &track);
// Rove Stealth 4K XOR text in "gpmd"; Rove R2-4K 32-byte "ssmd" records.
bool readRoveGpmd(ByteSource &source, Track &track);
bool readRoveSsmd(ByteSource &source, Track &track);
// Vantrue N2S "FMAS" records in "gpmd".
bool readVantrueFmas(ByteSource &source, Track &track);
// DOD LS600W "$S" records and INNOVV records in MPEG-TS private PES.
bool readDodTs(ByteSource &source, Track &track);
bool readInnovvTs(ByteSource &source, Track &track);
// Garmin DriveAssist "uuid" box of 20-byte big-endian records.
bool readGarminUuid(ByteSource &source, Track &track);
// Kenwood DRV-A301W "udta" text records.
bool readKenwoodUdta(ByteSource &source, Track &track);
// Auto-Vox RIFF-style chunks after the last box.
bool readAutoVoxTrailer(ByteSource &source, Track &track);
// Nextbase "gdat": Base64 of a JSON track.
bool readNextbaseGdat(ByteSource &source, Track &track);
// The single ISO 6709 position of moov/udta/"©xyz": one sample.
bool readIso6709Position(ByteSource &source, Track &track);
// Tesla telemetry in the user-data SEI of each picture (H.264 and H.265 in MP4).
bool readTeslaSei(ByteSource &source, Track &track);

// Sidecar files, given the sidecar's own bytes.
bool readBlackVueGpsSidecar(ByteSource &source, Track &track); // .gps
bool readBlackVue3gfSidecar(ByteSource &source, Track &track); // .3gf (accelerometer only)
bool read70maiCsv(ByteSource &source, Track &track);           // GPSData*.txt "$V02"
bool readNmeaSidecar(ByteSource &source, Track &track);        // .NMEA .nmea .gps .txt
bool readGpxSidecar(ByteSource &source, Track &track);         // .gpx
bool readEscortMap(ByteSource &source, Track &track);          // .map

// The recognisers, in the order of the readers above.
bool recogniseNovatekFreeGps(ByteSource &source);
bool recogniseNovatekTs(ByteSource &source);
bool recogniseBlackVueEmbedded(ByteSource &source);
bool recognise70maiProBox(ByteSource &source);
bool recogniseLigoSsmd(ByteSource &source);
bool recogniseLigoTs(ByteSource &source);
bool recogniseLigoTrailer(ByteSource &source);
bool recogniseGps0Camera(ByteSource &source);
bool recogniseThinkwareCues(ByteSource &source);
bool recogniseGoProGpmf(ByteSource &source);
bool recogniseGarminPndm(ByteSource &source);
bool recogniseNextbaseCues(ByteSource &source);
bool recogniseVueroid(ByteSource &source);
bool recogniseSigmaStarSsmd(ByteSource &source);
bool recogniseWolfboxGpmd(ByteSource &source);
bool recogniseRvmi(ByteSource &source);
bool recogniseRoveGpmd(ByteSource &source);
bool recogniseRoveSsmd(ByteSource &source);
bool recogniseVantrueFmas(ByteSource &source);
bool recogniseGarminUuid(ByteSource &source);
bool recogniseKenwoodUdta(ByteSource &source);
bool recogniseAutoVoxTrailer(ByteSource &source);
bool recogniseNextbaseGdat(ByteSource &source);
bool recogniseIso6709Position(ByteSource &source);
bool recogniseDodTs(ByteSource &source);
bool recogniseInnovvTs(ByteSource &source);
bool recogniseTeslaSei(ByteSource &source);
bool recogniseNmeaText(ByteSource &source);    // .gps .nmea, and NMEA under .txt or .gpx
bool recognise70maiCsv(ByteSource &source);    // "$V02" first
bool recogniseGpx(ByteSource &source);         // XML
bool recogniseEscortMap(ByteSource &source);   // "A,DDMMYY,…" records
bool recogniseBlackVue3gf(ByteSource &source); // any 10-byte record
