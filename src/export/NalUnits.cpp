/*
 * Converts between the two ways H.264 and HEVC units are delimited: start codes (Annex B) and
 * length prefixes. parameterSets() reads a stream's extradata to learn which one it uses and fills
 * a NalFraming; frameUnits() then writes units that way, and annexBUnits() splits start-code data
 * into bare units.
 */
#include "export/NalUnits.h"

namespace {

int u8(const QByteArray &b, int at)
{
    return quint8(b.at(at));
}

int u16(const QByteArray &b, int at)
{
    return (u8(b, at) << 8) | u8(b, at + 1);
}

bool startsWithStartCode(const QByteArray &b)
{
    return b.startsWith(QByteArray("\0\0\1", 3)) || b.startsWith(QByteArray("\0\0\0\1", 4));
}

// One unit of `count` length-prefixed units at `at`; false when it runs past the end.
bool takeUnit(const QByteArray &b, int &at, QVector<QByteArray> &sets)
{
    // `at` moves past the unit on success, so calls can follow one another; an empty unit counts
    // as damage.
    if (at + 2 > b.size())
        return false;
    const int length = u16(b, at);
    at += 2;
    if (length == 0 || at + length > b.size())
        return false;
    sets.append(b.mid(at, length));
    at += length;
    return true;
}

} // namespace

QVector<QByteArray> annexBUnits(const QByteArray &data)
{
    QVector<QByteArray> units;
    int at = 0;
    const int n = data.size();
    // Skip to the first start code.
    auto nextStart = [&](int from) {
        for (int i = from; i + 2 < n; ++i)
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
                return i;
        return -1;
    };
    int start = nextStart(0);
    while (start >= 0) {
        // In 00 00 00 01 67 AA 00 00 00 01 68 the codes are found at 1 and 7. The first unit runs
        // from 4 to 7, loses the zero at 6 and is 67 AA.
        at = start + 3;
        int next = nextStart(at);
        int end = next < 0 ? n : next;
        // A four-byte start code leaves a zero behind the unit before it.
        while (next >= 0 && end > at && data[end - 1] == 0)
            --end;
        if (end > at)
            units.append(data.mid(at, end - at));
        start = next;
    }
    return units;
}

bool parameterSets(AVCodecID codec, const QByteArray &extradata, NalFraming &framing,
                   QVector<QByteArray> &sets)
{
    sets.clear();
    framing = NalFraming();
    // Extradata with start codes has no length size to read, so it is handled before the codec
    // matters.
    if (startsWithStartCode(extradata)) {
        framing.annexB = true;
        sets = annexBUnits(extradata);
        return !sets.isEmpty();
    }
    if (codec == AV_CODEC_ID_H264) {
        if (extradata.size() < 7 || u8(extradata, 0) != 1)
            return false;
        // The low two bits hold the size less one: 3 means lengths of 4 bytes.
        framing.lengthSize = (u8(extradata, 4) & 3) + 1;
        int at = 5;
        const int spsCount = u8(extradata, at++) & 0x1F;
        for (int i = 0; i < spsCount; ++i)
            if (!takeUnit(extradata, at, sets))
                return false;
        // The SPS list may end exactly at the end of the data, leaving no byte for the PPS count.
        if (at >= extradata.size())
            return false;
        const int ppsCount = u8(extradata, at++);
        for (int i = 0; i < ppsCount; ++i)
            if (!takeUnit(extradata, at, sets))
                return false;
        return !sets.isEmpty();
    }
    if (codec == AV_CODEC_ID_HEVC) {
        if (extradata.size() < 23 || u8(extradata, 0) != 1)
            return false;
        framing.lengthSize = (u8(extradata, 21) & 3) + 1;
        int at = 22;
        const int arrays = u8(extradata, at++);
        for (int a = 0; a < arrays; ++a) {
            if (at + 3 > extradata.size())
                return false;
            // Each array opens with a type byte, skipped here, and a 16-bit count of units.
            const int count = u16(extradata, at + 1);
            at += 3;
            for (int i = 0; i < count; ++i)
                if (!takeUnit(extradata, at, sets))
                    return false;
        }
        return !sets.isEmpty();
    }
    return false;
}

QByteArray frameUnits(const QVector<QByteArray> &units, const NalFraming &framing)
{
    QByteArray out;
    for (const QByteArray &unit : units) {
        if (framing.annexB) {
            // The length is given because the literal starts with zeros.
            out.append("\0\0\0\1", 4);
        } else {
            // Highest byte first: a unit of 300 bytes with a length size of 4 is preceded by 00 00
            // 01 2C.
            for (int i = framing.lengthSize - 1; i >= 0; --i)
                out.append(char((quint64(unit.size()) >> (8 * i)) & 0xFF));
        }
        out.append(unit);
    }
    return out;
}
