#include "app/CommandLineModes.h"
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "resources/Resources.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    const int modeStatus = runCommandLineMode(argc, argv);
    if (modeStatus >= 0)
        return modeStatus;
    // Chromium's sandbox will not start as root; ordinary users keep it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine and QOpenGLWidget in one window need shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    initDashcamResources();
    // Every caption is translated while the window is built, so the language comes first.
    initConfiguration();
    MainWindow window;
    window.show();
    return app.exec();
}
