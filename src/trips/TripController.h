#pragma once

#include "gps/TrackSample.h"
#include "trips/OtherCamera.h"
#include "trips/Trip.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class TripListWidget;
class TripScanner;

// Cards added to the window, scanned in the background into the trip list, and the trip
// playing: which moment is on, which clip comes next, and the whole trip's route with the
// current clip's part. The window opens the clips it names and reports their ends. GUI
// thread only.
class TripController : public QObject
{
    Q_OBJECT
public:
    explicit TripController(TripListWidget *list, QObject *parent = nullptr);
    ~TripController() override;

    // Scans the folder (after the ones queued before) into the list.
    void addFolder(const QString &folder);
    bool isScanning() const;

    // Starts the trip at the moment: emits openClip() with its lead clip.
    void play(int trip, int moment = 0);
    // The next trip from its start; nothing after the last.
    void playNextTrip();
    // True when `path` is the clip the trip playing is at; any other path ends the trip.
    bool follows(const QString &path);
    bool isPlayingTrip() const { return _trip >= 0; }
    int playingTrip() const { return _trip; }
    int playingMoment() const { return _moment; }
    // After the clip playing ended: opens the trip's next clip, or the next trip's first;
    // false (and the trip left) when there is none.
    bool advance();
    // The clip advance() would open; empty when it would leave the trip.
    QString nextClip() const;
    void leaveTrip();

    // The playing trip's route: the lead clips' samples one after another, each placed at its
    // time in the trip (spread evenly over its clip where the form gives no time); where the
    // current clip's part of it starts and how many samples it has.
    const Track &route() const { return _route; }
    int partFirst() const { return _partFirst; }
    int partCount() const { return _partCount; }
    // A time in the current clip as a time in the trip, and the trip's length.
    double tripTime(double clipTime) const;
    double tripDuration() const;
    // Every other camera's clip of the moment playing, in camera order, each with how many
    // seconds after the lead clip it starts; empty when the moment has only its lead.
    QVector<OtherCamera> otherCameras() const;

signals:
    void openClip(const QString &path);
    // A folder's scan ended with this many clips in this many trips.
    void scanFinished(const QString &folder, int clips, int trips);

private:
    void startNextScan();
    // Where advance() goes: the next moment of the trip, else the next trip's first; false
    // when there is none.
    bool nextPlace(int &trip, int &moment) const;
    void buildRoute();

    TripListWidget *_list;
    TripScanner *_scanner;
    QStringList _queued; // folders waiting for the scanner
    int _trip = -1;      // listed trip playing, -1 none
    int _moment = 0;
    QString _path; // the lead clip opened for it
    Track _route;
    QVector<int> _partStarts; // per moment, where its samples start in _route
    int _partFirst = 0;
    int _partCount = 0;
};
