/*
 * Plays recordings one at a time, alone or as the clips of a trip, and translates between clip
 * time, which the engine uses, and trip time, which callers see. Moves to another clip end in
 * openClip(), which stops the engine, resets the per-clip state and opens the file. Within a trip,
 * the current place is set and the route rebuilt before tripChanged() goes out, and the clip is
 * opened after that. Engine reports return through queued signals, move the position, get the next
 * clip opened ahead and, at a clip's end, carry the trip on.
 */
#include "session/PlaybackSession.h"

#include "config/DebugLog.h"
#include "gps/EstimatedPlace.h"
#include "gps/HardBraking.h"
#include "gps/TrackTimeline.h"
#include "media/FFmpegPtr.h"
#include "media/MediaPath.h"
#include "media/VcFFPlayer.h"
#include "session/TripNeighbours.h"

#include <algorithm>
#include <cmath>

namespace {

// The picture interval assumed until two pictures of a clip have shown it: a step forward
// within one and a half of it from a clip's end goes on into the next clip.
constexpr double kDefaultInterval = 0.1;

// openClip()'s clip time for the clip's last picture.
constexpr double kLastPicture = -1;

} // namespace

PlaybackSession::PlaybackSession(QObject *parent) : QObject(parent), _player(new VcFFPlayer)
{
    // The engine's callback does nothing but emit these signals. Being queued, they run their
    // handlers later from the event loop of this object's thread, so a handler may stop or reopen
    // the engine without doing so inside the engine's own callback.
    connect(this, &PlaybackSession::enginePicture, this, &PlaybackSession::onPicture,
            Qt::QueuedConnection);
    connect(this, &PlaybackSession::engineFinished, this, &PlaybackSession::onFinished,
            Qt::QueuedConnection);
    connect(
        this, &PlaybackSession::engineReadError, this,
        [this] {
            // The report may have been queued before a stop; with no clip open it is dropped.
            if (isOpened())
                emit readFailed();
        },
        Qt::QueuedConnection);
    _player->setCallback(this, [](void *self, int type, double current, double duration) {
        auto *session = static_cast<PlaybackSession *>(self);
        switch (type) {
        case VcFFPlayer::NotifyPicture:
            emit session->enginePicture(current, duration, QPrivateSignal());
            break;
        case VcFFPlayer::NotifyFinished:
            emit session->engineFinished(QPrivateSignal());
            break;
        case VcFFPlayer::NotifyReadError:
            emit session->engineReadError(QPrivateSignal());
            break;
        default:
            break;
        }
    });
}

PlaybackSession::~PlaybackSession()
{
    // Closing the sound device may run queued events: none of this object's reports go out.
    blockSignals(true);
    _player->stop();
    delete _player;
}

void PlaybackSession::setPictureSink(PictureSink *sink)
{
    _player->setPictureSink(sink);
}

void PlaybackSession::setTrips(const QVector<Trip> &trips)
{
    _trips = trips;
    if (_trip < 0)
        return;
    // A rebuilt list may have moved the trip playing; it is found again by its clip.
    const int oldTrip = _trip, oldMoment = _moment;
    // The break leaves just the inner loop; the `_trip < 0` test in the outer one ends the search.
    // Lead clips alone are compared, since a trip plays those.
    _trip = -1;
    for (int t = 0; t < _trips.size() && _trip < 0; ++t)
        for (int m = 0; m < _trips.at(t).moments.size(); ++m)
            if (_trips.at(t).moments.at(m).lead().path == _path) {
                _trip = t;
                _moment = m;
                break;
            }
    if (_trip < 0) {
        leaveTrip();
        emit tripChanged(-1, 0);
        return;
    }
    // The time line and the route are rebuilt even when the indexes are unchanged, because the
    // clips around the one playing may differ in the new list. tripChanged() is sent when the
    // place itself has moved.
    _timeline = TripTimeline(_trips.at(_trip));
    buildRoute();
    if (_trip != oldTrip || _moment != oldMoment)
        emit tripChanged(_trip, _moment);
}

bool PlaybackSession::open(const QString &path)
{
    // Opening the path already current keeps the trip; any other path ends it.
    if (_trip >= 0 && path != _path) {
        leaveTrip();
        emit tripChanged(-1, 0);
    }
    return openClip(path, 0, false);
}

bool PlaybackSession::openClip(const QString &path, double clipTime, bool paused)
{
    // An open from a receiver's event loop would leave the engine opened twice.
    if (_opening) {
        qWarning("PlaybackSession: open of %s refused inside another open", qPrintable(path));
        return false;
    }
    // Lowers the flag on every return below, the failing ones included, so that a refused or
    // failed open does not block the next.
    struct Opening
    {
        bool &flag;
        explicit Opening(bool &f) : flag(f) { flag = true; }
        ~Opening() { flag = false; }
    } opening(_opening);
    _player->stop();
    // A clip opened ahead for the trip is of no use to another recording; the one opened ahead
    // for this recording is taken over by the open.
    if (_trip < 0 && _player->preparedPath() != path.toStdString())
        _player->cancelPrepared();
    // Everything kept per clip is reset before clipStarting() goes out. A receiver may therefore
    // answer it with setNextRecording() or setRecordingTrack() for the new path; done before the
    // open, the former would be wiped here and the latter refused.
    _nextRecording.clear();
    _path = path;
    _recordingTrack = Track();
    _sample = -1;
    _clipDuration = 0;
    // -1 keeps the new clip's first picture from being measured against the previous clip's last
    // one.
    _lastPictureTime = -1;
    emit clipStarting(path);

    // Nothing may open what is not a recording file: a named pipe would block for ever.
    const MediaPathCheck check = checkMediaPath(path);
    if (!check.ok()) {
        qCDebug(lcDashcam, "cannot open %s: %s", qPrintable(path), qPrintable(check.reason));
        _player->cancelPrepared();
        emit openFailed(path, QByteArray(mediaPathProblemKey(check.problem)), QString());
        return false;
    }
    const int opened = _player->open(path.toUtf8().constData());
    if (opened < 0) {
        // -1 is the engine's own: a file with neither pictures nor sound (a GPS log, say).
        if (opened == -1)
            emit openFailed(path, QByteArrayLiteral("error_no_picture"), QString());
        else
            emit openFailed(path, QByteArrayLiteral("error_cannot_open"),
                            QString::fromStdString(ffmpeg::errorText(opened)));
        return false;
    }
    _clipDuration = _player->duration();
    // A negative clip time always ends in a pause on the last picture. Time 0 without a pause
    // needs no seek, as the clip starts there by itself; time 0 with a pause still goes through
    // seekExact(0), so that the first picture is shown.
    if (paused || clipTime < 0)
        _player->pause();
    if (clipTime < 0)
        _player->showLastPicture();
    else if (clipTime > 0 || paused)
        _player->seekExact(clipTime);
    emit clipOpened(path);
    return true;
}

void PlaybackSession::play(int trip, int moment, double clipTime)
{
    if (trip < 0 || trip >= _trips.size() || _trips.at(trip).moments.isEmpty())
        return;
    // Read before openClip() stops the engine: a paused session stays paused in the new clip,
    // while one with nothing open starts playing.
    const bool paused = isOpened() && !isPlaying();
    const Trip &t = _trips.at(trip);
    const bool sameTrip = trip == _trip;
    _trip = trip;
    _moment = std::clamp(moment, 0, int(t.moments.size()) - 1);
    // The time line must be the new trip's before buildRoute() runs, because the route takes its
    // clip offsets from it. Within the same trip the present one still holds.
    if (!sameTrip)
        _timeline = TripTimeline(t);
    buildRoute();
    emit tripChanged(_trip, _moment);
    openClip(t.moments.at(_moment).lead().path, clipTime, paused);
}

bool PlaybackSession::followTrip()
{
    if (_trip >= 0 || _path.isEmpty())
        return false;
    for (int t = 0; t < _trips.size(); ++t) {
        const Trip &trip = _trips.at(t);
        for (int m = 0; m < trip.moments.size(); ++m) {
            const QVector<Clip> &clips = trip.moments.at(m).clips;
            for (int c = 0; c < clips.size(); ++c) {
                if (clips.at(c).path != _path)
                    continue;
                // A clip that is not its moment's first belongs to another camera, while a trip
                // plays the first. The session therefore switches to that one at the same clip
                // time. When the first clip is already playing, the trip is adopted around it
                // without reopening anything.
                if (c > 0) {
                    play(t, m, isOpened() ? _player->videoTime() : 0);
                    return true;
                }
                _trip = t;
                _moment = m;
                _timeline = TripTimeline(trip);
                buildRoute();
                emit tripChanged(_trip, _moment);
                return true;
            }
        }
    }
    return false;
}

bool PlaybackSession::playNeighbourTrip(int direction)
{
    // Without a trip the count starts just outside the list: with 3 trips, forward goes from -1 to
    // 0 and backward from 3 to 2.
    const int from = _trip >= 0 ? _trip : (direction > 0 ? -1 : _trips.size());
    const int target = from + (direction < 0 ? -1 : 1);
    if (target < 0 || target >= _trips.size())
        return false;
    play(target, 0);
    return true;
}

bool PlaybackSession::playNeighbourMoment(int direction)
{
    int trip = -1, moment = 0;
    if (_trip < 0)
        return playNeighbourTrip(direction);
    if (!(direction > 0 ? nextPlace(trip, moment) : previousPlace(trip, moment)))
        return false;
    play(trip, moment);
    return true;
}

bool PlaybackSession::reopen()
{
    if (!isOpened())
        return false;
    // Both values are taken first, since openClip() stops the engine they come from.
    const double at = _player->videoTime();
    const bool paused = !isPlaying();
    // At the very start a plain open is the same; later the picture there is shown.
    return openClip(_path, at, paused);
}

void PlaybackSession::leaveTrip()
{
    // Sends no signal: callers emit tripChanged(-1, 0) themselves afterwards. `_path` stays, so
    // the recording can go on alone.
    _trip = -1;
    _moment = 0;
    _timeline = TripTimeline();
    _route = Track();
    _partStarts.clear();
    _partFirst = _partCount = 0;
}

void PlaybackSession::stop()
{
    // Trip and path are kept, so a later seek() to another clip of the trip can open it.
    _player->stop();
    _player->cancelPrepared();
    _sample = -1;
}

bool PlaybackSession::isOpened() const
{
    return _player->isOpened();
}

bool PlaybackSession::isPlaying() const
{
    return _player->isPlaying();
}

void PlaybackSession::pause()
{
    _player->pause();
}

void PlaybackSession::resume()
{
    _player->play();
}

bool PlaybackSession::nextPlace(int &trip, int &moment) const
{
    if (_trip < 0 || _trip >= _trips.size())
        return false;
    // Past the trip's last moment the search goes on to the first later trip that has moments.
    // `trip` may have been changed even when the answer is false, so callers must look at the
    // result first.
    if (_moment + 1 < _trips.at(_trip).moments.size()) {
        trip = _trip;
        moment = _moment + 1;
        return true;
    }
    for (trip = _trip + 1; trip < _trips.size(); ++trip)
        if (!_trips.at(trip).moments.isEmpty()) {
            moment = 0;
            return true;
        }
    return false;
}

bool PlaybackSession::previousPlace(int &trip, int &moment) const
{
    if (_trip < 0 || _trip >= _trips.size())
        return false;
    if (_moment > 0) {
        trip = _trip;
        moment = _moment - 1;
        return true;
    }
    for (trip = _trip - 1; trip >= 0; --trip)
        if (!_trips.at(trip).moments.isEmpty()) {
            moment = _trips.at(trip).moments.size() - 1;
            return true;
        }
    return false;
}

void PlaybackSession::setNextRecording(const QString &path)
{
    _nextRecording = path;
}

QString PlaybackSession::nextClip() const
{
    if (_trip < 0)
        return _nextRecording;
    int trip = -1, moment = 0;
    if (!nextPlace(trip, moment))
        return QString();
    return _trips.at(trip).moments.at(moment).lead().path;
}

void PlaybackSession::setPreparesNextClip(bool on)
{
    _preparesNextClip = on;
    if (!on)
        _player->cancelPrepared();
}

double PlaybackSession::timelineTime(double clipTime) const
{
    return _trip >= 0 ? _timeline.tripTime(_moment, clipTime) : clipTime;
}

double PlaybackSession::position() const
{
    return timelineTime(_player->videoTime());
}

double PlaybackSession::duration() const
{
    if (_trip >= 0)
        return _timeline.duration();
    // With the engine closed, the length last reported for the clip still answers.
    return isOpened() ? _player->duration() : _clipDuration;
}

double PlaybackSession::nextMark(double time) const
{
    const Track &line = track();
    return nextBrakingMark(findHardBraking(line, sampleTimes(line, duration())), time);
}

bool PlaybackSession::seekToNextMark()
{
    // A non-finite time means there is no mark to go to.
    const double next = nextMark(position());
    if (!std::isfinite(next))
        return false;
    seek(next);
    return true;
}

bool PlaybackSession::seekInTrip(double time)
{
    // True tells the caller that the target is in the current clip, or in none, and that the seek
    // is still to be done. False means another clip has been opened at the target already, and a
    // second seek would be superfluous.
    const TimelinePlace place = _timeline.placeOf(time);
    if (place.moment < 0 || place.moment == _moment)
        return true;
    const bool paused = isOpened() && !isPlaying();
    _moment = place.moment;
    buildRoute();
    emit tripChanged(_trip, _moment);
    openClip(_trips.at(_trip).moments.at(_moment).lead().path, place.clipTime, paused);
    return false;
}

void PlaybackSession::seek(double time)
{
    if (!isOpened() && _path.isEmpty())
        return;
    if (_trip >= 0 && !seekInTrip(time))
        return;
    if (!isOpened())
        return;
    const double clipTime = _trip >= 0 ? _timeline.placeOf(time).clipTime : time;
    // Paused, the picture at the target is shown and the pause holds.
    if (isPlaying())
        _player->seek(clipTime);
    else
        _player->seekExact(clipTime);
}

void PlaybackSession::seekExact(double time)
{
    if (_trip >= 0 && !seekInTrip(time))
        return;
    if (!isOpened())
        return;
    _player->seekExact(_trip >= 0 ? _timeline.placeOf(time).clipTime : time);
}

void PlaybackSession::showLastPicture()
{
    if (_trip >= 0) {
        const int last = _timeline.momentCount() - 1;
        // openClip() pauses and shows the last picture itself, so nothing is left to do after it.
        if (last >= 0 && last != _moment) {
            _moment = last;
            buildRoute();
            emit tripChanged(_trip, _moment);
            openClip(_trips.at(_trip).moments.at(_moment).lead().path, kLastPicture, true);
            return;
        }
    }
    if (!isOpened())
        return;
    if (isPlaying())
        _player->pause();
    _player->showLastPicture();
}

void PlaybackSession::step(int direction)
{
    if (!isOpened() || direction == 0)
        return;
    if (isPlaying())
        _player->pause();
    const double at = _player->videoTime();
    const double length = _player->duration();
    const double interval = _pictureInterval > 0 ? _pictureInterval : kDefaultInterval;
    // Example: at 59.95 of 60 seconds with an interval of 0.04, 59.95 + 0.06 passes the end, so
    // the step opens the next clip of the trip. At 59.90 it stays in this one.
    if (_trip >= 0 && direction > 0 && length > 0 && at + 1.5 * interval > length &&
        _moment + 1 < _timeline.momentCount()) {
        ++_moment;
        buildRoute();
        emit tripChanged(_trip, _moment);
        openClip(_trips.at(_trip).moments.at(_moment).lead().path, 0, true);
        return;
    }
    // Less than half an interval from the start counts as the first picture: with 0.04, anything
    // below 0.02 steps back to the previous clip's last picture.
    if (_trip >= 0 && direction < 0 && at < 0.5 * interval && _moment > 0) {
        --_moment;
        buildRoute();
        emit tripChanged(_trip, _moment);
        openClip(_trips.at(_trip).moments.at(_moment).lead().path, kLastPicture, true);
        return;
    }
    if (direction > 0)
        _player->stepForward();
    else
        _player->stepBack();
}

void PlaybackSession::setRecordingTrack(const QString &path, const Track &track)
{
    // A track that arrives after another recording was opened is dropped. Otherwise the sample is
    // forgotten, so that the next picture reports its index in the new track even if the number is
    // the same.
    if (path != _path)
        return;
    _recordingTrack = track;
    _sample = -1;
}

void PlaybackSession::updateSample(double time, double length)
{
    const Track &shown = track();
    const int sample = shown.isEmpty() ? -1 : sampleIndexAt(shown, time, length);
    if (sample != _sample) {
        _sample = sample;
        emit sampleChanged(sample);
    }
}

void PlaybackSession::onPicture(double current, double clipDuration)
{
    // A notice queued before the engine was stopped belongs to a playback that has ended.
    if (!isOpened())
        return;
    _clipDuration = clipDuration;
    // The shortest step between pictures seen is the stream's interval.
    const double delta = current - _lastPictureTime;
    // Pictures at 1.00 and 1.04 give 0.04. A seek back gives a negative step and a long jump one
    // of 2 or more, and both are ignored. A short jump can be taken at first, but a smaller step
    // replaces it.
    if (_lastPictureTime >= 0 && delta > 1e-4 && delta < 2 &&
        (_pictureInterval <= 0 || delta < _pictureInterval))
        _pictureInterval = delta;
    _lastPictureTime = current;
    const double time = timelineTime(current);
    const double length = _trip >= 0 ? _timeline.duration() : clipDuration;
    updateSample(time, length);
    emit positionChanged(time, length);
    prepareNextClip(current, clipDuration);
}

void PlaybackSession::prepareNextClip(double current, double clipDuration)
{
    // Early enough for a slow card, late enough not to hold a second decoder (and its 2160p
    // pictures) through the clip's minutes.
    if (!_preparesNextClip || clipDuration <= 0 || clipDuration - current > prepareAheadSeconds)
        return;
    // This runs for each picture near the clip's end; comparing with the path already prepared
    // keeps the same clip from being asked for again.
    const QByteArray next = nextClip().toUtf8();
    if (!next.isEmpty() && _player->preparedPath() != next.constData())
        _player->prepareNext(next.constData());
}

void PlaybackSession::onFinished()
{
    if (!isOpened())
        return;
    // A trip goes on with its next clip at once: the last picture stays up meanwhile.
    int trip = -1, moment = 0;
    // nextPlace() also crosses into the next trip, so playback stops after the last trip that has
    // moments, not after each one.
    if (_trip >= 0 && nextPlace(trip, moment)) {
        play(trip, moment);
        return;
    }
    // The trip is left before finished() goes out, so its receivers find a session without one.
    if (_trip >= 0) {
        leaveTrip();
        emit tripChanged(-1, 0);
    }
    emit finished();
}

void PlaybackSession::buildRoute()
{
    // Joins the lead clips' tracks into one on the trip's time line. `_partStarts` holds, for each
    // moment, how many samples come before it. `_trip`, `_moment` and `_timeline` must already be
    // set.
    _route = Track();
    _partStarts.clear();
    if (_trip < 0 || _trip >= _trips.size())
        return;
    const Trip &t = _trips.at(_trip);
    for (int i = 0; i < t.moments.size(); ++i) {
        const Clip &lead = t.moments.at(i).lead();
        _partStarts.append(_route.samples.size());
        if (_route.form.isEmpty())
            _route.form = lead.track.form;
        const double offset = _timeline.offsetOf(i);
        const int n = lead.track.samples.size();
        for (int k = 0; k < n; ++k) {
            TrackSample s = lead.track.samples.at(k);
            // Samples without a time are spread evenly: number 30 of 120 in a 60-second clip lands
            // at 15 seconds.
            const double within = s.hasTime() ? s.time : lead.duration * k / n;
            s.time = offset + within;
            _route.samples.append(s);
        }
    }
    // Without a fix of its own (older firmware, parked), the trip is placed where the car's
    // event said it was: one sample at the event's time, so the map shows the place.
    if (_route.validCount() == 0)
        for (const CardEvent &e : t.events) {
            if (!e.hasPlace())
                continue;
            TrackSample s;
            s.valid = true;
            s.latitude = e.latitude;
            s.longitude = e.longitude;
            // Timestamps are in milliseconds: an event 90000 after the start is at 90 seconds, and
            // one before the start is held at 0.
            s.time = e.timestamp != kNoStart && t.start != kNoStart
                         ? qMax(0.0, (e.timestamp - t.start) / 1000.0)
                         : 0.0;
            _route.samples.append(s);
            // The only place the route has: the map shows it as an estimate.
            _route.form = QString::fromLatin1(kEstimatedPlaceForm);
            break;
        }
    // The part playing is marked by its first sample and its count. An event's sample, appended
    // after the clips' own, is counted in no part.
    _partFirst = _partStarts.value(_moment);
    _partCount = t.moments.at(_moment).lead().track.samples.size();
}

QVector<double> PlaybackSession::eventTimes() const
{
    QVector<double> times;
    if (_trip < 0 || _trip >= _trips.size())
        return times;
    const Trip &t = _trips.at(_trip);
    // Events are skipped when either time is unknown. Unlike in buildRoute(), one from before the
    // start keeps its negative time.
    for (const CardEvent &e : t.events)
        if (e.timestamp != kNoStart && t.start != kNoStart)
            times.append((e.timestamp - t.start) / 1000.0);
    std::sort(times.begin(), times.end());
    return times;
}

QVector<OtherCamera> PlaybackSession::otherCameras() const
{
    QVector<OtherCamera> others;
    if (_trip < 0)
        return others;
    const Moment &m = _trips.at(_trip).moments.at(_moment);
    // Starts at 1 because the first clip is the one the trip plays.
    for (int i = 1; i < m.clips.size(); ++i) {
        const Clip &other = m.clips.at(i);
        others.append({other.path, startAfterLead(m, other), other.camera()});
    }
    return others;
}

#include "moc_PlaybackSession.cpp"
