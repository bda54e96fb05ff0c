#include "settings/PluralRules.h"

namespace {

PluralForm oneForOne(qint64 n)
{
    return n == 1 ? PluralForm::One : PluralForm::Other;
}

// French and Brazilian Portuguese count 0 as singular too.
PluralForm oneForZeroAndOne(qint64 n)
{
    return n <= 1 ? PluralForm::One : PluralForm::Other;
}

// 2-4 take the nominative plural, except 12-14; everything else but 1 the genitive plural.
PluralForm polish(qint64 n)
{
    if (n == 1)
        return PluralForm::One;
    const qint64 tens = n % 100, units = n % 10;
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return PluralForm::Few;
    return PluralForm::Many;
}

// Chinese counts with a measure word and never inflects.
PluralForm noForms(qint64)
{
    return PluralForm::Other;
}

struct Rule
{
    const char *language;
    PluralForm (*form)(qint64);
};

// One row per language file that ships with the program.
const Rule kRules[] = {
    {"english", oneForOne}, {"german", oneForOne},        {"italian", oneForOne},
    {"spanish", oneForOne}, {"french", oneForZeroAndOne}, {"portuguese", oneForZeroAndOne},
    {"polish", polish},     {"chinese", noForms},
};

} // namespace

PluralForm pluralForm(const QString &language, qint64 count)
{
    // Counts of things: nothing below none.
    const qint64 n = count < 0 ? 0 : count;
    for (const Rule &rule : kRules)
        if (language == QLatin1String(rule.language))
            return rule.form(n);
    return oneForOne(n);
}

const char *pluralFormName(PluralForm form)
{
    switch (form) {
    case PluralForm::One:
        return "one";
    case PluralForm::Few:
        return "few";
    case PluralForm::Many:
        return "many";
    case PluralForm::Other:
        return "other";
    }
    return "other";
}
