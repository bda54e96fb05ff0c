// E-ACE (B44 and its OEM twins): Novatek's layout-B clock (six u32 from 12), "A", "N|S", "E|W",
// NUL at 36, then the position as two 20-byte NUL-padded strings at 40 (latitude) and 60
// (longitude), each DDmm text either plain ("5006.0000") or Base64 of that text enciphered with
// RC4; f32 knots at 80, f32 course at 84. The RC4 key is one of a fixed ring ("luckychip gps",
// then "customer aa gps" … "customer ss gps"): a key is right when both strings decipher to
// DDmm text under it. Time: UTC.
//
// A block whose strings decipher under no key of the ring is another form, "eace-encrypted":
// recognised and kept as a slot with its clock, never read as a fix (read as Novatek's floats
// its text would give a wild position).
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int kMinBlock = 116;

QByteArray stringField(const QByteArray &b, int at)
{
    QByteArray s = b.mid(at, 20);
    const int nul = s.indexOf('\0');
    if (nul >= 0) {
        // Only NULs may follow the text.
        if (s.mid(nul).count('\0') != s.size() - nul)
            return QByteArray();
        s.truncate(nul);
    }
    return s;
}

bool isBase64Text(const QByteArray &s)
{
    static const QRegularExpression re("^[A-Za-z0-9+/]{8,20}={0,2}$");
    return re.match(QString::fromLatin1(s)).hasMatch();
}

bool isDdmmText(const QByteArray &s, int maxDegreeDigits)
{
    static const QRegularExpression lat("^\\d{1,4}\\.\\d+$"), lon("^\\d{1,5}\\.\\d+$");
    return (maxDegreeDigits == 4 ? lat : lon).match(QString::fromLatin1(s)).hasMatch();
}

QByteArray rc4(const QByteArray &data, const QByteArray &key)
{
    quint8 state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + quint8(key[i % key.size()])) & 0xff;
        std::swap(state[i], state[j]);
    }
    QByteArray out = data;
    for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        out[n] = char(quint8(out[n]) ^ state[(state[i] + state[j]) & 0xff]);
    }
    return out;
}

// The ring of keys the firmware picks from.
QVector<QByteArray> keyRing()
{
    QVector<QByteArray> keys{"luckychip gps"};
    for (char c = 'a'; keys.size() < 20; ++c)
        keys << QByteArray("customer ") + c + c + " gps";
    return keys;
}

// Both position texts: plain, or deciphered under the first key that makes both DDmm text.
bool positionTexts(const QByteArray &latField, const QByteArray &lonField, QByteArray &lat,
                   QByteArray &lon)
{
    if (isDdmmText(latField, 4) && isDdmmText(lonField, 5)) {
        lat = latField;
        lon = lonField;
        return true;
    }
    const QByteArray latCipher = QByteArray::fromBase64(latField);
    const QByteArray lonCipher = QByteArray::fromBase64(lonField);
    static const QVector<QByteArray> keys = keyRing();
    for (const QByteArray &key : keys) {
        lat = rc4(latCipher, key);
        lon = rc4(lonCipher, key);
        if (isDdmmText(lat, 4) && isDdmmText(lon, 5))
            return true;
    }
    return false;
}

} // namespace

namespace {

enum class Eace
{
    NotEace,
    Readable,
    Unreadable,
};

// The block's clock slot, and its fix where the position deciphers.
Eace decode(const QByteArray &b, TrackSample &sample)
{
    if (b.size() < kMinBlock || byteField(b, 36) != 'A' ||
        (byteField(b, 37) != 'N' && byteField(b, 37) != 'S') ||
        (byteField(b, 38) != 'E' && byteField(b, 38) != 'W') || byteField(b, 39) != '\0')
        return Eace::NotEace;
    const QByteArray latField = stringField(b, 40), lonField = stringField(b, 60);
    const bool plain = isDdmmText(latField, 4) && isDdmmText(lonField, 5);
    if (!plain && !(isBase64Text(latField) && isBase64Text(lonField)))
        return Eace::NotEace; // Novatek's floats are there, not text
    const quint32 h = leField<quint32>(b, 12), m = leField<quint32>(b, 16),
                  s = leField<quint32>(b, 20);
    quint32 y = leField<quint32>(b, 24);
    const quint32 mo = leField<quint32>(b, 28), d = leField<quint32>(b, 32);
    if (y < 100)
        y += 2000;
    sample = TrackSample();
    if (h <= 23 && m <= 59 && s <= 59 && y <= 9999)
        sample.clockMs = clockFromFields(int(y), int(mo), int(d), int(h), int(m), s);
    if (!sample.hasClock())
        return Eace::NotEace; // text-like bytes by chance
    sample.clock = TrackClock::Utc;
    QByteArray latText, lonText;
    if (!positionTexts(latField, lonField, latText, lonText))
        return Eace::Unreadable;
    const double lat = nmeaDegrees(latText.toDouble());
    const double lon = nmeaDegrees(lonText.toDouble());
    sample.valid = std::isfinite(lat) && std::isfinite(lon) && lat <= 90 && lon <= 180 &&
                   !(lat == 0 && lon == 0);
    if (sample.valid) {
        sample.latitude = b[37] == 'S' ? -lat : lat;
        sample.longitude = b[38] == 'W' ? -lon : lon;
        const double knots = leFloatField(b, 80), course = leFloatField(b, 84);
        if (std::isfinite(knots) && knots >= 0 && knots < 2000)
            sample.speedKmh = knots * 1.852;
        if (std::isfinite(course) && course >= 0 && course <= 360)
            sample.course = course;
    }
    return Eace::Readable;
}

} // namespace

bool decodeEaceBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    TrackSample s;
    if (decode(b, s) != Eace::Readable)
        return false;
    samples.append(s);
    return true;
}

bool decodeEaceEncryptedBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    TrackSample s;
    if (decode(b, s) != Eace::Unreadable)
        return false;
    samples.append(s); // the clock alone: the position stays unread
    return true;
}
