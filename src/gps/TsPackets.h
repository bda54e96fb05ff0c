#pragma once
// MPEG-TS read packet by packet, for GPS that cameras put into private PES streams the
// program tables often do not list: each PES of stream id 0xBF (private_stream_2), put back
// together from its packets on whatever PID carries it.

#include "gps/ByteSource.h"

#include <QByteArray>

#include <functional>

// Whether the source starts like a 188-byte-packet transport stream (sync bytes in a row
// within the first packets).
bool looksLikeTransportStream(ByteSource &source);

// Where a PES sits in the recording: the presentation time of the last video PES that started
// before it, in seconds from the first video PES's (NaN before any video).
struct TsPlace
{
    double videoTime;
};

// Calls `onPes(pid, pes, place, found)` for every complete private_stream_2 PES (header
// included), in file order, until it returns false, the stream ends, or `giveUpAfter` bytes
// were walked while no call has set `found` (the form is not there). PES longer than `maxPes`
// are skipped. The file is read in bounded chunks.
using PesHandler =
    std::function<bool(int pid, const QByteArray &pes, const TsPlace &place, bool &found)>;
void walkPrivatePes(ByteSource &source, const PesHandler &onPes, qint64 giveUpAfter,
                    int maxPes = 4096);

// Whether the source is a transport stream with a private_stream_2 PES that `test` takes, the
// walk stopping at the first one: how the forms carried in such PES are recognised.
bool anyPrivatePes(ByteSource &source, const std::function<bool(const QByteArray &)> &test,
                   qint64 giveUpAfter);
