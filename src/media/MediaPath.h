#pragma once
// The one check every reader of recordings passes before anything opens the file: FFmpeg and
// QFile block for ever on a named pipe without a writer, and a socket, character device or
// folder named like a recording is never one.

#include <QString>

enum class MediaPathProblem
{
    None,       // a regular file (or a block device, such as a whole card) that can be read
    Missing,    // nothing there, or an empty path
    Folder,     // a folder
    NotAFile,   // a named pipe, socket or character device
    Unreadable, // there, but this user may not read it
};

struct MediaPathCheck
{
    MediaPathProblem problem = MediaPathProblem::None;
    // Short English text for logs and the command line, such as "a named pipe, not a regular
    // file"; empty when there is no problem.
    QString reason;
    bool ok() const { return problem == MediaPathProblem::None; }
};

// Follows symbolic links. Never opens the path, so it cannot block.
MediaPathCheck checkMediaPath(const QString &path);
// The same for a UTF-8 path, as FFmpeg takes it.
MediaPathCheck checkMediaPath(const char *utf8Path);

// The language key of the problem's message for the window and the playlist.
const char *mediaPathProblemKey(MediaPathProblem problem);

// The gate before FFmpeg opens a UTF-8 path: 0 when it passes the check or names nothing
// (FFmpeg's open then fails on its own); otherwise a negative FFmpeg error code (EISDIR,
// EINVAL or EACCES) and a debug line with the reason.
int mediaPathError(const char *utf8Path);
