#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// Writes one output file safely. Regular file (or missing): written to a temporary file in the
// target folder and renamed into place by commit(); a device or FIFO: written as such, never
// replaced; a link at the path is never written through for a replacement (the link itself is
// replaced). /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the open descriptor,
// written as a stream whatever it leads to.
class OutputFile
{
public:
    explicit OutputFile(const QString &path);
    ~OutputFile(); // not committed: temporary removed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // inputs: every path the job reads. Refused (false, *error set) when the output resolves to
    // an input (same path, another spelling, a symlink, a hard link: compare st_dev/st_ino), or
    // when an existing regular file is there and !replaceExisting.
    bool open(const QStringList &inputs, bool replaceExisting, QString *error);
    QIODevice *device(); // for Qt writers
    // Where a path-based writer (FFmpeg's avio) writes: the temporary file, or the device itself.
    QString writePath() const;
    bool isDevice() const { return _device; }
    // flush + fsync + rename; any failure: old file untouched, false
    bool commit(QString *error);
    void cancel();

private:
    bool fail(QString *error, const QString &why);

    const QString _path;
    QString _temp;      // the temporary file of a regular output; empty for a device
    QString _writePath; // see writePath()
    QFile _file;        // over _fd
    int _fd = -1;
    unsigned _mode = 0; // permissions the renamed file gets
    bool _device = false;
};
