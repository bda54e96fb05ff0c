#pragma once

#include <QString>
#include <QtGlobal>

// One GPS fix of a recording's track, with the camera's G-sensor readings. A plain value:
// the track is a QVector<VcLocation> in recording order, copied between loader, panel and map.
class VcLocation
{
public:
    bool valid = false;
    double latitude = 0;  // decimal degrees, north positive
    double longitude = 0; // decimal degrees, east positive
    double speed = 0;     // km/h
    // As the source gives them, unscaled; kept with the sample, shown nowhere.
    double gsensorX = 0;
    double gsensorY = 0;
    double gsensorZ = 0;
    // The date's two-digit groups in source order: day, month, year for RMC sentences.
    qint32 date1 = 0;
    qint32 date2 = 0;
    qint32 date3 = 0;
    qint32 hour = 0; // UTC for NMEA input
    qint32 minute = 0;
    qint32 second = 0;

    // Fills the sample from one subtitle text: an RMC sentence (optionally followed by a
    // "$GSENSOR" record) or else the compact line. 0 when the text gave a track sample (which
    // may still be invalid), -1 otherwise.
    int parse(const char *text);
    // The NMEA-style field reader behind parse(): 0 when the text held enough fields.
    int parseSentence(const QString &sentence);

    // ddmm.mmmm (or dddmm.mmmm) as cameras write it, sign kept, to decimal degrees.
    static double minutesToDegrees(double value);
};

// Same date and time of day; position, speed and validity are not compared.
bool sameTimestamp(const VcLocation &a, const VcLocation &b);
