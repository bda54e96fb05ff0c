#pragma once
// File-system helpers of the video library: which files are recordings, where a record's
// playlist file lives, and deleting files below a folder.

#include <QString>

// Whether the path ends with ".mp4", ".avi" or ".mov", in any letter case.
bool isVideoFile(const QString &path);

// Deletes the file (a symbolic link itself, never its target). The result is informative only.
bool removeFile(const QString &path);

// Deletes every file at any depth below a folder and keeps the folders; a file path deletes
// that file. Symbolic links below the folder are deleted as links and never followed, so
// nothing outside the folder is touched. Always 0.
int removePath(const QString &path);

// The file name a record of this name is stored under: the name with every path separator
// ("/" and "\") and NUL replaced by "_", then ".xml". The result never names anything but a
// file directly in the playlist folder ("..", for instance, becomes "...xml").
QString playlistFileName(const QString &recordName);

// "<playlist folder>/<playlistFileName>", with the folder's absolute path.
QString playlistFilePath(const QString &recordName);

// "<cache folder>/<video name>.jpg", the thumbnail of a video that has none yet, with path
// separators and NUL in the name replaced as for playlist files: a name read from a playlist
// file cannot place the picture outside the cache folder.
QString thumbnailPath(const QString &videoName);
