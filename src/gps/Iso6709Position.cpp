// The one position that phones and many cameras write into moov/udta/"©xyz": a u16 text
// length, a u16 language code, then ISO 6709 text, "+DD.DDDD+DDD.DDDD" with an optional
// "+AAA.AAA" altitude and a closing "/". One point, with no clock and no speed: the place of
// the recording, not a route.
#include "gps/CameraReaders.h"
#include "gps/Mp4Boxes.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The "©xyz" box of any "udta" in the moov (a writer may add its own udta beside another).
bool findPosition(ByteSource &source, Mp4Box &xyz)
{
    Mp4Box moov;
    if (!mp4FindPath(source, {fourcc("moov")}, moov))
        return false;
    for (const Mp4Box &udta : mp4Children(source, moov))
        if (udta.type == fourcc("udta") &&
            mp4FindChild(source, udta.payloadOffset(), udta.end(), fourcc("\xa9xyz"), xyz))
            return true;
    return false;
}

} // namespace

bool recogniseIso6709Position(ByteSource &source)
{
    Mp4Box xyz;
    return findPosition(source, xyz);
}

bool readIso6709Position(ByteSource &source, Track &track)
{
    track = Track();
    Mp4Box xyz;
    if (!findPosition(source, xyz))
        return false;
    const QByteArray payload = mp4Payload(source, xyz, 256);
    static const QRegularExpression iso("^([-+]\\d{1,2}(?:\\.\\d*)?)([-+]\\d{1,3}(?:\\.\\d*)?)"
                                        "([-+]\\d+(?:\\.\\d*)?)?");
    const QRegularExpressionMatch m = iso.match(QString::fromLatin1(payload.mid(4)));
    if (!m.hasMatch())
        return false;
    TrackSample s;
    const double lat = m.captured(1).toDouble(), lon = m.captured(2).toDouble();
    s.valid = std::fabs(lat) <= 90 && std::fabs(lon) <= 180 && !(lat == 0 && lon == 0);
    if (s.valid) {
        s.latitude = lat;
        s.longitude = lon;
    }
    if (m.capturedLength(3)) {
        const double alt = m.captured(3).toDouble();
        if (alt >= -1000 && alt <= 20000)
            s.altitude = alt;
    }
    s.time = 0; // the one place stands for the whole recording, from its start
    track.samples.append(s);
    track.form = QStringLiteral("iso6709");
    return true;
}
