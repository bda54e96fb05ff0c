#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <map>
#include <memory>

// Something parsed from a source's bytes and kept with them (see ByteSource::memo).
struct ByteSourceMemo
{
    virtual ~ByteSourceMemo() = default;
};

// Random access to the bytes of a recording or sidecar, for the camera track readers. Every read
// is bounded by what the source holds, so a size taken from the file can never make a reader
// allocate more than the file itself. Counts what it hands out, for the benchmark.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual qint64 size() const = 0;
    // Up to `length` bytes at `offset`: fewer at the end, empty when the range starts outside
    // the source, length is not positive, or the read fails.
    QByteArray read(qint64 offset, qint64 length);
    // The file behind the source, empty for memory.
    virtual QString path() const { return QString(); }
    qint64 bytesRead() const { return _bytesRead; }
    // Once `stop` is raised every read is empty, so every walk over the source ends at its next
    // step, however its reader loops. Null: never stopped.
    void setStop(const std::atomic<bool> *stop) { _stop = stop; }

    // What a parser of the whole file (the box walk, the track index) keeps under its own key,
    // so that the forms recognised and read one after another over one file parse it once.
    // The bytes of a source never change while it is open.
    ByteSourceMemo *memo(int key) const;
    void setMemo(int key, std::unique_ptr<ByteSourceMemo> value);

protected:
    virtual QByteArray readAt(qint64 offset, qint64 length) = 0;

private:
    qint64 _bytesRead = 0;
    const std::atomic<bool> *_stop = nullptr;
    std::map<int, std::unique_ptr<ByteSourceMemo>> _memos;
};

// The keys of ByteSource::memo.
enum ByteSourceMemoKey
{
    kMemoTopLevelBoxes,
    kMemoMp4Tracks,
    kMemoMp4DataTracks,
    kMemoFreeGpsBlocks,
};

class FileByteSource : public ByteSource
{
public:
    // Opens regular files only: a FIFO or device named like a recording must not block.
    explicit FileByteSource(const QString &path);
    bool isOpen() const { return _file.isOpen(); }
    qint64 size() const override { return _size; }
    QString path() const override { return _path; }

protected:
    QByteArray readAt(qint64 offset, qint64 length) override;

private:
    QString _path;
    QFile _file;
    qint64 _size = 0;
};

class MemoryByteSource : public ByteSource
{
public:
    explicit MemoryByteSource(QByteArray bytes) : _bytes(std::move(bytes)) {}
    qint64 size() const override { return _bytes.size(); }

protected:
    QByteArray readAt(qint64 offset, qint64 length) override { return _bytes.mid(offset, length); }

private:
    QByteArray _bytes;
};
