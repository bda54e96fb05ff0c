#pragma once

#include "media/VcFFPlayerThread.h"

// The player's thread that presents one picture per frame interval.
class VcVideoThread : public VcFFPlayerThread
{
public:
    explicit VcVideoThread(VcFFPlayer *player) : VcFFPlayerThread(player) {}

protected:
    void run() override;
};
