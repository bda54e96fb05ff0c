#pragma once
// How the export's parts say why they stopped: the reason, with FFmpeg's own words for a code.

#include "media/FFmpegPtr.h"

#include <QString>

// Sets `error` (when given) to `why`, followed by FFmpeg's text for `code` unless it is 0;
// always false, so that a failing step reads `return failWith(error, ...)`.
inline bool failWith(QString *error, const QString &why, int code = 0)
{
    if (error)
        *error =
            code
                ? QStringLiteral("%1: %2").arg(why, QString::fromStdString(ffmpeg::errorText(code)))
                : why;
    return false;
}
