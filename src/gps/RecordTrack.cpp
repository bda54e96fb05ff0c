/*
 * Recognising and reading both pick the track through formTrack, so the same arguments lead to the
 * same track. The decoder passed in is the form-specific part: it first tests samples during the
 * search, then fills one TrackSample per record. Samples that fail to decode are skipped without
 * ending the walk.
 */
#include "gps/RecordTrack.h"

#include "gps/Mp4Tracks.h"
#include "gps/TrackSampleReading.h"

using namespace trackreading;

namespace {

// The track of `sampleEntry` whose first readable samples hold one of the form's records.
bool formTrack(ByteSource &source, quint32 sampleEntry, RecordDecoder decode, int maxRecord,
               Mp4Track &found)
{
    for (const Mp4Track &t : mp4DataTracks(source, kMaxSamples)) {
        if (t.sampleEntry != sampleEntry || !t.sampleCount())
            continue;
        // The decoded sample is thrown away here; only the verdict counts.
        if (firstSampleWhere(source, t, maxRecord, [&](const QByteArray &sample) {
                TrackSample s;
                return decode(sample, s);
            }) >= 0) {
            found = t;
            return true;
        }
    }
    return false;
}

} // namespace

bool recogniseRecordTrack(ByteSource &source, quint32 sampleEntry, RecordDecoder decode,
                          int maxRecord)
{
    Mp4Track t;
    return formTrack(source, sampleEntry, decode, maxRecord, t);
}

bool readRecordTrack(ByteSource &source, Track &track, quint32 sampleEntry, const char *form,
                     RecordDecoder decode, int maxRecord)
{
    track = Track();
    Mp4Track t;
    if (!formTrack(source, sampleEntry, decode, maxRecord, t))
        return false;
    for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
        TrackSample s;
        if (!decode(mp4Sample(source, t, i, maxRecord), s))
            continue;
        // Set after decoding, because a decoder may reset the whole sample, as r24kRecord does.
        s.time = sampleTime(t, i);
        track.samples.append(s);
    }
    track.form = QString::fromLatin1(form);
    return !track.samples.isEmpty();
}
