/*
 * Runs the player's decodeLoop(); the thread ends when it returns.
 */
#include "media/VcDecodeThread.h"

#include "media/VcFFPlayer.h"

void VcDecodeThread::run()
{
    player->decodeLoop();
}
