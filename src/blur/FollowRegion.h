#pragma once

#include <QRectF>
#include <QString>

#include <functional>

// Follows `box`, given on the picture at `from` seconds, through every later picture up to `to`
// (inclusive; a negative `to`: the end of the recording). `emit` gets each picture's time and
// box in source pixels, the first picture's being `box` itself; it returns false to stop. Ends
// early, true, where the box is lost for good. False with `error` set when the recording cannot
// be read or has no picture at `from`. `atEnd`, when given, tells whether the box was still
// followed on the recording's last picture.
bool followRegion(const QString &path, double from, const QRectF &box, double to,
                  const std::function<bool(double, const QRectF &)> &emit, QString *error,
                  bool *atEnd = nullptr);
