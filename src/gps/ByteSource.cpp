#include "gps/ByteSource.h"

#include <QFileInfo>

QByteArray ByteSource::read(qint64 offset, qint64 length)
{
    const qint64 total = size();
    if (offset < 0 || length <= 0 || offset >= total || (_stop && _stop->load()))
        return QByteArray();
    length = qMin(length, total - offset);
    // QByteArray holds at most INT_MAX bytes; callers read in pieces far below that.
    length = qMin<qint64>(length, 1 << 30);
    QByteArray bytes = readAt(offset, length);
    _bytesRead += bytes.size();
    return bytes;
}

ByteSourceMemo *ByteSource::memo(int key) const
{
    const auto it = _memos.find(key);
    return it == _memos.end() ? nullptr : it->second.get();
}

void ByteSource::setMemo(int key, std::unique_ptr<ByteSourceMemo> value)
{
    _memos[key] = std::move(value);
}

FileByteSource::FileByteSource(const QString &path) : _path(path), _file(path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    // Unbuffered: readers ask for exactly what they need (a box header, an index, one block),
    // and a buffer would read 16 KB around each of those.
    if (_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        _size = _file.size();
}

QByteArray FileByteSource::readAt(qint64 offset, qint64 length)
{
    if (!_file.isOpen() || !_file.seek(offset))
        return QByteArray();
    return _file.read(length);
}
