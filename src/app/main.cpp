#include <QApplication>

#include "resources/Resources.h"

#include <unistd.h>

int main(int argc, char *argv[])
{
    // Chromium's sandbox will not start as root; ordinary users keep it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine and QOpenGLWidget in one window need shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    initDashcamResources();
    return 0;
}
