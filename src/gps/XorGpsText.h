#pragma once
// The XOR-0xAA fix text some budget firmware writes ("XKZD" records): in "freeGPS" blocks
// and as 311-byte records in a "gps0" box.

#include "gps/TrackSample.h"

#include <QByteArray>

// The text after XOR with 0xAA, starting at its "00 00 XKZD fe fe" head: date and time,
// N/S + DDmm × 1e4, E/W + DDDmm × 1e4, speed in km/h, accelerometer in g / 100. False when
// the head or the date is not there; a record without the N/S field gives an invalid sample
// (accelerometer only). Clock UTC (nothing settles it; the firmware's other clocks are).
bool parseXorGpsText(const QByteArray &plain, TrackSample &sample);

QByteArray xorAA(const QByteArray &bytes);
