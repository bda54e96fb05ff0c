#pragma once

#include <QString>

class QDomElement;
class QXmlStreamWriter;

// One recording of a playlist entry: where it is, its thumbnail and the details the background
// loader finds. A plain value.
class VcVideoFile
{
public:
    VcVideoFile() = default;
    // Reads one "Video" element of a playlist file; unknown tags are ignored and numbers that
    // do not parse become 0.
    explicit VcVideoFile(const QDomElement &element);

    // Writes the "Video" element. Always true.
    bool write(QXmlStreamWriter &writer) const;
    // Whether something exists at path.
    bool exists() const;
    // Whether the thumbnail exists and every detail is known, so there is nothing to probe.
    bool isComplete() const;

    QString thumb;
    QString name;
    QString path;
    double fps = 0;
    double duration = 0;
    double size = 0;
    int width = 0;
    int height = 0;

    // What the loader found when it looked at the recording; not stored in playlist files.
    enum class State
    {
        Unknown,    // not looked at yet (or the look was cut short)
        Playable,   // opened and a picture decoded
        Unreadable, // cannot be opened: missing, not a file, no permission, damaged
        NoPicture,  // opens, but not one picture decodes (cut before its first frame)
    };
    State state = State::Unknown;
    // The language key of what is wrong, for the row; empty when nothing is.
    QString problemKey;
    // The same in English, for the debug output.
    QString problem;
};
