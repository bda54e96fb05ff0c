// Decoded-picture and audio records and the queues that carry them between threads.
#include "fixtures/TestMain.h"
#include "media/FrameMemory.h"
#include "media/MutexQueue.h"
#include "media/VcAudioData.h"
#include "media/VcQueue.h"
#include "media/VcYUV420P.h"
#include "media/WakeSignal.h"

#include <QThread>
#include <QVector>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

namespace {

// A record that reports its destruction in order.
class Tagged : public VcMediaData
{
public:
    explicit Tagged(int tag) : tag(tag) {}
    // Runs before the member itself goes, so the tag is still readable, and as an override it is
    // reached when a record is deleted through a VcMediaData pointer.
    ~Tagged() override { destroyed().append(tag); }
    // One list shared by all Tagged records. It has no lock, so records must not be destroyed on
    // two threads at once; the threaded tests push from the producer and delete on the consumer
    // side. It keeps growing from test to test, so a test that reads it clears it first.
    static QVector<int> &destroyed()
    {
        static QVector<int> list;
        return list;
    }
    int tag;
};

QVector<int> freed;
// The tag has to be read before the delete. The cast holds as long as a queue using this function
// carries nothing but Tagged records.
void recordingFree(VcMediaData *data)
{
    freed.append(static_cast<Tagged *>(data)->tag);
    delete data;
}

// A plane whose every byte names its row and column, with 0xEE in the padding past each row.
std::vector<uint8_t> pattern(int rowBytes, int rows, int stride)
{
    std::vector<uint8_t> plane(size_t(stride) * rows, 0xEE);
    // The second bound on c keeps the writes inside the buffer when a row is longer than the
    // stride, and a negative rowBytes writes nothing. Row 2, column 5 gets 2 * 7 + 5 * 3 = 29;
    // larger sums wrap at 256.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < rowBytes && c < stride; ++c)
            plane[size_t(r) * stride + c] = uint8_t(r * 7 + c * 3);
    return plane;
}

// Compares rowLength bytes per row and skips the padding, so packed row r must start at r *
// rowLength. With no rows, or a row length of 0, it reads nothing and returns true.
bool packedCopyOf(const uint8_t *packed, const std::vector<uint8_t> &source, int stride,
                  int rowLength, int rows)
{
    for (int r = 0; r < rows; ++r)
        if (std::memcmp(packed + size_t(r) * rowLength, source.data() + size_t(r) * stride,
                        size_t(rowLength)) != 0)
            return false;
    return true;
}

// A record that says how much memory it holds.
class Sized : public VcMediaData
{
public:
    explicit Sized(size_t bytes) : bytes(bytes) {}
    size_t byteSize() const override { return bytes; }
    size_t bytes;
};

} // namespace

class TestFrameQueue : public QObject
{
    Q_OBJECT
private slots:
    void picturePlanes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("yStride");
        QTest::addColumn<int>("cStride");
        QTest::newRow("1920x1080 padded") << 1920 << 1080 << 2048 << 1024;
        QTest::newRow("1920x1080 tight") << 1920 << 1080 << 1920 << 960;
        QTest::newRow("101x51 odd") << 101 << 51 << 128 << 64;
        QTest::newRow("1x1") << 1 << 1 << 32 << 32;
    }
    void picturePlanes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, yStride);
        QFETCH(int, cStride);
        // Halves round down: 101x51 gives 50x25 chroma, and 1x1 gives 0x0, where the chroma checks
        // pass without comparing a byte.
        const int cw = width / 2, ch = height / 2;
        const auto y = pattern(width, height, yStride);
        const auto u = pattern(cw, ch, cStride);
        auto v = pattern(cw, ch, cStride);
        // Flipping bits makes every byte of V differ from the U byte at the same place, so a copy
        // that swapped the two planes would fail.
        for (auto &b : v)
            b = uint8_t(b ^ 0x55);
        VcYUV420P picture(y.data(), u.data(), v.data(), width, height, yStride, cStride, cStride);
        QCOMPARE(picture.width, width);
        QCOMPARE(picture.height, height);
        QCOMPARE(picture.pts, 0.0);
        QVERIFY(packedCopyOf(picture.planes[0], y, yStride, width, height));
        QVERIFY(packedCopyOf(picture.planes[1], u, cStride, cw, ch));
        QVERIFY(packedCopyOf(picture.planes[2], v, cStride, cw, ch));
    }

    // A decoder frame is referenced, not copied: the picture keeps its planes and strides
    // alive after the decoder let go of the frame.
    void referencedPicture()
    {
        AVFrame *frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = 101;
        frame->height = 51;
        // Format and size must be set before this call, which derives the planes from them. Rows
        // are aligned to 64 bytes, and since 101 is not a multiple of 64, each luma row ends in
        // padding.
        QVERIFY(av_frame_get_buffer(frame, 64) >= 0);
        // Each plane gets its own value, 0x30 to 0x32. The frame's chroma height rounds up, so 51
        // luma rows come with 26 chroma rows.
        for (int p = 0; p < 3; ++p)
            std::memset(frame->data[p], 0x30 + p, size_t(frame->linesize[p]) * (p ? 26 : 51));
        QVERIFY(VcYUV420P::canReference(frame));
        const uint8_t *y = frame->data[0];
        auto *picture = new VcYUV420P(frame);
        const int stride = frame->linesize[0];
        // Drops the frame's own reference and sets the pointer to null, which is why the plane
        // address and stride were read beforehand. The reads below depend on the reference the
        // picture holds.
        av_frame_free(&frame);
        QCOMPARE(picture->planes[0], y);
        QCOMPARE(picture->strides[0], stride);
        QCOMPARE(picture->width, 101);
        QVERIFY(!picture->isPacked());
        QCOMPARE(picture->planes[0][50 * stride + 100], uint8_t(0x30));
        // Row 25 is the last of the 26 chroma rows filled above, so this reads at the far end of
        // the plane.
        QCOMPARE(picture->planes[2][25 * picture->strides[2] + 49], uint8_t(0x32));
        QVERIFY(picture->byteSize() >= size_t(101 * 51 + 2 * 50 * 25));
        delete picture;

        // What cannot be referenced as 4:2:0 goes the copying way.
        AVFrame *other = av_frame_alloc();
        other->format = AV_PIX_FMT_YUVJ422P;
        other->width = 64;
        other->height = 48;
        QVERIFY(av_frame_get_buffer(other, 0) >= 0);
        QVERIFY(!VcYUV420P::canReference(other));
        // Just the format label changes; the buffers stay as allocated for 4:2:2, whose chroma
        // planes have 48 rows where 4:2:0 needs 24.
        other->format = AV_PIX_FMT_YUV420P;
        QVERIFY(VcYUV420P::canReference(other));
        other->linesize[0] = -other->linesize[0]; // bottom-up
        QVERIFY(!VcYUV420P::canReference(other));
        other->linesize[0] = -other->linesize[0];
        av_frame_free(&other);
        QVERIFY(!VcYUV420P::canReference(nullptr));
        // A copied picture is packed and counts its packed planes.
        const auto plane = pattern(64, 48, 80);
        VcYUV420P copied(plane.data(), plane.data(), plane.data(), 64, 48, 80, 80, 80);
        QVERIFY(copied.isPacked());
        // 64 * 48 + 2 * 32 * 24 = 4608 bytes. The source stride of 80 must not enter the sum: luma
        // alone would then count 3840 instead of 3072.
        QCOMPARE(copied.byteSize(), size_t(64 * 48 + 2 * 32 * 24));
    }

    void copyPlane_data()
    {
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowLength");
        QTest::newRow("padding dropped") << 64 << 50 << 25 << 50;
        QTest::newRow("stride smaller than row") << 40 << 50 << 3 << 40;
        QTest::newRow("no rows") << 64 << 50 << 0 << 50;
        QTest::newRow("negative row bytes") << 64 << -5 << 4 << 0;
    }
    void copyPlane()
    {
        QFETCH(int, stride);
        QFETCH(int, rowBytes);
        QFETCH(int, rows);
        QFETCH(int, rowLength);
        // At least one source row is built, so the "no rows" case still passes a valid pointer.
        // Even then, and for negative row bytes, copyPlane must return a non-null plane.
        const auto source = pattern(rowBytes, rows > 0 ? rows : 1, stride);
        // The leading :: is needed because this test slot has the same name and hides the global
        // function.
        uint8_t *plane = ::copyPlane(source.data(), stride, rowBytes, rows);
        QVERIFY(plane);
        QVERIFY(packedCopyOf(plane, source, stride, rowLength, rows));
        freePlane(plane);
    }

    void copyPlane_bottomUp()
    {
        // A negative stride starts at the last row in memory and walks upwards.
        const auto source = pattern(8, 4, 16);
        // The last row starts at byte 48; steps of -16 then reach 32, 16 and 0, so packed row 0
        // holds source row 3.
        const uint8_t *lastRow = source.data() + 3 * 16;
        uint8_t *plane = ::copyPlane(lastRow, -16, 8, 4);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(std::memcmp(plane + r * 8, source.data() + (3 - r) * 16, 8), 0);
        freePlane(plane);
    }

    void audioBuffers_data()
    {
        QTest::addColumn<int>("size0");
        QTest::addColumn<int>("size1");
        QTest::newRow("packed 4096") << 4096 << 0;
        QTest::newRow("planar") << 1024 << 1024;
        QTest::newRow("negative") << -1 << -20;
    }
    void audioBuffers()
    {
        QFETCH(int, size0);
        QFETCH(int, size1);
        VcAudioData chunk(size0, size1);
        const int sizes[2] = {size0, size1};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(chunk.size[i], sizes[i] > 0 ? sizes[i] : 0);
            QCOMPARE(chunk.data[i] != nullptr, sizes[i] > 0);
            if (chunk.data[i])
                std::memset(chunk.data[i], 0x5A, size_t(chunk.size[i])); // whole buffer usable
        }
    }

    void queueOrder()
    {
        VcQueue queue(deleteMediaData);
        QCOMPARE(queue.pop(), nullptr);
        QCOMPARE(queue.size(), 0);
        for (int i = 1; i <= 3; ++i)
            queue.push(new Tagged(i));
        QCOMPARE(queue.size(), 3);
        for (int i = 1; i <= 3; ++i) {
            VcMediaData *d = queue.pop();
            QVERIFY(d);
            QCOMPARE(static_cast<Tagged *>(d)->tag, i);
            QCOMPARE(queue.size(), 3 - i);
            // A popped record belongs to the caller, who has to free it; the queue's free function
            // deals with what is still queued.
            deleteMediaData(d);
        }
        QCOMPARE(queue.pop(), nullptr);
        QCOMPARE(queue.size(), 0);
        deleteMediaData(nullptr);
    }

    void queueClear()
    {
        freed.clear();
        VcQueue queue(recordingFree);
        for (int i = 1; i <= 3; ++i)
            queue.push(new Tagged(i));
        queue.clear();
        QCOMPARE(freed, (QVector<int>{1, 2, 3}));
        QCOMPARE(queue.size(), 0);
        QCOMPARE(queue.pop(), nullptr);
        // A queue without a free function forgets its records; the caller still owns them.
        Tagged kept(9);
        VcQueue plain(nullptr);
        plain.push(&kept);
        plain.clear();
        QCOMPARE(plain.size(), 0);
    }

    void destructorsFreeWhatIsQueued()
    {
        Tagged::destroyed().clear();
        {
            VcQueue queue(deleteMediaData);
            queue.push(new Tagged(1));
            queue.push(new Tagged(2));
            MutexQueue shared(deleteMediaData);
            shared.push(new Tagged(3));
            shared.push(new Tagged(4));
        }
        // Locals are destroyed in reverse order of declaration, so the later queue frees 3 and 4
        // before the earlier one frees 1 and 2. Within each queue the oldest record goes first.
        QCOMPARE(Tagged::destroyed(), (QVector<int>{3, 4, 1, 2}));
    }

    void mutexQueueCountsBytes()
    {
        MutexQueue queue(deleteMediaData);
        queue.push(new Sized(100));
        queue.push(new Sized(50));
        queue.push(new Tagged(1)); // not counted
        QCOMPARE(queue.bytes(), size_t(150));
        // Pops the oldest record, the one of 100 bytes, which leaves 50 of the 150.
        deleteMediaData(queue.pop());
        QCOMPARE(queue.bytes(), size_t(50));
        queue.clear();
        QCOMPARE(queue.bytes(), size_t(0));
        QCOMPARE(queue.size(), 0);
    }

    // A consumer that only ever waits on the queue's signal (no timeout, no poll) still gets
    // every record: a push between its look at the queue and its wait is not lost. The
    // producer waits the same way for room.
    void queueSignalsWakeWaiters()
    {
        MutexQueue queue(deleteMediaData);
        WakeSignal gained, lost;
        queue.setSignals(&gained, &lost);
        const int count = 20000;
        QThread *producer = QThread::create([&] {
            for (int i = 0; i < count; ++i) {
                for (;;) {
                    // The generation must be read before the size. If a pop comes between the
                    // check and the wait, the generation has moved past the value seen and the
                    // wait returns at once; read afterwards, that wake-up would be missed and the
                    // wait, having no timeout, could hang. As the sole producer pushes below 4,
                    // the queue holds 4 records at most.
                    const uint64_t seen = lost.generation();
                    if (queue.size() < 4)
                        break;
                    lost.waitAfter(seen, -1);
                }
                queue.push(new Tagged(i));
            }
        });
        producer->start();
        QVector<int> received;
        while (received.size() < count) {
            const uint64_t seen = gained.generation();
            if (VcMediaData *d = queue.pop()) {
                received.append(static_cast<Tagged *>(d)->tag);
                deleteMediaData(d);
                // Looks at the queue again before any wait, so several records behind one
                // notification are all drained.
                continue;
            }
            gained.waitAfter(seen, -1);
        }
        // The thread's function captures locals by reference, so it must have finished before they
        // go out of scope and before the thread object is deleted.
        producer->wait();
        delete producer;
        for (int i = 0; i < count; ++i)
            QCOMPARE(received[i], i);
        // Nothing notified: a timed wait returns unnotified; a notify before it counts.
        WakeSignal quiet;
        const uint64_t seen = quiet.generation();
        QVERIFY(!quiet.waitAfter(seen, 1000));
        quiet.notify();
        // Uses the generation read before the notify, so it returns true without blocking even
        // though it has no timeout.
        QVERIFY(quiet.waitAfter(seen, -1));
    }

    void mutexQueueAcrossThreads()
    {
        // One producer, one consumer: every record arrives once and in order.
        MutexQueue queue(deleteMediaData);
        const int count = 20000;
        QVector<int> received;
        QThread *producer = QThread::create([&] {
            for (int i = 0; i < count; ++i)
                queue.push(new Tagged(i));
        });
        producer->start();
        // No signals are set on this queue, so the consumer polls: an empty pop returns null and
        // the loop tries again until all 20000 records have arrived.
        while (received.size() < count) {
            if (VcMediaData *d = queue.pop()) {
                received.append(static_cast<Tagged *>(d)->tag);
                deleteMediaData(d);
            }
        }
        producer->wait();
        delete producer;
        QCOMPARE(queue.size(), 0);
        for (int i = 0; i < count; ++i)
            QCOMPARE(received[i], i);
    }
};

DASHCAM_TEST_MAIN(TestFrameQueue)
#include "tst_framequeue.moc"
