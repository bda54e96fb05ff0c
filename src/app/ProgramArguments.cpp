/*
 * Sorts the raw command line into an action with its text and paths, and answers what needs no
 * window. runWithoutWindow() comes first in a process: it sets the identity, tries a command-line
 * mode, then looks for help or version flags, and returns -1 if neither applies. The caller then
 * builds its own application and calls parseProgramArguments() itself.
 */
#include "app/ProgramArguments.h"

#include "app/CommandLineModes.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

ProgramArguments parseProgramArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Plays car dash-camera recordings with their GPS "
                                            "track on a map."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        "paths",
        QCoreApplication::translate("main", "Recordings or folders of recordings; the "
                                            "first recording plays."),
        "[FILE|FOLDER...]");

    ProgramArguments result;
    // parse() only reports a failure, where process() would print and exit by itself; the caller
    // thus picks the stream and the status.
    if (!parser.parse(arguments)) {
        result.action = ProgramArguments::Error;
        result.text = parser.errorText() + "\n";
        return result;
    }
    // Help is tested first, so it wins when both flags are given.
    if (parser.isSet(help)) {
        result.action = ProgramArguments::Help;
        result.text = parser.helpText() + commandLineModesHelp();
    } else if (parser.isSet(version)) {
        result.action = ProgramArguments::Version;
        result.text = QString("%1 %2\n").arg(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion());
    }
    result.paths = parser.positionalArguments();
    return result;
}

bool answersWithoutWindow(int argc, char *argv[])
{
    static const char *const flags[] = {"-h", "--help", "-?", "--help-all", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        // After a bare "--" come file names: in `-- --help` the second word is a path.
        if (qstrcmp(argv[i], "--") == 0)
            return false;
        for (const char *flag : flags) {
            if (qstrcmp(argv[i], flag) == 0)
                return true;
        }
    }
    return false;
}

void setProgramIdentity()
{
    // Static setters, so this works before an application object exists.
    QCoreApplication::setApplicationName("dashcam-player");
    QCoreApplication::setApplicationVersion(DASHCAM_VERSION);
}

int answerProgramArguments(const ProgramArguments &arguments)
{
    if (arguments.action == ProgramArguments::Error) {
        std::fputs(qUtf8Printable(arguments.text), stderr);
        return 2;
    }
    std::fputs(qUtf8Printable(arguments.text), stdout);
    return 0;
}

int runWithoutWindow(int argc, char *argv[])
{
    setProgramIdentity();
    const int modeStatus = runCommandLineMode(argc, argv);
    // 0 is a mode's success, so only a negative status lets the start go on.
    if (modeStatus >= 0)
        return modeStatus;
    if (answersWithoutWindow(argc, argv)) {
        QCoreApplication app(argc, argv);
        return answerProgramArguments(parseProgramArguments(QCoreApplication::arguments()));
    }
    return -1;
}
