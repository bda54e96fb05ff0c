#pragma once

#include "media/VcThread.h"

class VcFFPlayer;

// A worker of the player: runs one of the player's loops and looks at its own stop flag.
class VcFFPlayerThread : public VcThread
{
public:
    explicit VcFFPlayerThread(VcFFPlayer *player) : player(player) {}

protected:
    VcFFPlayer *player; // not owned; outlives the thread (the player joins it before deleting)
};
