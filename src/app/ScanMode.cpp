#include "app/CommandLineModes.h"

#include <cstdio>

// Placeholder until the scan mode lands.
int runScanMode(const QStringList &)
{
    std::fputs("--scan: not available\n", stderr);
    return 2;
}
