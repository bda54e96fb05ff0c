#pragma once
// File-system helpers of the video library: which files are recordings, where a record's
// playlist file and a recording's thumbnail live, and deleting the program's playlist files.

#include <QString>
#include <QStringList>

class QFileInfo;
class VcVideoFile;
class VcVideoInfo;

// Whether the path ends in a recording suffix (RecordingFiles.h), in any letter case.
bool isVideoFile(const QString &path);

// Deletes the file (a symbolic link itself, never its target). The result is informative only.
bool removeFile(const QString &path);

// Deletes every file at any depth below a folder and keeps the folders; a file path deletes
// that file. Symbolic links below the folder are deleted as links and never followed, so
// nothing outside the folder is touched. Always 0.
int removePath(const QString &path);

// 16 hexadecimal digits of a SHA-1 over the paths (UTF-8, one per line): what tells apart
// recordings of the same file name on two cards, or an .MP4 and an .AVI of one name.
QString pathsHash(const QStringList &paths);

// The old form of a record's file name, which earlier versions wrote and which is still read:
// the name with every path separator ("/" and "\") and NUL replaced by "_", then ".xml". The
// result never names anything but a file directly in the playlist folder.
QString playlistFileName(const QString &recordName);
// "<playlist folder>/<playlistFileName>", with the folder's absolute path.
QString playlistFilePath(const QString &recordName);

// The file a record is saved to: "<name>-<pathsHash of its videos>.xml" (the name cleaned as
// above and cut to 100 characters), so two records of one name never share a file.
QString playlistFileName(const VcVideoInfo &record);
QString playlistFilePath(const VcVideoInfo &record);

// Whether the entry is a playlist file of this program: a regular file (not a link) named
// *.xml of at most 1 MiB whose root element is "VcVideoInfo".
bool isPlaylistFile(const QFileInfo &entry);
// Deletes the file only when it is a playlist file (above) lying directly in the playlist
// folder. Returns whether it was deleted.
bool removePlaylistFile(const QString &path);
// Deletes the playlist files directly in the folder and nothing else: no other file, no
// subfolder, no link. A folder that is itself a symbolic link is refused whole (its target
// may be any folder of the system): -1. Otherwise the number of files deleted.
int clearPlaylistFolder(const QString &folder);

// "<cache folder>/<video name>-<pathsHash of its path>.jpg", the thumbnail of a video that
// has none yet; the name is cleaned and cut as for playlist files, so a name read from a
// playlist file cannot place the picture outside the cache folder, and two recordings of one
// name never share a picture. Empty when there is no cache folder.
QString thumbnailPath(const VcVideoFile &video);

// Whether `path` names a place inside the cache folder once every link is resolved: the file,
// when it exists, resolves to a file in the cache; otherwise its folder exists and resolves to
// the cache or a folder below it. Never creates anything.
bool isInsideCache(const QString &path);
