#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// The process-wide translation table. Every caption is a key such as "open_file" that is
// looked up when the text is set; a key the table lacks shows as itself. The table is filled
// from "<language>.lg" in the language folder: UTF-8, one "key = text" per line, reading
// stops at the first empty line. Never instantiated; GUI thread only, no locking.
class VcLanguage : public QObject
{
    Q_OBJECT
public:
    // Folder that holds the language files.
    static void setRoot(const QString &folder);
    // Replaces the table with the contents of the language's file; a missing file leaves the
    // table empty.
    static void load(const QString &language);
    // Empties table, then fills it from the file; false when the file is missing or cannot
    // be read. fileName is a language name, ".lg" is appended unless it ends with it.
    static bool parse(const QString &fileName, QMap<QString, QString> &table);
    // The text for key when the table holds it (even an empty one), else key itself.
    static QString translate(const QString &key);
    // A count with its word in the form the loaded language uses for it (PluralRules.h): the
    // text of "<key>_<form>", else of "<key>_other", with "%1" replaced by the count (or the
    // count put before it when it has no "%1"); "<count> <key>" when the table has neither.
    static QString translateCount(const QString &key, qint64 count);
    // The language loaded last, as its file is named without ".lg".
    static QString language() { return current; }
    // One side of an entry line: leading spaces, trailing spaces and semicolons, then one
    // leading and one trailing double quote removed.
    static QString trimField(const QString &piece);

private:
    VcLanguage() = default;
    static QString filePath(const QString &fileName);

    static QString root;
    static QString current;
    static QMap<QString, QString> table;
};
