/*
 * Finds the event folders that clips lie in, reads each into a CardEvent and attaches the results
 * to trips. addCardEvents drives the work: cardEventFolder picks a folder from the path text
 * alone, then readCardEvent goes to the disk, with small helpers turning loosely typed JSON values
 * into text, coordinates and a time. Bad input gives empty or NaN fields, not an error, and
 * nothing is kept between calls.
 */
#include "trips/CardEvent.h"

#include "trips/Trip.h"

#include <QHash>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// A real event.json is some 200 bytes; anything far larger is not one.
constexpr qint64 kMaxEventBytes = 64 * 1024;

// A string or a number as text; empty for anything else.
QString text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 12);
    return QString();
}

double degrees(const QJsonValue &v, double limit)
{
    bool ok = false;
    const double d = v.isDouble() ? v.toDouble() : text(v).toDouble(&ok);
    if (!v.isDouble() && !ok)
        return std::numeric_limits<double>::quiet_NaN();
    return std::isfinite(d) && std::fabs(d) <= limit ? d : std::numeric_limits<double>::quiet_NaN();
}

// Only the first 19 characters count, the length of yyyy-MM-ddTHH:mm:ss, so a fraction or zone
// after them is dropped.
WallMs wallTime(const QString &iso)
{
    // The car's own clock, without a zone: the digits are kept as they are.
    QDateTime t = QDateTime::fromString(iso.left(19), Qt::ISODate);
    if (!t.isValid())
        return kNoStart;
    // Relabels the time without converting it: 12:30:00 stays 12:30:00 in any computer's zone,
    // where a conversion to UTC would shift the digits.
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch();
}

} // namespace

QString cardEventFolder(const QString &clipPath)
{
    const QFileInfo clip(clipPath);
    // For a/SavedClips/x/f.mp4 the clip's folder is a/SavedClips/x and the name above it
    // SavedClips, so a/SavedClips/x is returned.
    const QString above = QFileInfo(QFileInfo(clip.path()).path()).fileName().toLower();
    if (above == QLatin1String("savedclips") || above == QLatin1String("sentryclips"))
        return clip.path();
    return QString();
}

CardEvent readCardEvent(const QString &folder)
{
    CardEvent e;
    e.folder = folder;
    const QString above = QFileInfo(folder).path();
    e.kind = QFileInfo(above).fileName().toLower() == QLatin1String("sentryclips")
                 ? ClipKind::Parking
                 : ClipKind::Manual;
    const QDir dir(folder);
    // Looked up before the JSON, so the early returns below still hand back the folder, kind and
    // thumbnail, with `described` left false.
    const QFileInfo thumb(dir.filePath(QStringLiteral("thumb.png")));
    if (thumb.isFile())
        e.thumbnail = thumb.filePath();

    // Regular files only: a FIFO named event.json must not block the scan.
    const QFileInfo info(dir.filePath(QStringLiteral("event.json")));
    if (!info.isFile() || info.size() > kMaxEventBytes)
        return e;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return e;
    // The read is capped as well, since the file may have grown after its size was checked. Text
    // that does not parse gives a null document, which isObject() turns down.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxEventBytes));
    if (!doc.isObject())
        return e;
    const QJsonObject o = doc.object();
    e.described = true;
    e.reason = text(o.value(QStringLiteral("reason")));
    e.timestamp = wallTime(text(o.value(QStringLiteral("timestamp"))));
    e.city = text(o.value(QStringLiteral("city")));
    e.latitude = degrees(o.value(QStringLiteral("est_lat")), 90);
    e.longitude = degrees(o.value(QStringLiteral("est_lon")), 180);
    // A place is whole or absent: one missing coordinate clears the other, and exactly 0, 0 counts
    // as no place.
    if (!e.hasPlace() || (e.latitude == 0 && e.longitude == 0))
        e.latitude = e.longitude = std::numeric_limits<double>::quiet_NaN();
    e.camera = text(o.value(QStringLiteral("camera")));
    return e;
}

QString cardEventReasonKey(const QString &reason)
{
    const QString r = reason.toLower();
    if (r == QLatin1String("sentry_aware_object_detection"))
        return QStringLiteral("event_reason_sentry_object");
    // Matched by prefix, so whatever follows "accel" gives the same key; the other reasons must
    // match in full.
    if (r.startsWith(QLatin1String("sentry_aware_accel")))
        return QStringLiteral("event_reason_sentry_accel");
    if (r == QLatin1String("user_interaction_honk"))
        return QStringLiteral("event_reason_honk");
    if (r == QLatin1String("user_interaction_dashcam_icon_tapped"))
        return QStringLiteral("event_reason_icon");
    if (r == QLatin1String("user_interaction_dashcam_panel_save"))
        return QStringLiteral("event_reason_panel");
    if (r == QLatin1String("user_interaction_dashcam_multifunction_selected"))
        return QStringLiteral("event_reason_button");
    return QString();
}

void addCardEvents(QVector<Trip> &trips)
{
    QHash<QString, CardEvent> read; // each folder once, however many trips it spans
    for (Trip &trip : trips) {
        // Cleared first, so that a second call on the same trips does not double their events.
        trip.events.clear();
        QStringList folders;
        for (const Moment &m : trip.moments)
            for (const Clip &c : m.clips) {
                const QString folder = cardEventFolder(c.path);
                if (!folder.isEmpty() && !folders.contains(folder))
                    folders << folder;
            }
        for (const QString &folder : folders) {
            if (!read.contains(folder))
                read.insert(folder, readCardEvent(folder));
            trip.events.append(read.value(folder));
        }
    }
}
