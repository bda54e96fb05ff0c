#pragma once

#include "gps/TrackSample.h"
#include "session/TripTimeline.h"
#include "trips/OtherCamera.h"
#include "trips/Trip.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class PictureSink;
class VcFFPlayer;

// What plays and what plays next, without a window: it owns the engine, opens a recording or
// a trip's clips one after another (the next one prepared ahead near the end of the one
// playing), and keeps one time line over what is open: a single recording's own, or the whole
// trip's across its clips. Positions, seeks and the sample shown are on that time line. The
// engine's notices arrive as the typed signals below, in the GUI thread. GUI thread only.
class PlaybackSession : public QObject
{
    Q_OBJECT
public:
    explicit PlaybackSession(QObject *parent = nullptr);
    // Stops the engine before it goes: its threads call back into this object.
    ~PlaybackSession() override;

    VcFFPlayer *player() const { return _player; }
    // Where the engine's pictures go; set before the first open.
    void setPictureSink(PictureSink *sink);

    // The trips of the cards scanned, in listing order. The trip playing is found again by
    // its clip when the list has moved it; gone from the list, its clip plays on alone.
    void setTrips(const QVector<Trip> &trips);
    int tripCount() const { return _trips.size(); }
    const Trip &trip(int index) const { return _trips.at(index); }

    // Opens a recording and plays it. The clip the trip playing is at keeps the trip; any
    // other recording leaves it. False when it could not be opened (openFailed() says why).
    bool open(const QString &path);
    // Plays the trip from that moment, `clipTime` seconds into its clip; paused stays paused.
    void play(int trip, int moment = 0, double clipTime = 0);
    // The recording open is a listed trip's clip: the trip goes on from here on its time line
    // (another camera's clip gives way to its moment's lead, at the same time). False when no
    // trip lists it or a trip already plays.
    bool followTrip();
    // The previous (-1) or next (+1) trip from its start; false when there is none.
    bool playNeighbourTrip(int direction);
    // The previous (-1) or next (+1) moment of the trip, across trips at their ends.
    bool playNeighbourMoment(int direction);
    void leaveTrip();
    // Opens the recording playing again where it is, paused or playing as it was; false when
    // none is open.
    bool reopen();
    // Stops the engine; the recording stays named (filePath()) for playing it again.
    void stop();

    bool isPlayingTrip() const { return _trip >= 0; }
    int playingTrip() const { return _trip; }
    int playingMoment() const { return _moment; }
    const QString &filePath() const { return _path; }
    bool isOpened() const;
    // True while open() (or a trip's clip change) runs: the receivers of clipStarting() may
    // spin an event loop (the map's page), and an open from there would run inside this one.
    bool isOpening() const { return _opening; }
    bool isPlaying() const;
    void pause();
    void resume();

    // The clip the end of the one playing opens: the trip's next, or outside a trip the
    // recording given by setNextRecording(); empty when there is none.
    QString nextClip() const;
    // Outside a trip, the recording that plays after the one playing (the playlist's next),
    // opened ahead near its end as a trip's next clip is; empty for none. Kept until the next
    // open.
    void setNextRecording(const QString &path);
    // Whether the next clip is opened ahead near the end of the one playing (on by default).
    void setPreparesNextClip(bool on);
    static constexpr double prepareAheadSeconds = 3.0;

    // The time line: the trip's while one plays, else the recording's.
    double position() const;
    double duration() const;
    const TripTimeline &timeline() const { return _timeline; }
    // A clip time of the moment playing as a time on the time line.
    double timelineTime(double clipTime) const;
    // Seeks on the time line, into another clip of the trip where the time lies there. A
    // pause holds: the picture there is shown and playback stays paused.
    void seek(double time);
    // As seek(), landing exactly on the first picture at or after `time`.
    void seekExact(double time);
    // The time line's last picture, paused.
    void showLastPicture();
    // The next hard-braking mark of the time line's track (the trip's route: in later clips
    // too) after `time`, as the chart marks them; NaN when there is none.
    double nextMark(double time) const;
    // Seeks to nextMark() of the position, a pause holding; false when there is none.
    bool seekToNextMark();
    // One picture forward (+1) or back (-1), paused, crossing into the neighbouring clip of
    // the trip at a clip's end or start.
    void step(int direction);

    // The time line's track: the trip's route, or the recording's track once given.
    const Track &track() const { return _trip >= 0 ? _route : _recordingTrack; }
    void setRecordingTrack(const QString &path, const Track &track);
    // The sample of track() at the position shown; -1 before the first or without samples.
    int sample() const { return _sample; }

    // The trip's route: its lead clips' samples one after another, each placed at its time in
    // the trip (spread evenly over its clip where the form gives no time); where the current
    // clip's part starts and how many samples it has.
    const Track &route() const { return _route; }
    // Where the card's events of the trip happened, in trip time (seconds), in order.
    QVector<double> eventTimes() const;
    int partFirst() const { return _partFirst; }
    int partCount() const { return _partCount; }
    // A clip time of the moment playing as trip time, and the trip's length (0 without one).
    double tripTime(double clipTime) const { return timelineTime(clipTime); }
    double tripDuration() const { return _trip >= 0 ? _timeline.duration() : 0; }
    // Every other camera's clip of the moment playing, in camera order, each with how many
    // seconds after the lead it starts; empty when the moment has only its lead.
    QVector<OtherCamera> otherCameras() const;

signals:
    // About to open `path` (the engine is stopped): what showed the previous one is reset.
    void clipStarting(const QString &path);
    // The recording is open and playing (or paused, when a seek took a pause across clips).
    void clipOpened(const QString &path);
    // It could not be opened; `reasonKey` is the language key of the reason, `detail` the
    // reader's own words where it has them (empty otherwise).
    void openFailed(const QString &path, const QByteArray &reasonKey, const QString &detail);
    // The trip and moment playing changed (-1: no trip any more).
    void tripChanged(int trip, int moment);
    // A picture was shown: the position and the length of the time line.
    void positionChanged(double time, double duration);
    // The sample of track() shown changed.
    void sampleChanged(int sample);
    // Playback ended with nothing after it in the trip; the engine is still open.
    void finished();
    // The recording ended before its index said; the engine is still open.
    void readFailed();

    // The engine's notices, from its presentation thread; received queued.
    void enginePicture(double current, double duration, QPrivateSignal);
    void engineFinished(QPrivateSignal);
    void engineReadError(QPrivateSignal);

private:
    void onPicture(double current, double clipDuration);
    void onFinished();
    // Opens a clip at `clipTime` (negative: its last picture, paused).
    bool openClip(const QString &path, double clipTime, bool paused);
    bool nextPlace(int &trip, int &moment) const;
    bool previousPlace(int &trip, int &moment) const;
    void buildRoute();
    void prepareNextClip(double current, double clipDuration);
    void updateSample(double time, double length);
    // Moves to the place of `time` of the trip; true when the clip playing holds it.
    bool seekInTrip(double time);

    VcFFPlayer *_player;
    QVector<Trip> _trips;
    bool _preparesNextClip = true;
    QString _nextRecording; // setNextRecording()
    QString _path;          // the recording open, or the last one
    int _trip = -1;         // trip playing, -1 none
    int _moment = 0;
    TripTimeline _timeline;
    Track _route;
    QVector<int> _partStarts; // per moment, where its samples start in _route
    int _partFirst = 0;
    int _partCount = 0;
    Track _recordingTrack; // a single recording's, once read
    int _sample = -1;
    bool _opening = false;
    double _clipDuration = 0;     // of the clip open, from its pictures' notices
    double _lastPictureTime = -1; // clip time of the last picture noticed, -1 none yet
    double _pictureInterval = 0;  // shortest step between pictures seen; 0 unknown
};
