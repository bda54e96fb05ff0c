#pragma once

#include <QString>
#include <QStringList>

// The folder of the program's own read-only files ("language", "Map"): beside the executable
// (the build folder), else in the installed data folder <prefix>/share/dashcam-player next
// to <prefix>/bin, else in a system data folder (XDG_DATA_DIRS). The first that exists; the
// folder beside the executable when none does, so that messages name a sensible place.
QString programDataFolder(const QString &name);
// For test programs, which sit in a folder below the build tree: the build tree's own folders
// ("Map", "language") are found before any other. The program itself never sets one, so the
// installed program looks where it always did.
void setProgramDataRoot(const QString &buildFolder);
// The same with an explicit executable folder and system data folders, for tests.
QString programDataFolder(const QString &name, const QString &executableFolder,
                          const QStringList &systemDataFolders);
