#pragma once

#include <QString>

// Shows a file in the desktop's file manager, selected (org.freedesktop.FileManager1's
// ShowItems over the session bus where a file manager offers it), else opens its folder.
// False when neither could be asked.
bool showInFolder(const QString &path);
