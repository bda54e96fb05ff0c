#pragma once

#include <QString>

#include <functional>
#include <optional>

// The recording of the same camera just after (or before) another one in its trip: where a
// region still in view at a clip's end goes on. `start` is where its second 0 lies in seconds
// of the other recording: past its end for the next clip, below 0 for the previous one.
struct NeighbourRecording
{
    QString path;
    double start = 0;
};

// The neighbour of `recording` in its trip after it (`forward`) or before it; none at the
// trip's ends or outside a trip. Only whoever plays the trip knows its clips: the regions get
// this from there.
using NeighbourLookup =
    std::function<std::optional<NeighbourRecording>(const QString &recording, bool forward)>;
