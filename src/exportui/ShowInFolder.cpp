/*
 * Asks the session bus's file manager to select the file, and falls back to opening the folder
 * through the desktop's URL handler.
 */
#include "exportui/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool showInFolder(const QString &path)
{
    const QFileInfo info(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                           service, QStringLiteral("ShowItems"));
        // True from send means the message was queued, not that a window opened.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // Not waited for: a file manager starting up must not hold the window.
        if (bus.send(call))
            return true;
    }
    // The folder's path, not the file's: opening the file's URL would start the program that plays
    // it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}
