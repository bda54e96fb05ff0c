/*
 * Runs the player's videoLoop() as the thread's whole life.
 */
#include "media/VcVideoThread.h"

#include "media/VcFFPlayer.h"

void VcVideoThread::run()
{
    player->videoLoop();
}
