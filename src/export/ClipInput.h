#pragma once
// One clip opened for an export: its container, the pictures and sound streams taken from it,
// and the time its first picture carries.

#include "media/FFmpegPtr.h"

#include <QString>

#include <atomic>

struct ClipInput
{
    ffmpeg::FormatContextPtr format;
    AVStream *video = nullptr;
    AVStream *audio = nullptr;
    int64_t origin = 0; // the video's first timestamp: the clip's second 0
};

// What a first open learnt of a clip, so that a later open need not analyse it again.
struct ClipLayout
{
    int video = -1, audio = -1;
    int64_t origin = 0;
    bool reorders = false;
};

// Opens `path` (a raised `cancel` gives up a blocked read). With `known`, the clip is taken as a
// first open found it. False with `error` for a clip that is gone, unreadable or without
// pictures.
bool openClipInput(const QString &path, const std::atomic<bool> *cancel, ClipInput &in,
                   QString *error, const ClipLayout *known = nullptr);
ClipLayout layoutOf(const ClipInput &in);

// An AVIOInterruptCB callback whose opaque is a const std::atomic<bool> *: 1 once it is raised.
int cancelRaised(void *cancel);
