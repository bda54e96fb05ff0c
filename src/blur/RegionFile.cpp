/*
 * Writes regions out as one compact JSON object and reads them back. Reading from disk goes down
 * through readRegionFile, regionsFromJson, regionFromJson and keyFromJson, each handing its parts
 * to the next. Trouble with the file or the outer JSON fails the whole read with an error text,
 * while a bad key, or a region left with no key, is just dropped. The functions share no state and
 * pass everything through their arguments.
 */
#include "blur/RegionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Boxes are in source pixels; anything beyond this is no picture a camera makes.
constexpr double kMaxCoordinate = 1e6;

// The limit is inclusive and applies to both signs, so negative coordinates pass; NaN and
// infinities do not.
bool finiteIn(double v, double limit)
{
    return std::isfinite(v) && std::fabs(v) <= limit;
}

// Writes to `key` only once every check has passed. A value that is no object reads as an empty
// one, so it fails on its missing "t".
bool keyFromJson(const QJsonValue &value, RegionKey *key)
{
    const QJsonObject object = value.toObject();
    const QJsonValue t = object.value("t");
    const QJsonArray box = object.value("box").toArray();
    if (!t.isDouble() || box.size() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!box.at(i).isDouble())
            return false;
        v[i] = box.at(i).toDouble();
        if (!finiteIn(v[i], kMaxCoordinate))
            return false;
    }
    if (!finiteIn(t.toDouble(), 1e7) || v[2] <= 0 || v[3] <= 0)
        return false;
    key->t = t.toDouble();
    key->box = QRectF(v[0], v[1], v[2], v[3]);
    return true;
}

// `index` is the zero-based place in the file's list; an unnamed region at index 0 is called "1".
BlurRegion regionFromJson(const QJsonValue &value, int index)
{
    BlurRegion region;
    QJsonArray keys;
    if (value.isArray()) {
        keys = value.toArray();
    } else {
        const QJsonObject object = value.toObject();
        region.name = object.value("name").toString();
        // A missing or non-boolean "enabled" counts as true.
        region.enabled = object.value("enabled").toBool(true);
        if (object.value("shape").toString() == QLatin1String("ellipse"))
            region.shape = BlurRegion::Shape::Ellipse;
        keys = object.value("keys").toArray();
    }
    if (region.name.isEmpty())
        region.name = QStringLiteral("%1").arg(index + 1);
    region.keys.reserve(keys.size());
    for (const QJsonValue &k : keys) {
        RegionKey key;
        if (keyFromJson(k, &key))
            region.keys.push_back(key);
    }
    // The sort must be stable and come before the erase: unique only drops neighbours and keeps
    // the first of them. Keys at 2, 1, 2 become 1, 2, with the 2 that stood first in the file
    // surviving.
    std::stable_sort(region.keys.begin(), region.keys.end(),
                     [](const RegionKey &a, const RegionKey &b) { return a.t < b.t; });
    region.keys.erase(
        std::unique(region.keys.begin(), region.keys.end(),
                    [](const RegionKey &a, const RegionKey &b) { return a.t == b.t; }),
        region.keys.end());
    return region;
}

} // namespace

QByteArray regionsToJson(const std::vector<BlurRegion> &regions)
{
    QJsonArray list;
    for (const BlurRegion &region : regions) {
        QJsonArray keys;
        for (const RegionKey &key : region.keys) {
            keys.append(QJsonObject{
                {"t", key.t},
                {"box", QJsonArray{key.box.x(), key.box.y(), key.box.width(), key.box.height()}}});
        }
        list.append(QJsonObject{
            {"name", region.name},
            {"enabled", region.enabled},
            {"shape", region.shape == BlurRegion::Shape::Ellipse ? "ellipse" : "rectangle"},
            {"keys", keys}});
    }
    return QJsonDocument(QJsonObject{{"regions", list}}).toJson(QJsonDocument::Compact);
}

bool regionsFromJson(const QByteArray &json, std::vector<BlurRegion> *regions, QString *error)
{
    // Cleared before any check, so a failure from here on leaves the list empty; the earlier
    // failures in readRegionFile leave the caller's list untouched.
    regions->clear();
    if (json.size() > kMaxRegionFileBytes) {
        *error = QStringLiteral("region file too large");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull()) {
        *error = QStringLiteral("not JSON: %1").arg(parseError.errorString());
        return false;
    }
    QJsonArray list;
    if (document.isArray())
        list = document.array();
    else if (document.object().value("regions").isArray())
        list = document.object().value("regions").toArray();
    else {
        *error = QStringLiteral("no \"regions\" list");
        return false;
    }
    for (int i = 0; i < list.size(); ++i) {
        BlurRegion region = regionFromJson(list.at(i), i);
        // A dropped region still uses up its number: when the first of two unnamed regions has no
        // valid key, the other is still called "2".
        if (!region.keys.empty())
            regions->push_back(std::move(region));
    }
    return true;
}

bool readRegionFile(const QString &path, std::vector<BlurRegion> *regions, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    if (info.size() > kMaxRegionFileBytes) {
        *error = QStringLiteral("%1: region file too large").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // One byte beyond the limit is asked for, so a file that grew after the size check above still
    // comes out too large and regionsFromJson refuses it, rather than parsing a cut-off text.
    const QByteArray json = file.read(kMaxRegionFileBytes + 1);
    if (!regionsFromJson(json, regions, error)) {
        *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    return true;
}
