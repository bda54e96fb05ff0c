#pragma once
// Fixed-position fields of a record held in memory, bounds-checked: a field that does not fit
// in the bytes reads as zero (numbers) or NaN (floats), so a decoder of a cut record sees
// values that fail its own checks instead of reading past the end.

#include <QByteArray>
#include <QtEndian>

#include <cstring>
#include <limits>

template <typename T> T leField(const QByteArray &b, int at)
{
    if (at < 0 || at + int(sizeof(T)) > b.size())
        return T(0);
    return qFromLittleEndian<T>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

template <typename T> T beField(const QByteArray &b, int at)
{
    if (at < 0 || at + int(sizeof(T)) > b.size())
        return T(0);
    return qFromBigEndian<T>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

inline double leFloatField(const QByteArray &b, int at)
{
    if (at < 0 || at + 4 > b.size())
        return std::numeric_limits<double>::quiet_NaN();
    const quint32 bits = leField<quint32>(b, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

inline double leDoubleField(const QByteArray &b, int at)
{
    if (at < 0 || at + 8 > b.size())
        return std::numeric_limits<double>::quiet_NaN();
    const quint64 bits = leField<quint64>(b, at);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The byte at `at`, or 0 past the end.
inline char byteField(const QByteArray &b, int at)
{
    return at >= 0 && at < b.size() ? b[at] : '\0';
}
