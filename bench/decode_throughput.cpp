// Pictures per second through the engine's decode path (reader, decoder, scaling where the
// format needs it, the handover into the picture queue and on to the presentation thread) with
// the presentation clock taken away: a clock so fast that each picture is shown as soon as it
// is queued. The peer is the ffmpeg tool
// decoding the same file with the same decoder thread count to a null output.
//   decode_throughput [seconds]     (default 10)
#include "BenchMedia.h"
#include "media/MediaClock.h"
#include "media/StreamReader.h"
#include "media/VcFFPlayer.h"
#include "media/WakeSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

// A clock a million times as fast as the wall clock: every picture is due, indeed late, as
// soon as it is queued, so the presentation thread hands each one on at once.
class RacingClock : public MediaClock
{
public:
    int64_t nowUs() const override { return int64_t(timer.nsecsElapsed()) * 1000; }
    bool waitAfter(WakeSignal &signal, uint64_t seen, int64_t timeoutUs) const override
    {
        return signal.waitAfter(seen, timeoutUs < 0 ? -1 : timeoutUs / 1000000);
    }
    RacingClock() { timer.start(); }

private:
    QElapsedTimer timer;
};

class ClocklessPlayer : public VcFFPlayer
{
public:
    ClocklessPlayer() : VcFFPlayer(std::make_shared<RacingClock>())
    {
        setCallback(this, [](void *self, int type, double, double) {
            auto *player = static_cast<ClocklessPlayer *>(self);
            if (type == NotifyPicture)
                ++player->pictures;
            else
                player->done = true;
        });
    }
    std::atomic<int> pictures{0};
    std::atomic<bool> done{false};
    int decoderThreads() const
    {
        return _decoder && _decoder->reader().videoCodecContext()
                   ? _decoder->reader().videoCodecContext()->thread_count
                   : 0;
    }
};

struct Result
{
    int pictures = 0;
    double seconds = 0;
    int threads = 0;
};

Result ours(const QString &path, int threads)
{
    ClocklessPlayer player;
    player.setDecoderThreads(threads);
    QElapsedTimer t;
    t.start();
    if (player.open(path.toUtf8().constData()) < 0)
        return {};
    Result r;
    r.threads = player.decoderThreads();
    while (!player.done)
        QThread::usleep(200);
    r.seconds = t.nsecsElapsed() / 1e9;
    r.pictures = player.pictures;
    player.stop();
    return r;
}

double ffmpegSeconds(const QString &path, int threads)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads",
                       QString::number(threads), "-i", path, "-map", "0:v", "-f", "null", "-"});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

void row(const char *name, const QString &path, int threads)
{
    const Result r = ours(path, threads);
    // What the decoder took: a codec without threads runs on one.
    const int used = r.threads > 0 ? r.threads : 1;
    const double peer = ffmpegSeconds(path, used);
    const double oursFps = r.pictures / r.seconds;
    const double peerFps = r.pictures / peer;
    std::printf("%-24s threads %d  %4d pictures  ours %7.1f/s  ffmpeg -threads %d %7.1f/s  "
                "ratio %.2f\n",
                name, used, r.pictures, oursFps, used, peerFps, oursFps / peerFps);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const QString h264 = bench::pattern1080(seconds, false);
    const QString mjpeg = bench::mjpeg1080(seconds);
    if (h264.isEmpty() || mjpeg.isEmpty())
        return 1;
    const QString hevc = bench::hevc2160(seconds);
    const QString h264uhd = bench::h264_2160(seconds);
    if (hevc.isEmpty() || h264uhd.isEmpty())
        return 1;
    std::printf("decode_throughput: %d s recordings; this engine's decode path (with the "
                "handover into the picture queue) against ffmpeg -threads N to a null output\n",
                seconds);
    for (int threads : {1, 2, 4}) {
        row("H.264 1080p yuv420p", h264, threads);
        row("MJPEG 1080p yuvj422p", mjpeg, threads);
        row("HEVC 2160p yuv420p", hevc, threads);
        row("H.264 2160p yuv420p", h264uhd, threads);
    }
    return 0;
}
