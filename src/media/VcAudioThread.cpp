/*
 * Runs the player's audioLoop(); the thread ends when it returns.
 */
#include "media/VcAudioThread.h"

#include "media/VcFFPlayer.h"

void VcAudioThread::run()
{
    player->audioLoop();
}
