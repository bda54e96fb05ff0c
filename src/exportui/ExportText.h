#pragma once
// The export's words: the language file's text for a key (the English given while a file
// lacks it), and sizes and durations as the export's notes show them.

#include <QString>

QString exportText(const char *key, const char *english);
// "840 kB", "12.3 MB", "1.20 GB".
QString sizeText(qint64 bytes);
// "4 s", "2 min 05 s", "1 h 02 min".
QString durationText(double seconds);
