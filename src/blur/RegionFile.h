#pragma once
// The regions of a recording as JSON, the form the window saves and exports and
// `--export-clip --blur` reads:
//   {"regions": [{"name": "...", "enabled": true, "shape": "rectangle"|"ellipse",
//                 "keys": [{"t": seconds, "box": [x, y, w, h]}, ...]}, ...]}
// A bare array of regions, and a region given as a bare array of keys, are read too.

#include "blur/BlurRegion.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Larger files are refused before parsing: a key is about 40 bytes, so this is hours of
// pictures for dozens of regions.
constexpr qint64 kMaxRegionFileBytes = 64 * 1024 * 1024;

QByteArray regionsToJson(const std::vector<BlurRegion> &regions);
// False with `error` set when the text is no region file. Keys with a time or box that is not
// a finite number, or a box without area, are skipped; keys are sorted and repeats dropped.
bool regionsFromJson(const QByteArray &json, std::vector<BlurRegion> *regions, QString *error);
// Reads a regular file of at most kMaxRegionFileBytes.
bool readRegionFile(const QString &path, std::vector<BlurRegion> *regions, QString *error);
