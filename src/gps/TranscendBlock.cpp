// Transcend DrivePro 230: Novatek's layout-A record at 44, with the position also as f64 DDmm
// at 108 (latitude) and 124 (longitude) and an f64 altitude at 156. The doubles are about a
// metre finer; they are taken where they agree with the floats (within 0.001 DDmm, as the
// peer reader does), which is also what tells this camera's blocks from other layout-A ones.
#include "gps/BlockFields.h"
#include "gps/FreeGpsDialects.h"
#include "gps/NmeaText.h"
#include "gps/NovatekRecord.h"

#include <cmath>

bool decodeTranscendBlock(const QByteArray &b, QVector<TrackSample> &samples)
{
    TrackSample s;
    if (!readNovatekRecord(b, 44, NovatekYear::TwoDigit, s) || !s.valid)
        return false;
    const double latF = std::fabs(leFloatField(b, 72)), lonF = std::fabs(leFloatField(b, 76));
    const double latD = std::fabs(leDoubleField(b, 108)), lonD = std::fabs(leDoubleField(b, 124));
    if (!(std::fabs(latD - latF) < 0.001 && std::fabs(lonD - lonF) < 0.001) || latD == 0 ||
        lonD == 0)
        return false;
    const double lat = nmeaDegrees(latD), lon = nmeaDegrees(lonD);
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return false;
    s.latitude = std::copysign(lat, s.latitude);
    s.longitude = std::copysign(lon, s.longitude);
    const double alt = leDoubleField(b, 156);
    if (alt >= -1000 && alt <= 20000)
        s.altitude = alt;
    samples.append(s);
    return true;
}
