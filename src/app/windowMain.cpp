#include "app/MainWindow.h"
#include "app/ProgramArguments.h"
#include "app/StartupFiles.h"
#include "app/initConfiguration.h"
#include "config/DebugLog.h"
#include "dashboard/WebEngineProcesses.h"
#include "resources/Resources.h"
#include "tiles/TileSchemeHandler.h"
#include "video/SoftwareRenderer.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

// The window's program (dashcam-player-window), which the command-line program (main.cpp) starts
// in its place; run directly, it answers the modes too.
int main(int argc, char *argv[])
{
    const int answered = runWithoutWindow(argc, argv);
    if (answered >= 0)
        return answered;
    // Chromium's sandbox will not start as root; ordinary users keep it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareDrawing();
    TileSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style); the rest are the program's.
    const ProgramArguments arguments = parseProgramArguments(QCoreApplication::arguments());
    if (arguments.action != ProgramArguments::Run)
        return answerProgramArguments(arguments);
    // FFmpeg's container listings and notes only when the debug lines are asked for.
    av_log_set_level(lcDashcam().isDebugEnabled() ? AV_LOG_INFO : AV_LOG_WARNING);
    initDashcamResources();
    // Before the map's page starts the web engine.
    limitWebEngineProcesses(drawPicturesOnCpu());
    // Every caption is translated while the window is built, so the language comes first.
    initConfiguration();
    MainWindow window;
    window.show();
    for (const QString &line : openStartupFiles(window, arguments.paths))
        std::fprintf(stderr, "dashcam-player: %s\n", qUtf8Printable(line));
    return app.exec();
}
