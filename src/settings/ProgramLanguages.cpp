/*
 * Holds the fixed table of languages and picks the file for a locale by its language alone, so
 * Portuguese of Brazil and of Portugal share one.
 */
#include "settings/ProgramLanguages.h"

const QVector<ProgramLanguage> &programLanguages()
{
    // Built at the first call and kept, so the reference handed out stays valid.
    static const QVector<ProgramLanguage> languages = {
        {"english", "English", QLocale::English},         {"chinese", "中文", QLocale::Chinese},
        {"french", "Français", QLocale::French},          {"german", "Deutsch", QLocale::German},
        {"italian", "Italiano", QLocale::Italian},        {"polish", "Polski", QLocale::Polish},
        {"portuguese", "Português", QLocale::Portuguese}, {"spanish", "Español", QLocale::Spanish},
    };
    return languages;
}

QString languageFileFor(const QLocale &locale)
{
    for (const ProgramLanguage &l : programLanguages())
        if (l.language == locale.language())
            return QString::fromLatin1(l.file);
    return QStringLiteral("english");
}
