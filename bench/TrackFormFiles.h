#pragma once
// Recordings carrying each camera GPS storage form, for the track extraction bench: a real
// 1080p H.264 + AAC MP4 from the ffmpeg tool with the form's bytes added the way the camera
// lays them out (boxes and blocks before the moov, a track in the moov, a file trailer, PES
// packets in a TS), one fix per second. Written from the storage-form sheet.

#include "fixtures/Mp4Fixtures.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <functional>

namespace bench {

struct BenchFix
{
    double lat, lon, knots, course;
    int year, month, day, hour, minute, second;
};

// One fix per second from 2026-05-20 11:34:12 UTC, heading north-east from 50 N 30 E.
inline QVector<BenchFix> benchDrive(int seconds)
{
    QVector<BenchFix> fixes;
    for (int i = 0; i < seconds; ++i) {
        const int t = 11 * 3600 + 34 * 60 + 12 + i;
        fixes.append({50.0 + i * 1e-4, 30.0 + i * 1e-4, 30.0 + (i % 10), 45.0, 2026, 5, 20,
                      t / 3600, t / 60 % 60, t % 60});
    }
    return fixes;
}

inline double ddmm(double degrees)
{
    const double a = std::fabs(degrees);
    const double d = std::trunc(a);
    return (d * 100 + (a - d) * 60) * (degrees < 0 ? -1 : 1);
}

inline QString two(int v)
{
    return QString::number(v).rightJustified(2, '0');
}

inline QByteArray rmcText(const BenchFix &f, bool dollar = true)
{
    const QString body = QString("GPRMC,%1%2%3.000,A,%4,N,%5,E,%6,%7,%8%9%10,,,A")
                             .arg(two(f.hour), two(f.minute), two(f.second))
                             .arg(ddmm(f.lat), 0, 'f', 4)
                             .arg(ddmm(f.lon), 0, 'f', 4)
                             .arg(f.knots, 0, 'f', 1)
                             .arg(f.course, 0, 'f', 1)
                             .arg(two(f.day), two(f.month), two(f.year % 100));
    unsigned char sum = 0;
    for (char c : body.toLatin1())
        sum ^= uchar(c);
    return ((dollar ? "$" : "") + body + "*" + QString("%1").arg(sum, 2, 16, QChar('0')).toUpper())
        .toLatin1();
}

// The top-level boxes of an MP4 file: (offset, size, type).
struct TopBox
{
    qint64 offset, size;
    QByteArray type;
};

inline QVector<TopBox> topBoxes(QFile &file)
{
    QVector<TopBox> boxes;
    qint64 at = 0;
    const qint64 total = file.size();
    while (at + 8 <= total && file.seek(at)) {
        const QByteArray h = file.read(16);
        qint64 size = qFromBigEndian<quint32>(h.constData());
        if (size == 1 && h.size() == 16)
            size = qint64(qFromBigEndian<quint64>(h.constData() + 8));
        else if (size == 0)
            size = total - at;
        if (size < 8)
            break;
        boxes.append({at, size, h.mid(4, 4)});
        at += size;
    }
    return boxes;
}

inline bool copyRange(QFile &from, qint64 offset, qint64 length, QFile &to)
{
    if (!from.seek(offset))
        return false;
    while (length > 0) {
        const QByteArray chunk = from.read(qMin<qint64>(length, 8 << 20));
        if (chunk.isEmpty() || to.write(chunk) != chunk.size())
            return false;
        length -= chunk.size();
    }
    return true;
}

// Rebuilds `base` (moov last, as the ffmpeg tool writes it) into `out`: everything before the
// moov, then `before(offsetOfInsert)` (boxes that go between the media data and the moov), then
// the moov with `moovChildren(offsetOfInsert)` added (after its last child, or right after its
// mvhd with `childrenFirst`, where cameras put their "gps " index: ExifTool 12.57 reads that
// index only before the moov's "udta", whose metadata handler ends its look for it), then
// `after`.
inline bool rebuild(const QString &base, const QString &out,
                    const std::function<QByteArray(qint64)> &before,
                    const std::function<QByteArray(qint64)> &moovChildren,
                    const QByteArray &after = QByteArray(), bool childrenFirst = false)
{
    QFile in(base), o(out);
    if (!in.open(QIODevice::ReadOnly) || !o.open(QIODevice::WriteOnly))
        return false;
    const QVector<TopBox> boxes = topBoxes(in);
    if (boxes.isEmpty() || boxes.last().type != "moov")
        return false;
    const TopBox moov = boxes.last();
    if (!copyRange(in, 0, moov.offset, o))
        return false;
    const QByteArray inserted = before ? before(moov.offset) : QByteArray();
    o.write(inserted);
    in.seek(moov.offset + 8);
    QByteArray children = in.read(moov.size - 8);
    const QByteArray added = moovChildren ? moovChildren(moov.offset) : QByteArray();
    const qint64 mvhd = children.size() >= 8 ? qFromBigEndian<quint32>(children.constData()) : 0;
    if (childrenFirst && mvhd >= 8 && mvhd <= children.size())
        children.insert(int(mvhd), added);
    else
        children += added;
    o.write(mp4fixtures::box("moov", children));
    o.write(after);
    return o.error() == QFile::NoError;
}

using mp4fixtures::be16;
using mp4fixtures::be32;
using mp4fixtures::be64;
using mp4fixtures::le16;
using mp4fixtures::le32;
using mp4fixtures::leF32;
using mp4fixtures::leF64;

// A track whose samples sit in an mdat of their own before the moov.
inline bool withTrack(const QString &base, const QString &out, const char *handler,
                      const char *format, quint32 timescale, const QVector<QByteArray> &samples)
{
    auto data = [&](qint64) {
        QByteArray payload;
        for (const QByteArray &s : samples)
            payload += s;
        return mp4fixtures::box("mdat", payload);
    };
    auto trak = [&](qint64 at) {
        QVector<quint32> sizes, offsets;
        qint64 offset = at + 8;
        for (const QByteArray &s : samples) {
            sizes << quint32(s.size());
            offsets << quint32(offset);
            offset += s.size();
        }
        const QByteArray stbl =
            mp4fixtures::stsd(format) + mp4fixtures::stts({{quint32(samples.size()), timescale}}) +
            mp4fixtures::stsc({{1, 1}}) + mp4fixtures::stsz(sizes) + mp4fixtures::stco(offsets);
        return mp4fixtures::trak(9, handler, timescale, timescale * samples.size(), stbl);
    };
    return rebuild(base, out, data, trak);
}

// ---- the forms -------------------------------------------------------------------------

// "gps0": 32-byte records (signed DDmm doubles, altitude, km/h, date year-month-day, UTC time).
inline QByteArray gps0Box(const QVector<BenchFix> &fixes)
{
    QByteArray p;
    for (const BenchFix &f : fixes)
        p += leF64(ddmm(f.lat)) + leF64(ddmm(f.lon)) + le32(140) +
             le16(quint16(std::lround(f.knots * 1.852))) + QByteArray(1, char(f.year - 2000)) +
             char(f.month) + char(f.day) + char(f.hour) + char(f.minute) + char(f.second) +
             char(int(f.course / 2)) + QByteArray("\x01\x01\x00", 3);
    return mp4fixtures::box("gps0", p);
}

// Novatek "freeGPS" 16 KiB blocks, layout A (the record at L+44), and the moov "gps " index.
inline QByteArray novatekBlock(const BenchFix &f)
{
    QByteArray b = be32(0x4000) + "freeGPS " + le32(0x4C);
    b += QByteArray(44 - (b.size() - 4), '\0');
    b += le32(f.hour) + le32(f.minute) + le32(f.second) + le32(f.year - 2000) + le32(f.month) +
         le32(f.day) + "ANE" + QByteArray(1, '\0') + leF32(float(ddmm(f.lat))) +
         leF32(float(ddmm(f.lon))) + leF32(float(f.knots)) + leF32(float(f.course));
    b += QByteArray(0x4000 - b.size(), '\0');
    return b;
}

inline bool novatekFile(const QString &base, const QString &out, const QVector<BenchFix> &fixes)
{
    auto blocks = [&](qint64) {
        QByteArray all;
        for (const BenchFix &f : fixes)
            all += novatekBlock(f);
        return all;
    };
    auto index = [&](qint64 at) {
        QByteArray p = be32(0x101) + be32(quint32(fixes.size()));
        for (int i = 0; i < fixes.size(); ++i)
            p += be32(quint32(at + qint64(i) * 0x4000)) + be32(0x4000);
        return mp4fixtures::box("gps ", p);
    };
    return rebuild(base, out, blocks, index);
}

// BlackVue: a top-level "free" box of boxes, its "gps " child holding stamped NMEA lines.
inline QByteArray blackVueBox(const QVector<BenchFix> &fixes, qint64 startMs)
{
    QByteArray text;
    for (int i = 0; i < fixes.size(); ++i)
        text += "[" + QByteArray::number(startMs + i * 1000 + 400) + "]" + rmcText(fixes[i]) + "\n";
    text += QByteArray(16, '\0');
    return mp4fixtures::box("free", mp4fixtures::box("sttm", be64(quint64(startMs))) +
                                        mp4fixtures::box("gps ", text));
}

// 70mai Pro: top-level "GPS " box of 36-byte records, seconds from the recording's start.
inline QByteArray seventyMaiProBox(const QVector<BenchFix> &fixes)
{
    QByteArray p;
    for (int i = 0; i < fixes.size(); ++i) {
        const BenchFix &f = fixes[i];
        p += le32(1) + le32(1) + le32(quint32(i)) + le32(quint32(std::lround(f.knots * 1852))) +
             "N" + le32(quint32(std::lround(ddmm(f.lat) * 1000))) + "E" +
             le32(quint32(std::lround(ddmm(f.lon) * 1000))) + QByteArray(10, '\0');
    }
    return mp4fixtures::box("GPS ", p);
}

// LigoGPS trailer after the last box: padding, then one plaintext directory box whose last
// 8 bytes are the "####" marker and its own size.
inline QByteArray ligoTrailer(const QVector<BenchFix> &fixes)
{
    QByteArray p = QByteArray("LIGOGPSINFO     ") + be32(quint32(fixes.size()));
    for (int i = 0; i < fixes.size(); ++i) {
        const BenchFix &f = fixes[i];
        QByteArray text =
            QString("%1/%2/%3 %4:%5:%6 N:%7 E:%8 %9 km/h x:0.00 y:0.00 z:0.00 "
                    "A:%10 H:173.0 M:0.0")
                .arg(f.year)
                .arg(two(f.month), two(f.day), two(f.hour), two(f.minute), two(f.second))
                .arg(f.lat, 0, 'f', 6)
                .arg(f.lon, 0, 'f', 6)
                .arg(f.knots * 1.852, 0, 'f', 1)
                .arg(f.course, 0, 'f', 1)
                .toLatin1();
        text = text.leftJustified(0x80, '\0', true);
        p += be32(quint32(i + 1)) + text;
    }
    const quint32 size = quint32(8 + p.size() + 8);
    return QByteArray(1024, '\0') + be32(size) + "SKIP" + p + "####" + be32(size);
}

// GoPro GPMF: one payload per second, DEVC > STRM > GPSF, GPSU, SCAL, GPS5 (18 samples).
inline QByteArray klv(const char *key, char type, int structSize, int repeat,
                      const QByteArray &data)
{
    QByteArray k = QByteArray(key, 4) + type + char(structSize) + be16(quint16(repeat)) + data;
    while (k.size() % 4)
        k += '\0';
    return k;
}

inline QByteArray gpmfPayload(const BenchFix &f)
{
    QByteArray gps5;
    for (int i = 0; i < 18; ++i)
        gps5 += be32(quint32(qint32(std::lround((f.lat + i * 5e-6) * 1e7)))) +
                be32(quint32(qint32(std::lround((f.lon + i * 5e-6) * 1e7)))) + be32(140000) +
                be32(quint32(std::lround(f.knots * 0.514444 * 1000))) + be32(1000);
    QByteArray scal;
    for (quint32 s : {10000000u, 10000000u, 1000u, 1000u, 100u})
        scal += be32(s);
    const QByteArray gpsu = QString("%1%2%3%4%5%6.000")
                                .arg(two(f.year % 100), two(f.month), two(f.day), two(f.hour),
                                     two(f.minute), two(f.second))
                                .toLatin1();
    const QByteArray strm = klv("GPSF", 'L', 4, 1, be32(3)) + klv("GPSU", 'U', 16, 1, gpsu) +
                            klv("GPSP", 'S', 2, 1, be16(300)) + klv("SCAL", 'l', 4, 5, scal) +
                            klv("GPS5", 'l', 20, 18, gps5);
    const QByteArray inner = klv("STRM", '\0', 4, strm.size() / 4, strm);
    return klv("DEVC", '\0', 4, inner.size() / 4, inner);
}

// SigmaStar: 40-byte rows (decimal-degree doubles, km/h, flags with the fix bit, UTC clock).
inline QByteArray sigmaStarRow(const BenchFix &f)
{
    return leF64(f.lat) + leF64(f.lon) + le32(140) + le16(quint16(std::lround(f.knots * 1.852))) +
           le16(0x057E) + char(f.day) + char(f.hour) + char(f.minute) + char(f.second) +
           char(int(f.course / 2)) + QByteArray("\x01\x01\x00", 3) + le32(1) + le32(0);
}

// Novatek records in MPEG-TS: a private_stream_2 PES of 1014 bytes on PID 0x300 per second,
// in six 188-byte packets, the last padded by adaptation-field stuffing.
inline QByteArray novatekTsPackets(const BenchFix &f, int &continuity)
{
    QByteArray pes = QByteArray::fromHex("000001bf03f0");
    pes += le32(f.hour) + le32(f.minute) + le32(f.second) + le32(f.year - 2000) + le32(f.month) +
           le32(f.day) + "ANE" + QByteArray(1, '\0') + leF32(float(ddmm(f.lat))) +
           leF32(float(ddmm(f.lon))) + leF32(float(f.knots)) + leF32(float(f.course));
    pes += QByteArray(1014 - pes.size(), '\0');
    QByteArray out;
    for (int at = 0; at < pes.size(); at += 184) {
        const QByteArray part = pes.mid(at, 184);
        QByteArray packet(4, '\0');
        packet[0] = 0x47;
        packet[1] = char((at == 0 ? 0x40 : 0x00) | 0x03);
        packet[2] = 0x00;
        const int stuffing = 184 - part.size();
        packet[3] = char((stuffing ? 0x30 : 0x10) | (continuity++ & 0x0F));
        if (stuffing) {
            packet += char(stuffing - 1);
            if (stuffing > 1)
                packet += char(0x00) + QByteArray(stuffing - 2, '\xff');
        }
        out += packet + part;
    }
    return out;
}

inline bool novatekTsFile(const QString &ts, const QString &out, const QVector<BenchFix> &fixes)
{
    QFile in(ts), o(out);
    if (!in.open(QIODevice::ReadOnly) || !o.open(QIODevice::WriteOnly))
        return false;
    const qint64 packets = in.size() / 188;
    const qint64 every = qMax<qint64>(1, packets / qMax(1, fixes.size()));
    int continuity = 0, next = 0;
    for (qint64 i = 0; i < packets; ++i) {
        o.write(in.read(188));
        if (i % every == every - 1 && next < fixes.size())
            o.write(novatekTsPackets(fixes[next++], continuity));
    }
    return o.error() == QFile::NoError;
}

} // namespace bench
