// Arbitrary bytes as a card's clip store: the header checks, the entry framing and checksum,
// and the decoding of each entry's fields and samples. Whatever comes through must write and
// read back the same.
#include "trips/ClipStoreFile.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kCard = QStringLiteral("/card");
const QByteArray kStamp = QByteArrayLiteral("fuzz");

clipstore::ReadResult readFrom(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return clipstore::read(buffer, kCard, kStamp);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const clipstore::ReadResult first = readFrom(bytes);
    // Every entry takes its length, its checksum and at least a path.
    if (size_t(first.clips.size()) > size / 10)
        std::abort();
    if (first.state != clipstore::ReadResult::Loaded)
        return 0;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (clipstore::write(out, kCard, kStamp, first.clips) != first.clips.size())
        std::abort();
    const clipstore::ReadResult second = readFrom(out.data());
    if (second.state != clipstore::ReadResult::Loaded || second.ignored != 0 ||
        second.clips.size() != first.clips.size())
        std::abort();
    for (int i = 0; i < first.clips.size(); ++i)
        if (clipstore::encodeClip(first.clips.at(i)) != clipstore::encodeClip(second.clips.at(i)))
            std::abort();
    return 0;
}
