#pragma once

#include "trips/Trip.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class TripListWidget;
class TripScanner;

// Cards added to the window, scanned one after another in the background into the trip list.
// What plays is the session's business; this reports each change of the list. GUI thread only.
class TripController : public QObject
{
    Q_OBJECT
public:
    explicit TripController(TripListWidget *list, QObject *parent = nullptr);
    ~TripController() override;

    // Scans the folder (after the ones queued before) into the list.
    void addFolder(const QString &folder);
    bool isScanning() const;

signals:
    // The list's trips changed (a part of a scan arrived, or a scan's whole grouping).
    void tripsChanged();
    // A folder's scan ended with this many clips in this many trips.
    void scanFinished(const QString &folder, int clips, int trips);
    // Recordings of a card the scan had to leave out (names that are not UTF-8).
    void clipsLeftOut(const QString &folder, const QStringList &paths);

private:
    void startNextScan();

    TripListWidget *_list;
    TripScanner *_scanner;
    QStringList _queued; // folders waiting for the scanner
};
