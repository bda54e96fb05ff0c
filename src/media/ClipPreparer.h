#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class Decoder;
struct PreparedClip;

// The next recording opened ahead, on a worker thread of its own, while the one before it
// plays: its decoder (container, stream information, decoders with their threads) and its
// first picture decoded, with the sound decoded on the way. The engine takes it over when it
// opens that path, so a clip change costs neither the open nor the first (key) picture's decode,
// which at 2160p take most of the change. It also frees the engine's last decoder on a second
// worker: a decoder with frame threads takes tens of milliseconds to close at 2160p.
//
// GUI thread only. Each worker touches only what it was handed until it is joined: the clip's
// result is read after its join, which cancel(), take(), prepare() and the destructor do.
class ClipPreparer
{
public:
    ClipPreparer();
    // Cancels the clip being prepared and joins both workers.
    ~ClipPreparer();

    // Starts opening `path` (UTF-8) with `videoThreads` decoder threads, dropping any other clip
    // prepared; the same path again keeps what is under way.
    void prepare(const std::string &path, int videoThreads);
    // Drops the clip prepared or being prepared. Its worker gives up at the next packet (an open
    // blocked on the disk through the reader's interrupt) and is joined.
    void cancel();
    // The clip prepared for `path`, waiting for its worker to finish; null when nothing or
    // another path was prepared (dropped), or the clip could not be read ahead (the caller opens
    // it itself and sees why).
    std::unique_ptr<PreparedClip> take(const std::string &path);
    // The path prepared or being prepared; empty for none.
    const std::string &path() const { return _path; }
    // Frees the decoder on the closing worker (after the previous one's close is joined).
    void dispose(std::unique_ptr<Decoder> decoder);

    // Clips taken over and clips dropped (cancelled, another path, or not readable ahead).
    int takenCount() const { return _taken; }
    int droppedCount() const { return _dropped; }

    ClipPreparer(const ClipPreparer &) = delete;
    ClipPreparer &operator=(const ClipPreparer &) = delete;

private:
    // Worker: fills `clip`, or leaves it without a decoder when the clip is not usable ahead.
    static void run(PreparedClip *clip, std::string path, int videoThreads,
                    const std::atomic<bool> *cancel);
    void join();

    std::string _path;
    std::unique_ptr<PreparedClip> _clip; // the worker's until joined
    std::thread _worker;
    std::thread _closer;
    // Raised by cancel() (GUI thread), read by the worker and its reader's interrupt.
    std::atomic<bool> _cancel{false};
    int _taken = 0, _dropped = 0;
};
