#pragma once
// NMEA text as cameras write it, into camera track samples: RMC sentences of any talker, with or
// without the leading "$", checksum not required, and the vendor "$GSENSOR" lines that follow.

#include "gps/TrackSample.h"

#include <QByteArray>
#include <QVector>

// One RMC sentence ("$GPRMC,hhmmss.sss,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,..."),
// any of the talkers GP GN GL GA GB BD, "$" optional, a "*cc" tail ignored. False when the text
// is no RMC sentence or has no usable time and date; otherwise `sample` holds the fix (valid
// only with status A, in range, minutes below 60, not 0/0) on the UTC clock, time unset.
bool parseRmc(const QByteArray &sentence, TrackSample &sample);

// "$GSENSOR,x,y,z" (integers, 1024 = 1 g, sign kept) or "$GSENSORD,x,y,z" (decimal g) into the
// sample's accelerometer fields. False for any other text.
bool parseGsensor(const QByteArray &line, TrackSample &sample);

// Every RMC of a text in order, lines split at CR or LF (a text without line ends is one
// line), with the altitude, course and accelerometer that the GGA, VTG and GSENSOR lines of
// its epoch give (see NmeaEpoch); a GSENSOR line before any RMC is dropped. At most
// `maxSamples` samples.
QVector<TrackSample> parseNmeaLines(const QByteArray &text, int maxSamples = 1 << 20);

// ddmm.mmmm (or dddmm.mmmm) to decimal degrees, sign kept; NaN when the minutes are 60 or more
// or the value is not finite.
double nmeaDegrees(double packed);

// Milliseconds since 1970 for a calendar date and time of day, no zone applied; kNoClock when
// any field is out of range (year 1000..9999, month 1..12, day 1..31, hour 0..23, minute and
// second 0..59).
qint64 clockFromFields(int year, int month, int day, int hour, int minute, double second);
