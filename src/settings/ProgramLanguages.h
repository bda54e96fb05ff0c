#pragma once
// The languages the program has texts for: each language file's name, the language's name
// in itself (as the settings list shows it, so that a reader finds their own), and the
// locale language it serves.

#include <QLocale>
#include <QString>
#include <QVector>

struct ProgramLanguage
{
    const char *file; // "german" for language/german.lg
    const char *own;  // "Deutsch"
    QLocale::Language language;
};

// In the settings list's order.
const QVector<ProgramLanguage> &programLanguages();
// The language file for a locale: its language's, else "english".
QString languageFileFor(const QLocale &locale);
