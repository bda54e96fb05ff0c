#pragma once

#include "media/VcFFPlayerThread.h"

// The player's thread that reads, decodes and seeks.
class VcDecodeThread : public VcFFPlayerThread
{
public:
    explicit VcDecodeThread(VcFFPlayer *player) : VcFFPlayerThread(player) {}

protected:
    void run() override;
};
