#include "app/ProgramArguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>

ProgramArguments parseProgramArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Plays car dash-camera recordings with their GPS "
                                            "track on a map.") +
        "\n\n" +
        QCoreApplication::translate(
            "main",
            "Without a window:\n"
            "  --export-clip OUT --from T --to T [--exact] [--gps gpmd|nmea|none] [--gpx]\n"
            "      [--force] [--trip N] FILE...|FOLDER\n"
            "      A range of a drive copied without re-encoding into OUT (.mp4 or .mov),\n"
            "      with its GPS. The files are one drive in the order given; a folder is a\n"
            "      card, and its first trip (or trip N) the drive. T is seconds,\n"
            "      [HH:]MM:SS[.mmm] from the drive's start, or a date and time on the\n"
            "      camera's clock. --exact starts at T, not at the keyframe before it.\n"
            "  --export-track FORMAT [-o PATH] FILE...\n"
            "  --scan FOLDER"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        "paths",
        QCoreApplication::translate("main", "Recordings or folders of recordings; the "
                                            "first recording plays."),
        "[FILE|FOLDER...]");

    ProgramArguments result;
    if (!parser.parse(arguments)) {
        result.action = ProgramArguments::Error;
        result.text = parser.errorText() + "\n";
        return result;
    }
    if (parser.isSet(help)) {
        result.action = ProgramArguments::Help;
        result.text = parser.helpText();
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
        if (qstrcmp(argv[i], "--") == 0)
            return false;
        for (const char *flag : flags) {
            if (qstrcmp(argv[i], flag) == 0)
                return true;
        }
    }
    return false;
}
