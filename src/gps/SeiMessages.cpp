#include "gps/SeiMessages.h"

QByteArray nalPayload(const QByteArray &nal, int from)
{
    QByteArray out;
    if (from < 0 || from >= nal.size())
        return out;
    out.reserve(nal.size() - from);
    int zeros = 0;
    for (int i = from; i < nal.size(); ++i) {
        const char c = nal[i];
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out += c;
    }
    return out;
}

namespace {

// Type and size are each a run of 0xFF bytes (255 each) and a last byte below 0xFF.
bool seiNumber(const QByteArray &b, int &at, int &value)
{
    value = 0;
    while (at < b.size()) {
        const int byte = quint8(b[at++]);
        value += byte;
        if (byte != 0xFF)
            return true;
        if (value > b.size())
            return false; // larger than anything the unit can hold
    }
    return false;
}

} // namespace

QVector<QByteArray> seiPayloads(const QByteArray &rbsp, int payloadType)
{
    QVector<QByteArray> payloads;
    int at = 0;
    // The last byte holds the trailing bits (0x80); a message never starts there.
    while (at + 1 < rbsp.size()) {
        int type = 0, size = 0;
        if (!seiNumber(rbsp, at, type) || !seiNumber(rbsp, at, size) || size > rbsp.size() - at)
            break;
        if (type == payloadType)
            payloads.append(rbsp.mid(at, size));
        at += size;
    }
    return payloads;
}
