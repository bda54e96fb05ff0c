#pragma once
// The subtitle line of the Mini 0806 camera: the compact line with an altitude,
// "A,DDMMYY,hhmmss.sss,DDmm.mmmm,N|S,DDDmm.mmmm,E|W,speed,altitudeM,±gx,±gy,±gz;".

#include "gps/TrackSample.h"

#include <QByteArray>

// False for any other text. Speed in km/h, accelerometer in g, the clock UTC (two-digit year:
// 2000 + yy); status "V" or 0/0 gives a no-fix slot.
bool parseMini0806Line(const QByteArray &line, TrackSample &sample);
