#pragma once

#include "media/VcFFPlayerThread.h"

// The player's thread that writes converted sound to the device.
class VcAudioThread : public VcFFPlayerThread
{
public:
    explicit VcAudioThread(VcFFPlayer *player) : VcFFPlayerThread(player) {}

protected:
    void run() override;
};
