#include "gps/Mp4Tracks.h"

#include "gps/TrackSample.h"

// Placeholder until the sample-table reader lands.
QVector<Mp4Track> mp4Tracks(ByteSource &, int)
{
    return {};
}

QByteArray mp4Sample(ByteSource &, const Mp4Track &, int, qint64)
{
    return {};
}

qint64 mp4CreationTimeMs(ByteSource &)
{
    return TrackSample::kNoClock;
}
