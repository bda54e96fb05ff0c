#include "app/CommandLineModes.h"

#include <cstdio>

// Placeholder until the export mode lands.
int runExportTrackMode(const QStringList &)
{
    std::fputs("--export-track: not available\n", stderr);
    return 2;
}
