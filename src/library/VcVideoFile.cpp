#include "library/VcVideoFile.h"

#include "config/DebugLog.h"
#include "config/VcFileUtils.h"
#include "library/LibraryFiles.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

namespace {

int toInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

double toDouble(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

// A playlist file may come from anywhere, and the loader writes a JPEG wherever "thumb" points.
// Only a place inside the thumbnail cache is kept, judged with every link resolved; anything
// else reads as no thumbnail, and the loader then makes one in the cache. No folder is made
// for it: a folder that is not there is not inside the cache. This program itself stores an
// empty "thumb".
QString thumbFromFile(const QString &text)
{
    if (text.isEmpty())
        return QString();
    if (!isInsideCache(text)) {
        qCDebug(lcDashcam, "thumb outside the cache ignored: %s", qPrintable(text));
        return QString();
    }
    // Kept resolved, so a link changed later cannot move the picture out.
    const QFileInfo file(text);
    if (file.exists())
        return file.canonicalFilePath();
    return QString("%1/%2").arg(QFileInfo(file.absolutePath()).canonicalFilePath(),
                                file.fileName());
}

// Stored files rely on this form: at most six significant digits.
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

VcVideoFile::VcVideoFile(const QDomElement &element)
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement child = node.toElement();
        if (child.isNull())
            continue;
        const QString tag = child.tagName();
        const QString text = child.text();
        if (tag.compare("name", Qt::CaseInsensitive) == 0) {
            name = text;
        } else if (tag.compare("path", Qt::CaseInsensitive) == 0) {
            path = text;
        } else if (tag.compare("thumb", Qt::CaseInsensitive) == 0) {
            thumb = thumbFromFile(text);
        } else if (tag.compare("width", Qt::CaseInsensitive) == 0) {
            width = toInt(text);
        } else if (tag.compare("height", Qt::CaseInsensitive) == 0) {
            height = toInt(text);
        } else if (tag.compare("size", Qt::CaseInsensitive) == 0) {
            size = toDouble(text);
        } else if (tag.compare("fps", Qt::CaseInsensitive) == 0) {
            fps = toDouble(text);
        } else if (tag.compare("duration", Qt::CaseInsensitive) == 0) {
            duration = toDouble(text);
        }
        // "gps" and any other tag: ignored.
    }
}

bool VcVideoFile::write(QXmlStreamWriter &writer) const
{
    writer.writeStartElement("Video");
    writer.writeTextElement("name", name);
    writer.writeTextElement("path", path);
    writer.writeTextElement("thumb", thumb);
    writer.writeTextElement("width", QString::number(width, 10));
    writer.writeTextElement("height", QString::number(height, 10));
    writer.writeTextElement("size", numberText(size));
    writer.writeTextElement("fps", numberText(fps));
    writer.writeTextElement("duration", numberText(duration));
    writer.writeEndElement();
    return true;
}

bool VcVideoFile::exists() const
{
    return QFileInfo::exists(path);
}

bool VcVideoFile::isComplete() const
{
    return !thumb.isEmpty() && QFile::exists(thumb) && fps > 0 && duration > 0 && width > 0 &&
           height > 0;
}
