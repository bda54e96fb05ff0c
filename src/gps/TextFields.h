#pragma once
// Bounds for the text forms (NMEA logs, CSV logs, text cues): a hostile file may be one line of
// any length, and splitting it whole would cost memory many times its size.

#include <QByteArray>
#include <QList>

// NMEA allows 82 characters a sentence and camera logs write a few hundred at most: a longer
// line is no record of any form and is passed over whole.
constexpr int kMaxTextLine = 4096;

// `line` split at `separator` into at most `maxFields` fields, the last holding the rest
// unsplit. Every form here has fewer fields than the default.
QList<QByteArray> splitFields(const QByteArray &line, char separator, int maxFields = 32);
