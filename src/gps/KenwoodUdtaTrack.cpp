// Kenwood DRV-A301W: a top-level "udta" box starts "VIDEO" + 22 × "U" and holds text records,
// each after "\xfe\xfe": the camera's date and time (14 digits) and one byte, a second date
// and time and one byte, "N|S" + DDmm × 1e4 + "E|W" + DDDmm × 1e4, an altitude "±dddd" and
// the speed in km/h, then accelerometer triples "±n±n±n" in g / 1000. The clock is the
// camera's wall clock.
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"
#include "gps/NmeaText.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QByteArray kHead = QByteArray("VIDEO") + QByteArray(22, 'U');
constexpr qint64 kMaxPayload = 16 << 20;
constexpr int kMaxRecords = 1 << 20;

bool readRecord(const QByteArray &text, TrackSample &s)
{
    static const QRegularExpression record(
        "^(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2}).\\d{14}.([NS])(\\d+)([EW])(\\d+)"
        "(?:([-+]\\d{4})(\\d+))?((?:[-+]\\d+[-+]\\d+[-+]\\d+)*)",
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = record.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return false;
    s = TrackSample();
    s.clockMs =
        clockFromFields(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                        m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    s.clock = s.hasClock() ? TrackClock::Local : TrackClock::None;
    double lat = nmeaDegrees(m.captured(8).toDouble() / 1e4);
    double lon = nmeaDegrees(m.captured(10).toDouble() / 1e4);
    if (m.captured(7) == "S")
        lat = -lat;
    if (m.captured(9) == "W")
        lon = -lon;
    s.valid = std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 &&
              std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    if (s.valid) {
        s.latitude = lat;
        s.longitude = lon;
    }
    if (m.capturedLength(11)) {
        const double alt = m.captured(11).toDouble();
        if (alt >= -1000 && alt <= 20000)
            s.altitude = alt;
        const double kmh = m.captured(12).toDouble();
        if (kmh >= 0 && kmh < 1000)
            s.speedKmh = kmh;
    }
    static const QRegularExpression triple("([-+]\\d+)([-+]\\d+)([-+]\\d+)");
    const QRegularExpressionMatch a = triple.match(m.captured(13));
    if (a.hasMatch()) {
        s.hasAccel = true;
        s.accelX = a.captured(1).toDouble() / 1000;
        s.accelY = a.captured(2).toDouble() / 1000;
        s.accelZ = a.captured(3).toDouble() / 1000;
    }
    return true;
}

// The box sits at the top level; a "udta" in the moov with the same head is taken too.
bool findKenwoodBox(ByteSource &source, Mp4Box &udta)
{
    const auto marked = [&](const QVector<quint32> &path) {
        return mp4FindPath(source, path, udta) &&
               source.read(udta.payloadOffset(), kHead.size()) == kHead;
    };
    return marked({fourcc("udta")}) || marked({fourcc("moov"), fourcc("udta")});
}

} // namespace

bool recogniseKenwoodUdta(ByteSource &source)
{
    Mp4Box udta;
    return findKenwoodBox(source, udta);
}

bool readKenwoodUdta(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box udta;
    if (!findKenwoodBox(source, udta))
        return false;
    const QByteArray payload = mp4Payload(source, udta, kMaxPayload);
    track.form = QStringLiteral("kenwood-udta");
    const QList<QByteArray> records = payload.split('\xfe');
    for (const QByteArray &r : records) {
        if (track.samples.size() >= kMaxRecords)
            break;
        TrackSample s;
        if (!r.isEmpty() && readRecord(r, s))
            track.samples.append(s);
    }
    return !track.samples.isEmpty();
}
