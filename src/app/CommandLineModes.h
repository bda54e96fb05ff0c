#pragma once
// Command-line modes: print machine-readable output on standard output and exit without a
// window. The modes run on a QCoreApplication, before any widget exists.

#include <QString>
#include <QStringList>
#include <QtGlobal>

// -1 when the arguments ask for no such mode (the window starts); else the exit status.
int runCommandLineMode(int argc, char *argv[]);
// The modes' part of --help: each mode's flag, arguments and what it does.
QString commandLineModesHelp();

// Each mode gets the arguments after its own flag.
int runExportTrackMode(const QStringList &arguments); // --export-track FORMAT [-o PATH] FILE...
int runScanMode(const QStringList &arguments);        // --scan FOLDER
int runDataPathsMode(const QStringList &arguments);   // --data-paths
// --export-clip OUT --from T --to T [options] FILE...|FOLDER
int runExportClipMode(const QStringList &arguments);
// Whether those arguments draw into the pictures (a re-encode): a copy needs no fonts.
bool exportClipPaints(const QStringList &arguments);
int runFollowRegionMode(const QStringList &arguments); // --follow-region T X,Y,W,H [--to T] FILE
int runIdentifyMode(const QStringList &arguments);     // --identify FILE...

// Flushes standard output: false (with a line on standard error) when what a mode printed could
// not all be written, a full disk or a closed pipe behind it; the mode then exits with 2.
bool standardOutputWritten();

// A message handler for the modes: standard error is for the user there, so warnings and
// errors pass and debug and info lines (readers, FFmpeg's stream listing) do not.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message);
