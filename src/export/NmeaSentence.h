#pragma once
// A fix written back as the RMC sentence cameras put in their subtitle tracks.

#include "gps/TrackSample.h"

#include <QByteArray>

// "$GPRMC,hhmmss.sss,A,ddmm.mmmm,N,dddmm.mmmm,E,knots,course,ddmmyy,,,A*hh"; an invalid or
// undated fix gets status V and empty fields where it has no value.
QByteArray rmcSentence(const TrackSample &sample);
