#pragma once
// The 44-byte little-endian fix record Novatek firmware writes into "freeGPS" blocks and into
// MPEG-TS private PES: six u32 clock fields, status and hemisphere letters, float DDmm
// position, knots and course.

#include "gps/TrackSample.h"

#include <QByteArray>

constexpr int kNovatekRecordSize = 44;

enum class NovatekYear
{
    TwoDigit,           // year − 2000, the common firmware
    TwoDigitOrAbsolute, // also 2000..2099, which Kenwood writes with its local clock
};

// The record at `at` of `bytes`, when every byte of its signature holds: A/V, N/S, E/W, NUL,
// the six clock fields in range, a finite position in range after DDmm. `sample` gets the fix
// (valid only with status A, not 0/0) on the UTC clock, or Local for an absolute year.
bool readNovatekRecord(const QByteArray &bytes, int at, NovatekYear year, TrackSample &sample);

// True when the record at `at` is the no-fix placeholder some firmware writes before the
// first fix: "V00\0" where the letters belong. The clock is kept when its fields are in range.
bool readNovatekNoFix(const QByteArray &bytes, int at, TrackSample &sample);
