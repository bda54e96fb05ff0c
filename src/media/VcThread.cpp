/*
 * Blocks the caller until run() returns, without raising the stop flag itself.
 */
#include "media/VcThread.h"

VcThread::VcThread(QObject *parent) : QThread(parent) {}

void VcThread::waitStopped()
{
    wait();
}
