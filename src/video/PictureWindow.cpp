#include "video/PictureWindow.h"

#include <QCoreApplication>
#include <QEvent>

bool PictureWindow::passInput(QObject *input, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The widget sits exactly where the window is, so positions carry over; Qt hands
        // what it ignores on to its parents.
        if (input)
            QCoreApplication::sendEvent(input, event);
        return true;
    default:
        return false;
    }
}
