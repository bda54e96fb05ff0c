#pragma once

#include <QString>
#include <QStringList>

// The folder of the program's own read-only files ("language", "Map"): beside the executable
// (the build folder), else in the installed data folder <prefix>/share/dashcam-player next
// to <prefix>/bin, else in a system data folder (XDG_DATA_DIRS). The first that exists; the
// folder beside the executable when none does, so that messages name a sensible place.
QString programDataFolder(const QString &name);
// The same with an explicit executable folder and system data folders, for tests.
QString programDataFolder(const QString &name, const QString &executableFolder,
                          const QStringList &systemDataFolders);
