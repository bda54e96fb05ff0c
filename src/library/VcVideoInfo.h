#pragma once

#include "library/VcVideoFile.h"

#include <QMetaType>
#include <QString>
#include <QVector>

class QDomDocument;
class QXmlStreamWriter;

// One playlist entry: a name and its recordings, the first being the one played and shown.
// Stored as one XML file per entry in the playlist folder.
class VcVideoInfo
{
public:
    VcVideoInfo() = default;
    // Reads a playlist file; the empty record when it cannot be read.
    explicit VcVideoInfo(const QString &filePath);
    explicit VcVideoInfo(const QDomDocument &document);
    VcVideoInfo(const VcVideoInfo &) = default;
    VcVideoInfo &operator=(const VcVideoInfo &) = default;
    virtual ~VcVideoInfo();

    // Writes the document to the file (created or replaced whole). False when it cannot be
    // written; the old file is then left as it was.
    bool save(const QString &filePath) const;
    // Writes the whole document. Always true.
    bool write(QXmlStreamWriter &writer) const;
    // Same name, same number of videos, and paths equal without regard to letter case.
    bool operator==(const VcVideoInfo &other) const;
    bool operator!=(const VcVideoInfo &other) const { return !(*this == other); }
    // False for a record without videos.
    bool allFilesExist() const;
    void clear();

    // The record of one recording: its path, file name and size; named after the file name
    // without its suffix. Always 0.
    static int fromFile(const QString &path, VcVideoInfo &info);

    QVector<VcVideoFile> videos;
    QString name;
    // The playlist file the record was read from or saved to; empty for a record not stored.
    // Removing the record deletes this file, whatever the record's name. Not written, not
    // compared.
    QString sourceFile;
};

Q_DECLARE_METATYPE(VcVideoInfo)
