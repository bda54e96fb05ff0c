#pragma once

#include <QFileInfoList>
#include <QObject>
#include <QString>

// The per-user folders the player keeps its files in. Every operation creates the folder it
// returns when it is missing and returns the path even when that fails; later file operations
// in it then fail on their own. Stateless: the operations are static and reentrant (the
// thumbnail loader calls cacheFolder() from its worker thread).
class VcFileUtils : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QString dataFolder();
    static QString tempFolder();
    static QString cacheFolder();
    static QString configureFolder();
    static QString playlistFolder();
    static QString screenshotFolder();
    // The same for a given list of root drives; screenshotFolder() passes QDir::drives().
    static QString screenshotFolder(const QFileInfoList &drives);

    // Creates the last level of path when it is missing. Returns false when the folder
    // already existed or could not be made (its parent missing, for instance).
    static bool ensureFolder(const QString &path);
};
