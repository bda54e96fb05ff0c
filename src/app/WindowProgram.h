#pragma once
// The window's program: installed and built beside the command-line one, which starts it in
// its own place when no mode is asked for.

#include <QString>

// The window's program beside the running one; empty when the running one's path is unknown.
QString windowProgramPath();

// Replaces this process with the window's program, given the same arguments and environment.
// Returns only when that fails, with a line on standard error and the status to exit with.
int runWindowProgram(int argc, char *argv[]);
