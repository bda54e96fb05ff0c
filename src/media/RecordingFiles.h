#pragma once
// Which files are recordings, by their suffix: the one list the playlist, the folder scan of a
// card, the trips and the open dialog all take.

#include <QString>
#include <QStringList>

// The suffixes cameras give recordings, lower case, without the dot: MP4 and MOV, AVI, MKV, and
// MPEG-TS (TS recording modes, AVCHD's .MTS).
const QStringList &recordingSuffixes();

enum class SuffixCase
{
    Any,         // ".mp4", ".MP4", ".Mp4"
    LowerOrUpper // ".mp4" or ".MP4" only, as cameras write them
};

// Whether the name (or path) ends in a recording suffix after a dot.
bool hasRecordingSuffix(const QString &name, SuffixCase letterCase = SuffixCase::Any);

// "*.mp4 *.MP4 *.mov …": the suffixes as a file dialog's name filter.
QString recordingNameFilter();
