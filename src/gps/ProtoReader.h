#pragma once

#include <QByteArray>
#include <QtGlobal>

// The protobuf wire format read field by field from a message in memory, without a schema: the
// caller picks the fields it knows and the rest are stepped over by their wire type, so a
// message of a newer schema still reads. Every length is checked against what is left; a cut or
// malformed message ends the walk with ok() false.
class ProtoReader
{
public:
    enum WireType
    {
        Varint = 0,
        Fixed64 = 1,
        LengthDelimited = 2,
        Fixed32 = 5,
    };

    explicit ProtoReader(const QByteArray &message) : _data(message) {}

    // Steps to the next field; false at the end of the message or when it cannot be read.
    bool next();
    // False once the message turned out cut or malformed (an unknown wire type, a varint longer
    // than ten bytes, field number zero, a length past the end).
    bool ok() const { return _ok; }

    quint32 field() const { return _field; }
    WireType wireType() const { return _wireType; }
    // The current value; each is meaningful only for its wire type.
    quint64 varint() const { return _value; }
    double fixed64AsDouble() const;
    float fixed32AsFloat() const;
    QByteArray bytes() const { return _data.mid(_bytesAt, _bytesLength); }

private:
    bool readVarint(quint64 &value);
    bool fail();

    QByteArray _data;
    int _at = 0;
    bool _ok = true;
    quint32 _field = 0;
    WireType _wireType = Varint;
    quint64 _value = 0; // varint, or the fixed bits
    int _bytesAt = 0, _bytesLength = 0;
};
