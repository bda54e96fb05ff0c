#pragma once
// Reading a recording's GPS track: from the fix texts of its subtitle stream, or from the
// fixed-size records of a top-level "gps0" box. Both empty `track` first and return whether
// it holds at least one sample afterwards.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"
#include "gps/VcLocation.h"

#include <QByteArray>
#include <QString>
#include <QVector>

bool readSubtitleTrack(const QString &path, QVector<VcLocation> &track);
bool readBoxTrack(const QString &path, QVector<VcLocation> &track);

// The subtitle cues as camera samples (form "nmea-subtitle"): every fix at its full time (a
// 10 Hz track keeps its tenths; only true restatements are dropped), the course of RMC or VTG,
// the altitude of GGA, each placed at its cue's time in the recording.
bool readSubtitleCues(const QString &path, Track &track);

// Both over a source: an MP4 text track through its index (each cue's own bytes), other
// containers through FFmpeg on the source's path. The recogniser looks at the first cues only.
bool readSubtitleTrack(ByteSource &source, QVector<VcLocation> &track);
bool readSubtitleCues(ByteSource &source, Track &track);
bool recogniseSubtitleTrack(ByteSource &source);

// The subtitle track when it gives samples, else the box: a recording with both is shown with
// its subtitle samples.
bool readTrack(const QString &path, QVector<VcLocation> &track);

// Subtitle decoders hand a rectangle's text over as an ASS event,
// "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text", with each line break of
// the camera's text written as "\N". This gives the camera's text back: the part after the
// eight leading fields with "\N" as "\r\n" (the separator the sentence parser expects). Text
// without the eight fields is returned as it stands.
QByteArray subtitleEventText(const char *assEvent);
