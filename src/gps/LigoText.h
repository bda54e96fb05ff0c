#pragma once
// The fix text budget cameras write (called LIGOGPSINFO in their files), and the byte
// cipher of its "####" records.

#include "gps/TrackSample.h"

#include <QByteArray>

// "YYYY/MM/DD hh:mm:ss N:dd.dddddd E:ddd.dddddd <speed>[ km/h] [x:… y:… z:…] [A:course]
// [H:alt] [M:magvar]", anywhere in `text` (up to a NUL): decimal degrees, "?" for no fix,
// speed in km/h when the unit follows it, else knots. False when there is no date and time;
// otherwise `sample` holds the fix on `clock`.
bool parseLigoText(const QByteArray &text, TrackClock clock, TrackSample &sample);

// The plain text of a "####" record: "####", u32 LE length, that many cipher bytes (at most
// 0x84). Empty when `record` is none.
QByteArray decryptLigoRecord(const QByteArray &record);
