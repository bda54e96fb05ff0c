#pragma once
// The cheap facts of a clip for grouping: its length from the container header and its
// creation time tag, without decoding a picture where the container states its length.

#include "media/ClipName.h"

#include <QString>

#include <atomic>

struct ClipProbe
{
    bool opened = false;        // FFmpeg opened the container
    double duration = 0;        // seconds; 0 when unknown
    WallMs creation = kNoStart; // the creation_time tag's digits
    QString error;              // why it did not open
    // It did not open for what the file holds (not for access, I/O or memory trouble, nor a
    // stop): the same bytes will not open either.
    bool contentFault = false;
};

// `stop`, when raised, cuts a slow read short (the result is then not opened).
ClipProbe probeClip(const QString &path, const std::atomic<bool> *stop = nullptr);

// "2024-03-15T14:25:30.000000Z" and the like as wall-clock digits; kNoStart for anything else,
// and for the zero dates cameras write when their clock was never set.
WallMs parseCreationTime(const QString &text);
