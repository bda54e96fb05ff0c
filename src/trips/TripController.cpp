/*
 * Feeds scanned folders into the trip list and keeps the place of the trip being played. Folders
 * wait in a queue and are scanned one at a time: closed trips are appended as a scan runs, and its
 * end hands the list the folder's full grouping. The place is a trip index, a moment index and the
 * lead clip's path; play() sets them and emits openClip(), follows() checks a path against them,
 * and advance() moves on through play(). The indices count the list's rows, so a rebuilt list
 * means finding them again.
 */
#include "trips/TripController.h"

#include "trips/TripListWidget.h"
#include "trips/TripScanner.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

TripController::TripController(TripListWidget *list, QObject *parent)
    : QObject(parent), _list(list), _scanner(new TripScanner(this))
{
    connect(_scanner, &TripScanner::tripsClosed, this,
            [this](const QString &folder, const QVector<Trip> &trips) {
                _list->appendTrips(folder, trips);
            });
    connect(_scanner, &TripScanner::finished, this,
            [this](const QString &folder, const QVector<Trip> &trips, int clips) {
                const int playing = _trip;
                const QString path = _path;
                _list->setTrips(folder, trips);
                // A rebuilt list may have moved the trip playing; it is found again by its clip.
                if (playing >= 0 && _list->playingTrip() < 0) {
                    // Cleared first because both loops run on only while it is negative. If no
                    // lead clip has the path, no trip is playing any more. openClip() is not
                    // emitted, so a match changes the place and route without opening the clip
                    // again.
                    _trip = -1;
                    for (int t = 0; t < _list->tripCount() && _trip < 0; ++t)
                        for (int m = 0; m < _list->trip(t).moments.size(); ++m)
                            if (_list->trip(t).moments.at(m).lead().path == path) {
                                _trip = t;
                                _moment = m;
                                buildRoute();
                                _list->markPlaying(t, m);
                                break;
                            }
                }
                emit scanFinished(folder, clips, trips.size());
                startNextScan();
            });
}

TripController::~TripController()
{
    _scanner->cancel();
}

void TripController::addFolder(const QString &folder)
{
    // Compared as an absolute path, so a relative and an absolute spelling of one folder count as
    // the same. Only waiting and running scans block it: a folder already finished can be scanned
    // again.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (_queued.contains(absolute) || (_scanner->isScanning() && _scanner->folder() == absolute))
        return;
    _queued.append(absolute);
    if (!_scanner->isScanning())
        startNextScan();
}

bool TripController::isScanning() const
{
    return _scanner->isScanning() || !_queued.isEmpty();
}

void TripController::startNextScan()
{
    if (_queued.isEmpty())
        return;
    const QString folder = _queued.takeFirst();
    // Rows of an earlier scan of the folder stay until the new grouping replaces them.
    _scanner->scan(folder);
}

void TripController::play(int trip, int moment)
{
    if (trip < 0 || trip >= _list->tripCount())
        return;
    const Trip &t = _list->trip(trip);
    if (t.moments.isEmpty())
        return;
    // The place and the path are set before openClip() goes out, so a slot that asks follows()
    // about the path gets true instead of ending the trip just started.
    _trip = trip;
    // A moment out of range goes to the nearest one: 9 in a trip of 3 moments plays index 2.
    _moment = std::clamp(moment, 0, int(t.moments.size()) - 1);
    _path = t.moments.at(_moment).lead().path;
    buildRoute();
    _list->markPlaying(_trip, _moment);
    emit openClip(_path);
}

void TripController::playNextTrip()
{
    const int next = _list->nextTrip(_trip);
    if (next >= 0)
        play(next, 0);
}

bool TripController::follows(const QString &path)
{
    if (_trip >= 0 && path == _path)
        return true;
    leaveTrip();
    return false;
}

void TripController::leaveTrip()
{
    _trip = -1;
    _moment = 0;
    _path.clear();
    _route = Track();
    _partStarts.clear();
    _partFirst = _partCount = 0;
}

bool TripController::nextPlace(int &trip, int &moment) const
{
    // The outputs are written even when the result is false, so callers use them only after true.
    // At index 2 of 3 moments, 2 + 1 is not below 3 and the next trip is taken.
    if (_trip < 0 || _trip >= _list->tripCount())
        return false;
    if (_moment + 1 < _list->trip(_trip).moments.size()) {
        trip = _trip;
        moment = _moment + 1;
        return true;
    }
    trip = _list->nextTrip(_trip);
    moment = 0;
    return trip >= 0;
}

bool TripController::advance()
{
    int trip = -1, moment = 0;
    if (!nextPlace(trip, moment)) {
        leaveTrip();
        return false;
    }
    play(trip, moment);
    return true;
}

QString TripController::nextClip() const
{
    int trip = -1, moment = 0;
    // Asks nextPlace() just as advance() does, so the clip named here is the one advance() opens
    // while the list stays the same.
    if (!nextPlace(trip, moment) || _list->trip(trip).moments.isEmpty())
        return QString();
    return _list->trip(trip).moments.at(moment).lead().path;
}

// Needs a valid _trip and _moment, as both index the list unchecked.
void TripController::buildRoute()
{
    _route = Track();
    _partStarts.clear();
    const Trip &t = _list->trip(_trip);
    for (int i = 0; i < t.moments.size(); ++i) {
        const Clip &lead = t.moments.at(i).lead();
        // Recorded for a clip without samples too, so the index here stays the moment's index.
        _partStarts.append(_route.samples.size());
        if (_route.form.isEmpty())
            _route.form = lead.track.form;
        const double offset = t.offsetOf(i);
        const int n = lead.track.samples.size();
        for (int k = 0; k < n; ++k) {
            TrackSample s = lead.track.samples.at(k);
            // Sample k of n without a time goes to k/n of the clip: 4 samples in 60 s fall at 0,
            // 15, 30 and 45 s, and at 120 to 165 s when the moment starts 120 s into the trip.
            const double within = s.hasTime() ? s.time : lead.duration * k / n;
            s.time = offset + within;
            _route.samples.append(s);
        }
    }
    _partFirst = _partStarts.value(_moment);
    _partCount = t.moments.at(_moment).lead().track.samples.size();
}

double TripController::tripTime(double clipTime) const
{
    if (_trip < 0)
        return clipTime;
    return _list->trip(_trip).offsetOf(_moment) + clipTime;
}

double TripController::tripDuration() const
{
    return _trip < 0 ? 0 : _list->trip(_trip).duration;
}

QVector<OtherCamera> TripController::otherCameras() const
{
    QVector<OtherCamera> others;
    if (_trip < 0)
        return others;
    const Moment &m = _list->trip(_trip).moments.at(_moment);
    const Clip &lead = m.lead();
    // Starts at 1, as clip 0 is the lead.
    for (int i = 1; i < m.clips.size(); ++i) {
        const Clip &other = m.clips.at(i);
        // Negative when the other camera began first, as the lead is first by camera order and not
        // by time: a start 1500 ms earlier gives -1.5. With either start unknown, the two are
        // taken to begin together.
        const double offset = lead.start != kNoStart && other.start != kNoStart
                                  ? (other.start - lead.start) / 1000.0
                                  : 0;
        others.append({other.path, offset, other.camera()});
    }
    return others;
}
