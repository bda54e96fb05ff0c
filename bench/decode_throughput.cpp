// Pictures per second through the engine's decode path (reader, decoder, scaling where the
// format needs it, the packed copy into the picture queue) with the presentation clock taken
// away: a consumer takes each picture as soon as it is queued. The peer is the ffmpeg tool
// decoding the same file with the same decoder thread count to a null output.
//   decode_throughput [seconds]     (default 10)
#include "BenchMedia.h"
#include "media/MutexQueue.h"
#include "media/StreamReader.h"
#include "media/VcFFPlayer.h"
#include "media/VcThread.h"
#include "media/VcYUV420P.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

class ClocklessPlayer : public VcFFPlayer
{
public:
    std::atomic<int> pictures{0};
    std::atomic<bool> done{false};
    int decoderThreads() const
    {
        return _reader && _reader->videoCodecContext() ? _reader->videoCodecContext()->thread_count
                                                       : 0;
    }

    void videoLoop() override
    {
        auto *self = static_cast<VcThread *>(QThread::currentThread());
        while (!self->isStopRequested()) {
            if (VcMediaData *p = _videoQueue->pop()) {
                _videoTime = static_cast<VcYUV420P *>(p)->pts;
                delete p;
                ++pictures;
                continue;
            }
            if (_decodeFinished && _videoQueue->size() == 0) {
                done = true;
                return;
            }
            QThread::yieldCurrentThread();
        }
    }
};

struct Result
{
    int pictures = 0;
    double seconds = 0;
    int threads = 0;
};

Result ours(const QString &path)
{
    ClocklessPlayer player;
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

void row(const char *name, const QString &path)
{
    const Result r = ours(path);
    const int threads = r.threads > 0 ? r.threads : 1;
    const double peer = ffmpegSeconds(path, threads);
    const double peerAuto = ffmpegSeconds(path, 0);
    const double oursFps = r.pictures / r.seconds;
    const double peerFps = r.pictures / peer;
    std::printf("%-22s %4d pictures  ours %7.1f/s  ffmpeg -threads %d %7.1f/s  ratio %.2f"
                "  (ffmpeg -threads auto %7.1f/s)\n",
                name, r.pictures, oursFps, threads, peerFps, oursFps / peerFps,
                r.pictures / peerAuto);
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
    std::printf("decode_throughput: %d s 1080p30 recordings, decoder threads as the reader "
                "opens them\n",
                seconds);
    row("H.264 yuv420p", h264);
    row("MJPEG yuvj422p (scaled)", mjpeg);
    return 0;
}
