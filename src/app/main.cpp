#include "app/ProgramArguments.h"
#include "app/WindowProgram.h"

// The program's command-line modes, help and version run here, in a process that loads only
// the libraries they use; the window is a program of its own (windowMain.cpp) that takes this
// process's place, so that an export or a scan does not pay for loading the window's (the web
// engine's, the multimedia's) first.
int main(int argc, char *argv[])
{
    const int answered = runWithoutWindow(argc, argv);
    if (answered >= 0)
        return answered;
    return runWindowProgram(argc, argv);
}
