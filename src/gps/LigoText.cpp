/*
 * Recovers the plain text of an enciphered record and parses a fix text into a sample. The output
 * of decryptLigoRecord is suitable input for parseLigoText, and the two share no state. The parser
 * looks for the first date, then reads the blank-separated tokens after it in whatever order they
 * come, except that a speed counts only once both coordinates have been seen. A text without a fix
 * is still a success: the sample has its clock but is not valid.
 */
#include "gps/LigoText.h"

#include "gps/NmeaText.h"

#include <QList>
#include <QtEndian>

#include <cmath>

namespace {

bool digitsAt(const QByteArray &t, int at, int count)
{
    for (int i = 0; i < count; ++i)
        if (at + i >= t.size() || t[at + i] < '0' || t[at + i] > '9')
            return false;
    return true;
}

// "YYYY/MM/DD hh:mm:ss"
bool dateAt(const QByteArray &t, int at)
{
    // The separators are indexed without a bounds check, so the caller must ensure that 19 bytes
    // remain from `at`, as the search loop in parseLigoText does.
    return digitsAt(t, at, 4) && t[at + 4] == '/' && digitsAt(t, at + 5, 2) && t[at + 7] == '/' &&
           digitsAt(t, at + 8, 2) && t[at + 10] == ' ' && digitsAt(t, at + 11, 2) &&
           t[at + 13] == ':' && digitsAt(t, at + 14, 2) && t[at + 16] == ':' &&
           digitsAt(t, at + 17, 2);
}

int number(const QByteArray &t, int at, int count)
{
    return t.mid(at, count).toInt();
}

// `value` is written even on failure, so the parser reads into a scratch variable and copies it
// only on success. Infinities and NaN are refused.
bool toDouble(const QByteArray &field, double &value)
{
    bool ok = false;
    value = field.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

bool parseLigoText(const QByteArray &raw, TrackClock clock, TrackSample &sample)
{
    // Bytes after the NUL would otherwise be read as further tokens.
    const int nul = raw.indexOf('\0');
    const QByteArray text = nul >= 0 ? raw.left(nul) : raw;
    int at = 0;
    while (at + 19 <= text.size() && !dateAt(text, at))
        ++at;
    if (at + 19 > text.size())
        return false;
    const qint64 ms = clockFromFields(number(text, at, 4), number(text, at + 5, 2),
                                      number(text, at + 8, 2), number(text, at + 11, 2),
                                      number(text, at + 14, 2), number(text, at + 17, 2));
    // The first text shaped like a date decides: if its fields make no clock, no later one is
    // tried. `sample` has not been touched yet at this point.
    if (ms == TrackSample::kNoClock)
        return false;
    sample = TrackSample();
    sample.clockMs = ms;
    sample.clock = clock;

    // simplified() folds runs of whitespace into one blank, so padding yields no empty tokens
    // between fields.
    const QList<QByteArray> tokens = text.mid(at + 19).simplified().split(' ');
    bool haveLat = false, haveLon = false, noFix = false, speedSeen = false;
    double lat = 0, lon = 0;
    double x = 0, y = 0, z = 0;
    int axes = 0;
    for (int i = 0; i < tokens.size(); ++i) {
        const QByteArray &tok = tokens[i];
        double v = 0;
        if (tok.size() >= 2 && tok[1] == ':') {
            const char key = tok[0];
            const QByteArray value = tok.mid(2);
            // The first "?" stands for latitude unless that is already known, the next for
            // longitude. Both count as seen, so that the speed after them is still accepted.
            if (key == '?' && !haveLat) {
                noFix = true;
                haveLat = true;
            } else if (key == '?' && !haveLon) {
                noFix = true;
                haveLon = true;
            } else if ((key == 'N' || key == 'S') && toDouble(value, v)) {
                lat = key == 'S' ? -std::fabs(v) : std::fabs(v);
                haveLat = true;
            } else if ((key == 'E' || key == 'W') && toDouble(value, v)) {
                lon = key == 'W' ? -std::fabs(v) : std::fabs(v);
                haveLon = true;
            } else if (key == 'x' && toDouble(value, v)) {
                x = v, axes |= 1;
            } else if (key == 'y' && toDouble(value, v)) {
                y = v, axes |= 2;
            } else if (key == 'z' && toDouble(value, v)) {
                z = v, axes |= 4;
            } else if (key == 'A' && toDouble(value, v) && v >= 0 && v <= 360) {
                sample.course = v;
            } else if (key == 'H' && toDouble(value, v)) {
                sample.altitude = v;
            }
        } else if (!speedSeen && haveLat && haveLon && toDouble(tok, v) && v >= 0) {
            speedSeen = true;
            // "36 km/h" stays 36, while a bare "20" is knots and becomes 37.04.
            const bool kmh = i + 1 < tokens.size() && tokens[i + 1] == "km/h";
            sample.speedKmh = kmh ? v : v * 1.852;
        }
    }
    // One bit per axis (1, 2, 4), so a reading with an axis absent is not reported as
    // acceleration.
    if (axes == 7) {
        sample.hasAccel = true;
        sample.accelX = x;
        sample.accelY = y;
        sample.accelZ = z;
    }
    if (haveLat && haveLon && !noFix) {
        sample.latitude = lat;
        sample.longitude = lon;
        sample.valid = std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    }
    return true;
}

QByteArray decryptLigoRecord(const QByteArray &record)
{
    if (record.size() < 8 || !record.startsWith("####"))
        return QByteArray();
    const quint32 declared =
        qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(record.constData()) + 4);
    // The smallest of the declared length, 0x84 and the bytes after the header wins: 200 declared
    // in a 100-byte record gives 92. Comparing unsigned keeps a huge declared length from turning
    // negative.
    const int n = int(qMin<quint32>(qMin<quint32>(declared, 0x84), quint32(record.size() - 8)));
    const auto *in = reinterpret_cast<const uchar *>(record.constData()) + 8;
    QByteArray out;
    int i = 0;
    auto d = [&](int k) { return i + k < n ? in[i + k] : uchar(0); };
    // Each group opens with a control byte: its top three bits choose the group's shape, its lower
    // bits are merged into the bytes that follow. A group cut off by the end stops the loop, and
    // the text so far is returned.
    while (i < n) {
        const uchar c = in[i++];
        const uchar step = c & 0xe0;
        if (step >= 0xc0) {
            if (i + 4 > n)
                break;
            // For example, control 0xc1 and byte 0x10 give 0x11, then 0x31, the digit 1.
            out += char((d(0) | (c & 0x01)) ^ 0x20);
            out += char((d(1) | (c & 0x02)) ^ 0x20);
            out += char((d(2) | (c & 0x0c)) ^ 0x20);
            // The control bits join after the XOR here, and the mask includes bit 5, which is what
            // separates step 0xc0 from 0xe0.
            out += char((d(3) ^ 0x20) | (c & 0x30));
            i += 4;
        } else if (step == 0x40 || step == 0x60 || step == 0x80 || step == 0xa0) {
            if (i + 3 > n)
                break;
            // Three bytes become four characters. The step places the blank, from first at 0x40 to
            // last at 0xa0, and sets how the five low control bits are shared among the others.
            const uchar a = d(0), b = d(1), e = d(2);
            if (step == 0x40) {
                out += char(0x20);
                out += char((a | (c & 0x01)) ^ 0x20);
                out += char((b | (c & 0x06)) ^ 0x20);
                out += char((e | (c & 0x18)) ^ 0x20);
            } else if (step == 0x60) {
                out += char((a | (c & 0x03)) ^ 0x20);
                out += char(0x20);
                out += char((b | (c & 0x04)) ^ 0x20);
                out += char((e | (c & 0x18)) ^ 0x20);
            } else if (step == 0x80) {
                out += char((a | (c & 0x03)) ^ 0x20);
                out += char((b | (c & 0x0c)) ^ 0x20);
                out += char(0x20);
                out += char((e | (c & 0x10)) ^ 0x20);
            } else {
                out += char((a | (c & 0x01)) ^ 0x20);
                out += char((b | (c & 0x06)) ^ 0x20);
                out += char((e | (c & 0x18)) ^ 0x20);
                out += char(0x20);
            }
            i += 3;
        } else if (step == 0x00) {
            if (i + 1 > n)
                break;
            // A single character, merged with its control bits but not XOR-ed.
            out += char(d(0) | (c & 0x13));
            i += 1;
        } else {
            break; // 0x20 is no step of the cipher
        }
    }
    return out;
}
