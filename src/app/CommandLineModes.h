#pragma once
// Command-line modes: print machine-readable output on standard output and exit without a
// window. The modes run on a QCoreApplication, before any widget exists.

#include <QStringList>

// -1 when the arguments ask for no such mode (the window starts); else the exit status.
int runCommandLineMode(int argc, char *argv[]);

// Each mode gets the arguments after its own flag.
int runExportTrackMode(const QStringList &arguments); // --export-track FORMAT [-o PATH] FILE...
int runScanMode(const QStringList &arguments);        // --scan FOLDER
int runDataPathsMode(const QStringList &arguments);   // --data-paths
