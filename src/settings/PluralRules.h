#pragma once
// Which form of a counted word a language uses for a number ("1 clip", "2 clips"; Polish
// "2 klipy", "5 klipów"). A language file holds one text per form it uses, under the key
// with the form's name appended ("trip_clips_one", "trip_clips_other").

#include <QString>

enum class PluralForm
{
    One,
    Few,
    Many,
    Other,
};

// The form for `count` in the language of the file `language` (its name without ".lg", such
// as "polish"). A language the program does not know takes the English rule; a count below 0
// is taken as 0.
PluralForm pluralForm(const QString &language, qint64 count);

// "one", "few", "many" or "other": the suffix of the form's key.
const char *pluralFormName(PluralForm form);
