#pragma once
// The forms that write one record per sample of a track: the track is found by its sample
// entry, the form is recognised on the first of its first samples that decodes (a camera may
// write empty or cold-start samples first), and every sample is read at its time.

#include "gps/ByteSource.h"
#include "gps/TrackSample.h"

#include <QByteArray>

// False when `sample` is not this form's record; else `out` holds it (a no-fix slot or a fix).
using RecordDecoder = bool (*)(const QByteArray &sample, TrackSample &out);

// `form` names the track; samples longer than `maxRecord` are cut there.
bool readRecordTrack(ByteSource &source, Track &track, quint32 sampleEntry, const char *form,
                     RecordDecoder decode, int maxRecord = 4096);
// Whether a track of `sampleEntry` has one of its first samples decode as the form's record.
bool recogniseRecordTrack(ByteSource &source, quint32 sampleEntry, RecordDecoder decode,
                          int maxRecord = 4096);
