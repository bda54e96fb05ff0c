#pragma once

#include <QString>
#include <QStringList>

// The window's command line: dashcam-player [FILE|FOLDER]... with --help and --version.
struct ProgramArguments
{
    enum Action
    {
        Run,     // start the window with `paths`
        Help,    // print `text` on standard output and exit 0
        Version, // the same
        Error    // print `text` on standard error and exit 2
    };
    Action action = Run;
    QStringList paths; // recordings and folders, as given
    QString text;
};

// `arguments` as QCoreApplication::arguments() gives them (the program first). Needs a
// QCoreApplication for the program name in the help text.
ProgramArguments parseProgramArguments(const QStringList &arguments);

// Whether the raw arguments ask for help or the version: main() then answers on a
// QCoreApplication, before any display is needed. Other options (Qt's own -platform, or an
// unknown one) are judged once the QApplication has taken its own.
bool answersWithoutWindow(int argc, char *argv[]);

// The name and version every part of the program answers to (settings, data folders, --version),
// whichever of its programs runs.
void setProgramIdentity();
// What both programs do first: take their identity, then run a command-line mode, or answer
// help or the version, on a QCoreApplication. The exit status, or -1 when the window is wanted.
int runWithoutWindow(int argc, char *argv[]);
// Help, version and argument errors: printed (the help and version on standard output, an error
// on standard error), then the status to exit with.
int answerProgramArguments(const ProgramArguments &arguments);
