#include "library/VcVideoInfo.h"

#include "config/OutputFile.h"
#include "settings/PathText.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A playlist file holds a few hundred bytes; anything far larger is not one of ours and is not
// read into memory.
constexpr qint64 maxPlaylistFileSize = 1 << 20;
// The format nests four levels; deeper documents are refused before the tree builder, whose
// recursion a hostile file could otherwise exhaust.
constexpr int maxDepth = 16;

// Well-formed, shallow and without a document type declaration (which could declare entities
// that expand without bound). The files this program writes always pass.
bool isAcceptable(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            // The root counts as 1, so a "name" inside a "Video" stands at 4; the 17th nested
            // element is the first refused.
            if (++depth > maxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed input also ends the loop, so only this tells it from a complete document.
    return !reader.hasError();
}

} // namespace

VcVideoInfo::VcVideoInfo(const QString &filePath)
{
    QDomDocument document("VcVideoInfo");
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (file.size() > maxPlaylistFileSize)
        return;
    // One byte beyond the limit is asked for, so a file that grew after the size check shows up as
    // 1048577 bytes and is refused, while exactly 1048576 still pass.
    const QByteArray bytes = file.read(maxPlaylistFileSize + 1);
    file.close();
    if (bytes.size() > maxPlaylistFileSize || !isAcceptable(bytes))
        return;
    if (!document.setContent(bytes, false))
        return;
    *this = VcVideoInfo(document);
    // Set last, because the assignment above replaces every field, this one included.
    sourceFile = QFileInfo(filePath).absoluteFilePath();
}

VcVideoInfo::VcVideoInfo(const QDomDocument &document)
{
    const QDomElement root = document.documentElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        // Comments and stray text between the tags give a null element.
        if (element.isNull())
            continue;
        if (element.tagName().compare("Name", Qt::CaseInsensitive) == 0) {
            name = element.text();
        } else if (element.tagName().compare("Videos", Qt::CaseInsensitive) == 0) {
            for (QDomNode video = element.firstChild(); !video.isNull();
                 video = video.nextSibling())
                videos.append(VcVideoFile(video.toElement()));
        }
    }
}

VcVideoInfo::~VcVideoInfo() = default;

bool VcVideoInfo::save(const QString &filePath) const
{
    // The playlist entry names the recordings; it is never written over one of them, and a
    // failed write (a full disk) keeps the previous entry whole.
    QStringList inputs;
    for (const VcVideoFile &video : videos)
        inputs << video.path;
    OutputFile file(filePath);
    if (!file.open(inputs, true, nullptr))
        return false;
    QXmlStreamWriter writer(file.device());
    return write(writer) && !writer.hasError() && file.commit(nullptr);
}

bool VcVideoInfo::write(QXmlStreamWriter &writer) const
{
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement("VcVideoInfo");
    writer.writeTextElement("Name", name);
    writer.writeStartElement("Videos");
    for (const VcVideoFile &video : videos)
        video.write(writer);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return true;
}

bool VcVideoInfo::operator==(const VcVideoInfo &other) const
{
    // Equal sizes make the indexing below valid. Order counts: the same two paths swapped make a
    // different record, as in VcListWidget::recordKey().
    if (videos.size() != other.videos.size() || name != other.name)
        return false;
    for (int i = 0; i < videos.size(); ++i) {
        if (videos[i].path.compare(other.videos[i].path, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

bool VcVideoInfo::allFilesExist() const
{
    if (videos.isEmpty())
        return false;
    for (const VcVideoFile &video : videos) {
        if (!video.exists())
            return false;
    }
    return true;
}

void VcVideoInfo::clear()
{
    videos.clear();
    name.clear();
    // A path left here would tie the new contents to the old playlist file.
    sourceFile.clear();
}

int VcVideoInfo::fromFile(const QString &path, VcVideoInfo &info)
{
    info.clear();
    VcVideoFile video;
    video.path = path;
    const QFileInfo fileInfo(path);
    video.name = fileInfo.fileName();
    // A missing file gives 0 and still makes a record. Storing keeps six significant digits, so
    // 123456789 bytes read back as 123457000.
    video.size = double(fileInfo.size());
    info.name = removeSuffix(video.name);
    info.videos.append(video);
    return 0;
}
