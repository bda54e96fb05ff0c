#include "settings/PathText.h"

#include <algorithm>

QString removeSuffix(const QString &name)
{
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

QString folderOf(const QString &path)
{
    // A missing separator gives -1, so the later one wins: "C:\a/b.mp4" is cut at 4, giving
    // "C:\a".
    const int separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return separator < 0 ? path : path.left(separator);
}
