#pragma once

#include <QString>

// Path-text helpers for display names and folders; they look at the text only, never at the
// file system.

// The name without its last ".suffix"; a name without "." comes back unchanged.
QString removeSuffix(const QString &name);
// The text before the last "/" or "\" of path, without it; a path without either comes back
// unchanged.
QString folderOf(const QString &path);
