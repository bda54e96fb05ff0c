#pragma once
// An event folder of a Tesla card: TeslaCam/SavedClips/<stamp>/ or SentryClips/<stamp>/, its
// event.json (why and where the car kept the clips) and its thumb.png.

#include "trips/ClipName.h"

#include <QString>
#include <QVector>

#include <limits>

struct CardEvent
{
    QString folder;                   // the event's folder
    ClipKind kind = ClipKind::Manual; // Manual for saved clips, Parking for Sentry's
    bool described = false;           // event.json was there and read as one object
    QString reason;                   // as written, e.g. "sentry_aware_object_detection"
    WallMs timestamp = kNoStart;      // the car's wall clock
    QString city;
    double latitude = std::numeric_limits<double>::quiet_NaN(); // est_lat: the car's estimate
    double longitude = std::numeric_limits<double>::quiet_NaN();
    // Which camera, as given: its numbering is not documented, so it names no camera here.
    QString camera;
    QString thumbnail; // thumb.png's path, empty when the folder has none

    bool hasPlace() const { return latitude == latitude && longitude == longitude; }
};

// The event folder a clip lies in, or empty: the clip's folder when the one above it is
// SavedClips or SentryClips (any letter case).
QString cardEventFolder(const QString &clipPath);

// Reads the folder's event.json and looks for its thumb.png. A missing, oversized or broken
// file leaves the event undescribed; values may be strings, numbers or empty.
CardEvent readCardEvent(const QString &folder);

struct Trip;
// Fills each trip's events from the event folders its clips lie in (each folder read once).
void addCardEvents(QVector<Trip> &trips);

// The translation key of a known reason ("event_reason_honk", ...), empty for one not known:
// that one is shown as written.
QString cardEventReasonKey(const QString &reason);
