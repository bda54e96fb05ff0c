#include "video/SoftwareRenderer.h"

#include <QByteArray>

void limitSoftwareRendererThreads()
{
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArray("0"));
}
