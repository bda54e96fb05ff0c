#include "settings/VcLanguage.h"

#include "config/DebugLog.h"
#include "settings/PluralRules.h"

#include <QFile>
#include <QFileInfo>

QString VcLanguage::root;
QString VcLanguage::current;
QMap<QString, QString> VcLanguage::table;

namespace {

// Language files are a few kilobytes. The limits keep a damaged or hostile file from making
// the reader allocate without bound: longer lines are skipped, and reading stops after
// kMaxFileBytes.
constexpr qint64 kMaxLineBytes = 16 * 1024;
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// Reads one line (without its LF) into line. Returns false when the line was longer than
// kMaxLineBytes; the rest of it is consumed so the next call starts on the next line.
bool readLine(QFile &file, QByteArray &line, qint64 &consumed)
{
    line = file.readLine(kMaxLineBytes + 2);
    consumed += line.size();
    if (line.endsWith('\n')) {
        line.chop(1);
        return true;
    }
    if (line.size() <= kMaxLineBytes)
        return true; // last line of the file, without a line end
    while (!file.atEnd() && consumed < kMaxFileBytes) {
        const QByteArray rest = file.readLine(kMaxLineBytes);
        consumed += rest.size();
        if (rest.isEmpty() || rest.endsWith('\n'))
            break;
    }
    return false;
}

} // namespace

void VcLanguage::setRoot(const QString &folder)
{
    root = folder;
    qCDebug(lcDashcam, "root = %s", root.toUtf8().constData());
}

void VcLanguage::load(const QString &language)
{
    current = language.endsWith(".lg") ? language.chopped(3) : language;
    parse(language, table);
    qCDebug(lcDashcam, "%d", int(table.size()));
}

QString VcLanguage::filePath(const QString &fileName)
{
    const QString name = fileName.endsWith(".lg") ? fileName : fileName + ".lg";
    return root.endsWith('/') ? root + name : root + '/' + name;
}

bool VcLanguage::parse(const QString &fileName, QMap<QString, QString> &table)
{
    table.clear();
    QFile file(filePath(fileName));
    // A device or a pipe under the name would block or never end.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;

    qint64 consumed = 0;
    bool firstLine = true;
    QByteArray bytes;
    while (!file.atEnd() && consumed < kMaxFileBytes) {
        const bool whole = readLine(file, bytes, consumed);
        if (firstLine && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        firstLine = false;
        if (!whole)
            continue;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.isEmpty())
            break;
        // Invalid UTF-8 becomes replacement characters.
        const QString line = QString::fromUtf8(bytes.constData(), bytes.size());
        const QStringList pieces = line.split('=');
        if (pieces.size() != 2)
            continue;
        const QString key = trimField(pieces.at(0));
        const QString text = trimField(pieces.at(1));
        table.insert(key, text);
        qCDebug(lcDashcam, "2 %s = %s", key.toUtf8().constData(), text.toUtf8().constData());
    }
    return true;
}

QString VcLanguage::translate(const QString &key)
{
    const auto it = table.constFind(key);
    return it != table.constEnd() ? it.value() : key;
}

QString VcLanguage::translateCount(const QString &key, qint64 count)
{
    const QString number = QString::number(count);
    auto it = table.constFind(key + '_' + pluralFormName(pluralForm(current, count)));
    if (it == table.constEnd())
        it = table.constFind(key + QStringLiteral("_other"));
    if (it == table.constEnd())
        return number + ' ' + key;
    QString text = it.value();
    return text.contains(QLatin1String("%1")) ? text.replace(QLatin1String("%1"), number)
                                              : number + ' ' + text;
}

QString VcLanguage::trimField(const QString &piece)
{
    int begin = 0;
    int end = piece.size();
    while (begin < end && piece.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin &&
           (piece.at(end - 1) == QLatin1Char(' ') || piece.at(end - 1) == QLatin1Char(';')))
        --end;
    if (begin < end && piece.at(begin) == QLatin1Char('"'))
        ++begin;
    if (begin < end && piece.at(end - 1) == QLatin1Char('"'))
        --end;
    return piece.mid(begin, end - begin);
}

#include "moc_VcLanguage.cpp"
