/*
 * Walks a protobuf message with one cursor, _at. Each next() reads a tag, splits it into field
 * number and wire type, and leaves the payload in _value or as an offset and length into _data.
 * The cursor is then already past the payload, so an unwanted field is skipped by calling next()
 * again.
 */
#include "gps/ProtoReader.h"

#include <QtEndian>

#include <cstring>

bool ProtoReader::fail()
{
    _ok = false;
    // With the cursor at the end, every later next() returns false too.
    _at = _data.size();
    return false;
}

bool ProtoReader::readVarint(quint64 &value)
{
    value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (_at >= _data.size())
            return false;
        // Low seven-bit group first: AC 02 gives 0x2C + (2 << 7) = 300.
        const quint8 b = quint8(_data[_at++]);
        value |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false; // more than ten bytes
}

bool ProtoReader::next()
{
    // Ending exactly between fields leaves _ok true, which tells a whole message from a cut one.
    if (!_ok || _at >= _data.size())
        return false;
    quint64 tag = 0;
    if (!readVarint(tag))
        return fail();
    const quint64 number = tag >> 3;
    if (number == 0 || number > 0x1FFFFFFF)
        return fail();
    _field = quint32(number);
    const int type = int(tag & 7);
    const int left = _data.size() - _at;
    const uchar *p = reinterpret_cast<const uchar *>(_data.constData()) + _at;
    switch (type) {
    case Varint:
        _wireType = Varint;
        if (!readVarint(_value))
            return fail();
        return true;
    case Fixed64:
        if (left < 8)
            return fail();
        _wireType = Fixed64;
        _value = qFromLittleEndian<quint64>(p);
        _at += 8;
        return true;
    case Fixed32:
        if (left < 4)
            return fail();
        _wireType = Fixed32;
        _value = qFromLittleEndian<quint32>(p);
        _at += 4;
        return true;
    case LengthDelimited: {
        quint64 length = 0;
        // Compared as 64-bit before narrowing, so int(length) below cannot overflow.
        if (!readVarint(length) || length > quint64(_data.size() - _at))
            return fail();
        _wireType = LengthDelimited;
        _bytesAt = _at;
        _bytesLength = int(length);
        _at += int(length);
        return true;
    }
    default:
        // Groups (3, 4) left proto2 long ago; 6 and 7 do not exist. The rest cannot be found.
        return fail();
    }
}

double ProtoReader::fixed64AsDouble() const
{
    double d;
    std::memcpy(&d, &_value, sizeof d);
    return d;
}

float ProtoReader::fixed32AsFloat() const
{
    const quint32 bits = quint32(_value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
