#pragma once

#include "media/VcYUV420P.h"

#include <QString>

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class PictureSink;
class Decoder;

// Another camera of a moment as a picture-only stream that follows the front clip's clock:
// at every front picture, showAt() hands the sink this camera's latest picture whose time is
// not after the front's (less the difference of their starts). Its decode thread keeps a few
// pictures ready ahead of that time; a front time that jumps back, or more than a second
// ahead of what is decoded, seeks. Pause, step and speed need nothing: they are what the
// front pictures do.
//
// The clip is opened on the stream's own thread, as the front's is off the GUI thread: a
// reader and its decoder threads take tens of milliseconds to open.
//
// open(), requestStop(), close(), waitOpened() and the destructor: GUI thread; the owner takes
// a stream out of what the front's presentation thread sees (under its own lock) before it
// closes it. showAt(), setSink() and state(): any thread (the front's presentation thread). The
// decode thread owns the decoder once it runs; the queue, the target, the state and the counts
// are under the mutex.
class CameraStream
{
public:
    CameraStream();
    ~CameraStream();
    CameraStream(const CameraStream &) = delete;
    CameraStream &operator=(const CameraStream &) = delete;

    enum class State
    {
        Closed,
        Opening,
        Open,
        Failed // no picture stream to decode: its thread has ended
    };
    // Starts opening the clip on the stream's thread; `startOffset` is how many seconds after
    // the front clip it starts. `opened`, when given, is called on that thread once the open
    // is decided: true when the clip plays, false when it has no picture stream to decode.
    void open(const QString &path, double startOffset = 0, std::function<void(bool)> opened = {});
    // Waits until the open is decided; true when the clip plays.
    bool waitOpened();
    // Tells the stream's thread to end (giving up an open under way) without waiting for it:
    // several streams are then closed in the time of the slowest, not of all together.
    void requestStop();
    void close();
    State state() const;
    bool isOpen() const { return state() == State::Open; }
    QString path() const { return _path; }
    // Seconds after the front clip this one starts, as opened.
    double startOffset() const { return _startOffset; }

    void setSink(PictureSink *sink);
    void showAt(double frontTime);

    struct Stats
    {
        int frontPictures = 0;  // showAt calls with a picture of this camera due
        int shown = 0;          // pictures handed to the sink
        double worstOffset = 0; // largest front time − time of the picture standing, seconds
        double worstLead = 0;   // largest time of a picture shown − front time (never > 0)
        int seeks = 0;
    };
    Stats stats() const;
    void resetStats();

private:
    void decodeLoop(const QByteArray &path, const std::function<void(bool)> &opened);
    // Gives the sink the latest picture not after `time`, when there is a newer one than the
    // one standing. Under the mutex.
    void deliver(double time, bool final);
    bool wantsMore() const;
    void clearQueue();

    QString _path;
    double _startOffset = 0;
    // Made by open(), so that close() can interrupt its open; then the decode thread's.
    std::unique_ptr<Decoder> _decoder;
    std::thread _thread;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<PicturePtr> _queue; // in time order
    PictureSink *_sink = nullptr;
    PicturePtr _standing;   // the picture the sink shows
    double _target = -1;    // this camera's time the front last asked for
    double _shownTime = -1; // time of the picture standing in the sink
    bool _seekWanted = false;
    double _seekTo = 0;
    bool _stop = false;
    bool _ended = false; // the decoder is drained
    State _state = State::Closed;
    Stats _stats;
};
