/*
 * Recognises recordings by file name alone, with one lower-case suffix list behind both the check
 * and the filter.
 */
#include "media/RecordingFiles.h"

const QStringList &recordingSuffixes()
{
    static const QStringList suffixes{"mp4", "mov", "avi", "mkv", "ts", "mts"};
    return suffixes;
}

bool hasRecordingSuffix(const QString &name, SuffixCase letterCase)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString suffix = name.mid(dot + 1);
    // Under LowerOrUpper, "Mp4" equals neither folded form and is refused; "mp4" and "MP4" pass.
    if (letterCase == SuffixCase::LowerOrUpper && suffix != suffix.toLower() &&
        suffix != suffix.toUpper())
        return false;
    return recordingSuffixes().contains(suffix.toLower());
}

QString recordingNameFilter()
{
    // Two patterns per suffix, as in "*.mp4 *.MP4"; mixed case is not listed.
    QStringList patterns;
    for (const QString &s : recordingSuffixes())
        patterns << "*." + s << "*." + s.toUpper();
    return patterns.join(QLatin1Char(' '));
}
