#pragma once

#include "media/PlaybackState.h"

class Worker;

// The presentation thread's part: takes the pictures from the queue and hands each to the
// sink when the engine's clock reaches its time (PresentationClock), passing over those decoded
// before the last seek by the serial they carry; after the first picture it holds the clock
// (boundedly) for the sound device to start. Reports each picture shown and the end. While
// paused the step presenter (runSteps) shows one picture per step or exact seek instead. For a
// recording without pictures, a clock of its own gives the time.
//
// run() and runSteps() run on the engine's presentation threads, never both at once; reset()
// and dropHeld() on the GUI thread while neither runs.
class Presenter
{
public:
    explicit Presenter(PlaybackState &state);
    Presenter(const Presenter &) = delete;
    Presenter &operator=(const Presenter &) = delete;

    void run(const Worker &self);
    void runSteps(const Worker &self);
    // Before a recording: nothing held, nothing shown yet.
    void reset();
    // Drops the picture taken and not yet shown (kept across a pause otherwise).
    void dropHeld() { _held = QueuedPicture(); }

private:
    void pictureLessClock(const Worker &self);
    void present(PicturePtr picture);
    // Makes _held the next picture to show, taking it from the queue and passing over
    // pictures from before the last seek; false when none is queued.
    bool takeCurrentPicture();
    PicturePtr takeHeldPicture();
    // Type 1 for an end at the index's end, type 2 for a read error, no picture at all, or an
    // end more than one frame interval before the index's end (a cut recording).
    int endNotice(bool picturesShown) const;

    PlaybackState &_s;
    // The picture taken from the queue but not yet shown, with the serial it was decoded with.
    QueuedPicture _held;
    // Set at the first picture shown after the open.
    bool _anyPictureShown = false;
};
