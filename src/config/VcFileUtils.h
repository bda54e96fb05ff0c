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
    // Thumbnails: "thumbnails" in the per-user cache location; without one, a folder of this
    // user's own (mode 0700) in the temporary folder; empty when neither can be had.
    static QString cacheFolder();
    // The per-user cache location, made when missing (`standard` true); else the fallback
    // below (`standard` false); empty when neither can be had.
    static QString cacheRoot(bool *standard = nullptr);
    // The fallback above: "<temp>/dashcam-player-cache-<uid>", empty unless it is a folder
    // owned by this user with no access for others.
    static QString privateTempFolder();
    static QString configureFolder();
    static QString playlistFolder();
    static QString screenshotFolder();
    // The same for a given list of root drives; screenshotFolder() passes QDir::drives().
    static QString screenshotFolder(const QFileInfoList &drives);

    // Creates the last level of path when it is missing. Returns false when the folder
    // already existed or could not be made (its parent missing, for instance).
    static bool ensureFolder(const QString &path);
};
