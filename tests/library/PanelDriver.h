#pragma once
// Drives the playlist panel as a user would: its context menu over a row or over empty space.

#include "library/VcVideoListWidget.h"

#include <QAction>
#include <QApplication>
#include <QListWidgetItem>
#include <QMenu>
#include <QTimer>

namespace paneldriver {

// Opens the context menu over `item` (null: empty space), reads its entries, triggers the one
// whose text is `trigger` (none when empty) and closes the menu. Returns the entries' texts.
inline QStringList runContextMenu(VcVideoListWidget &panel, QListWidgetItem *item,
                                  const QString &trigger = QString())
{
    QStringList entries;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer.stop();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries << action->text();
            if (action->text() == trigger)
                chosen = action;
        }
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    timer.start();
    QMetaObject::invokeMethod(&panel, "onListWidgetContentMenuEvent", Qt::DirectConnection,
                              Q_ARG(QListWidgetItem *, item));
    return entries;
}

} // namespace paneldriver
