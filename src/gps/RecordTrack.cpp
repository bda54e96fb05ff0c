#include "gps/RecordTrack.h"

#include "gps/Mp4Tracks.h"
#include "gps/TrackSampleReading.h"

using namespace trackreading;

namespace {

// Samples looked at for the form's first record before the track is taken for another form.
constexpr int kRecognitionSamples = 16;

} // namespace

bool readRecordTrack(ByteSource &source, Track &track, quint32 sampleEntry, const char *form,
                     RecordDecoder decode, int maxRecord)
{
    track = Track();
    for (const Mp4Track &t : mp4Tracks(source, kMaxSamples)) {
        if (t.sampleEntry != sampleEntry || !t.sampleCount())
            continue;
        bool recognised = false;
        for (int i = 0; i < t.sampleCount() && i < kRecognitionSamples && !recognised; ++i) {
            TrackSample s;
            recognised = decode(mp4Sample(source, t, i, maxRecord), s);
        }
        if (!recognised)
            continue;
        for (int i = 0; i < t.sampleCount() && track.samples.size() < kMaxSamples; ++i) {
            TrackSample s;
            if (!decode(mp4Sample(source, t, i, maxRecord), s))
                continue;
            s.time = sampleTime(t, i);
            track.samples.append(s);
        }
        track.form = QString::fromLatin1(form);
        return !track.samples.isEmpty();
    }
    return false;
}
