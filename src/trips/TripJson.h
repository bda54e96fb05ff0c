#pragma once
// The grouping of a card as JSON, for --scan and for anyone checking how a card was read.

#include "trips/Trip.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// Wall-clock digits as "yyyy-MM-ddTHH:mm:ss" (with ".zzz" when not whole seconds); null text
// for kNoStart.
QString isoWallTime(WallMs time);

QJsonObject tripJson(const Trip &trip);
// {"folder": ..., "clips": n, "trips": [...]}, indented.
QByteArray scanJson(const QString &folder, const QVector<Trip> &trips);
