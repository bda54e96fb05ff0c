#include "gps/CameraReaders.h"
#include "gps/NovatekRecord.h"
#include "gps/SampleTimes.h"
#include "gps/TsPackets.h"

namespace {

// A camera writes one GPS PES a second; a stream with none in its first 64 MB (several
// seconds of 4K video) has no GPS in this form.
constexpr qint64 kGiveUp = 64 << 20;
constexpr int kMaxSamples = 1 << 20;
constexpr int kPesHeader = 6;
// Blueskysea B4K puts 164 bytes of its own before the record.
constexpr int kPrefixedRecord = 164;

} // namespace

bool recogniseNovatekTs(ByteSource &source)
{
    return anyPrivatePes(
        source,
        [](const QByteArray &pes) {
            TrackSample s;
            return readNovatekRecord(pes, kPesHeader, NovatekYear::TwoDigit, s) ||
                   readNovatekRecord(pes, kPesHeader + kPrefixedRecord, NovatekYear::TwoDigit, s);
        },
        kGiveUp);
}

bool readNovatekTs(ByteSource &source, Track &track)
{
    track = Track();
    if (!looksLikeTransportStream(source))
        return false;
    int gpsPid = -1;
    QVector<TrackSample> samples;
    walkPrivatePes(
        source,
        [&](int pid, const QByteArray &pes, const TsPlace &place, bool &found) {
            if (gpsPid >= 0 && pid != gpsPid)
                return true;
            TrackSample s;
            // The record is the only proof of this form: a PID is taken on its signature.
            if (!readNovatekRecord(pes, kPesHeader, NovatekYear::TwoDigit, s) &&
                !readNovatekRecord(pes, kPesHeader + kPrefixedRecord, NovatekYear::TwoDigit, s))
                return true;
            gpsPid = pid;
            found = true;
            // The record clock equals the file name's (a camera clock): read as local, not as
            // the UTC its NMEA-like fields suggest.
            s.clock = TrackClock::Local;
            if (!samples.isEmpty() && samples.last().clockMs == s.clockMs)
                return true;
            s.time = place.videoTime;
            samples.append(s);
            return samples.size() < kMaxSamples;
        },
        kGiveUp);
    if (samples.isEmpty())
        return false;
    dropImplausiblePlacement(samples);
    track.form = QStringLiteral("novatek-ts");
    track.samples = samples;
    return true;
}
