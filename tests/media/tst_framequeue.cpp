// Decoded pictures and the queues that carry values between the engine's threads.
#include "fixtures/TestMain.h"
#include "media/FrameMemory.h"
#include "media/MediaQueue.h"
#include "media/VcYUV420P.h"
#include "media/WakeSignal.h"

#include <QThread>
#include <QVector>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A value that reports its destruction in order.
class Tagged
{
public:
    explicit Tagged(int tag) : tag(tag) {}
    // Runs on whichever thread drops the value, and the list has no lock, so values must not be
    // destroyed on two threads at once.
    ~Tagged() { destroyed().append(tag); }
    // One list for the whole process: it grows across tests until someone clears it, so a test
    // that compares it has to clear it first.
    static QVector<int> &destroyed()
    {
        static QVector<int> list;
        return list;
    }
    int tag;
};
using TaggedPtr = std::unique_ptr<Tagged>;
TaggedPtr tagged(int tag)
{
    return std::make_unique<Tagged>(tag);
}

// A plane whose every byte names its row and column, with 0xEE in the padding past each row.
std::vector<uint8_t> pattern(int rowBytes, int rows, int stride)
{
    std::vector<uint8_t> plane(size_t(stride) * rows, 0xEE);
    // The `c < stride` bound keeps a row that is longer than its stride from spilling into the
    // next row or past the end. Values wrap at 256; row 1, column 2 holds 7 + 6 = 13.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < rowBytes && c < stride; ++c)
            plane[size_t(r) * stride + c] = uint8_t(r * 7 + c * 3);
    return plane;
}

// Steps by rowLength in the copy and by stride in the source, so padding is never compared. With
// no rows or a rowLength of 0 there is nothing to differ and the result is true.
bool packedCopyOf(const uint8_t *packed, const std::vector<uint8_t> &source, int stride,
                  int rowLength, int rows)
{
    for (int r = 0; r < rows; ++r)
        if (std::memcmp(packed + size_t(r) * rowLength, source.data() + size_t(r) * stride,
                        size_t(rowLength)) != 0)
            return false;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. A failed check returns from the slot at once.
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
        // Rounds down: 101x51 has 50x25 chroma, and 1x1 has 0x0, so in that row only the luma byte
        // is really compared.
        const int cw = width / 2, ch = height / 2;
        const auto y = pattern(width, height, yStride);
        const auto u = pattern(cw, ch, cStride);
        auto v = pattern(cw, ch, cStride);
        // Every V byte differs from the U byte at the same place, so swapped chroma planes would
        // fail the checks below.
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
        // Format and size must be set before this call. The 64-byte alignment pads the 101-byte
        // rows, which the isPacked() check relies on.
        QVERIFY(av_frame_get_buffer(frame, 64) >= 0);
        // Fills padding too, with a different value per plane. Chroma has 26 rows because
        // libavutil rounds 51 / 2 up.
        for (int p = 0; p < 3; ++p)
            std::memset(frame->data[p], 0x30 + p, size_t(frame->linesize[p]) * (p ? 26 : 51));
        QVERIFY(VcYUV420P::canReference(frame));
        // The plane address and stride are noted now because av_frame_free() sets the frame
        // pointer to null.
        const uint8_t *y = frame->data[0];
        auto *picture = new VcYUV420P(frame);
        const int stride = frame->linesize[0];
        av_frame_free(&frame);
        // The same address, not just equal bytes, shows that nothing was copied.
        QCOMPARE(picture->planes[0], y);
        QCOMPARE(picture->strides[0], stride);
        QCOMPARE(picture->width, 101);
        QVERIFY(!picture->isPacked());
        QCOMPARE(picture->planes[0][50 * stride + 100], uint8_t(0x30));
        // Row 25 is the 26th chroma row, the one that exists only through rounding up.
        QCOMPARE(picture->planes[2][25 * picture->strides[2] + 49], uint8_t(0x32));
        // A lower bound, 5151 + 2500 = 7651 bytes, since the strides are wider than the rows.
        QVERIFY(picture->byteSize() >= size_t(101 * 51 + 2 * 50 * 25));
        delete picture;

        // What cannot be referenced as 4:2:0 goes the copying way.
        AVFrame *other = av_frame_alloc();
        other->format = AV_PIX_FMT_YUVJ422P;
        other->width = 64;
        other->height = 48;
        QVERIFY(av_frame_get_buffer(other, 0) >= 0);
        QVERIFY(!VcYUV420P::canReference(other));
        // Only the label changes. The 4:2:2 buffers have 48 chroma rows where 4:2:0 needs 24, so
        // they are large enough for the new format.
        other->format = AV_PIX_FMT_YUV420P;
        QVERIFY(VcYUV420P::canReference(other));
        // Only the sign is flipped and data[0] still points at the first row, so the planes must
        // not be read until the stride is restored.
        other->linesize[0] = -other->linesize[0]; // bottom-up
        QVERIFY(!VcYUV420P::canReference(other));
        other->linesize[0] = -other->linesize[0];
        av_frame_free(&other);
        QVERIFY(!VcYUV420P::canReference(nullptr));
        // A copied picture is packed and counts its packed planes.
        const auto plane = pattern(64, 48, 80);
        VcYUV420P copied(plane.data(), plane.data(), plane.data(), 64, 48, 80, 80, 80);
        QVERIFY(copied.isPacked());
        // 3072 + 1536 = 4608 bytes; the source stride of 80 does not enter into it.
        QCOMPARE(copied.byteSize(), size_t(64 * 48 + 2 * 32 * 24));
    }

    void copyPlane_data()
    {
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("rowBytes");
        QTest::addColumn<int>("rows");
        // The expected packed row: rowBytes limited to the range 0 to stride, so 50 with stride 40
        // gives 40, and -5 gives 0.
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
        // At least one row, so that the "no rows" case still passes a pointer to real memory.
        const auto source = pattern(rowBytes, rows > 0 ? rows : 1, stride);
        // The `::` is needed because this slot hides the free function of the same name.
        uint8_t *plane = ::copyPlane(source.data(), stride, rowBytes, rows);
        // Holds for the empty cases too: no rows or no row bytes still yields a plane that is then
        // freed.
        QVERIFY(plane);
        QVERIFY(packedCopyOf(plane, source, stride, rowLength, rows));
        freePlane(plane);
    }

    void copyPlane_bottomUp()
    {
        // A negative stride starts at the last row in memory and walks upwards.
        const auto source = pattern(8, 4, 16);
        // Offset 48 is row 3; with stride -16, packed row r comes from source row 3 - r.
        const uint8_t *lastRow = source.data() + 3 * 16;
        uint8_t *plane = ::copyPlane(lastRow, -16, 8, 4);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(std::memcmp(plane + r * 8, source.data() + (3 - r) * 16, 8), 0);
        freePlane(plane);
    }

    void queueOrder()
    {
        MediaQueue<TaggedPtr> queue;
        QVERIFY(!queue.pop());
        QCOMPARE(queue.size(), 0);
        for (int i = 1; i <= 3; ++i)
            queue.push(tagged(i));
        QCOMPARE(queue.size(), 3);
        for (int i = 1; i <= 3; ++i) {
            std::optional<TaggedPtr> d = queue.pop();
            // Two checks: the queue had a record, and the pointer in it is not null.
            QVERIFY(d && *d);
            QCOMPARE((*d)->tag, i);
            QCOMPARE(queue.size(), 3 - i);
        }
        QVERIFY(!queue.pop());
        QCOMPARE(queue.size(), 0);
    }

    // What a queue holds goes with clear() and with the queue, in queue order; what was taken
    // is the taker's.
    void clearAndDestructorFreeWhatIsQueued()
    {
        Tagged::destroyed().clear();
        MediaQueue<TaggedPtr> queue;
        for (int i = 1; i <= 3; ++i)
            queue.push(tagged(i));
        // Takes value 1 out, so clear() destroys only 2 and 3, and 1 is recorded last, when
        // `taken` is reset.
        std::optional<TaggedPtr> taken = queue.pop();
        queue.clear();
        QCOMPARE(Tagged::destroyed(), (QVector<int>{2, 3}));
        QCOMPARE(queue.size(), 0);
        QVERIFY(!queue.pop());
        {
            MediaQueue<TaggedPtr> shared;
            shared.push(tagged(4));
            shared.push(tagged(5));
        }
        QCOMPARE(Tagged::destroyed(), (QVector<int>{2, 3, 4, 5}));
        taken.reset();
        QCOMPARE(Tagged::destroyed(), (QVector<int>{2, 3, 4, 5, 1}));
    }

    void queueCountsBytes()
    {
        MediaQueue<TaggedPtr> queue;
        queue.push(tagged(1), 100);
        queue.push(tagged(2), 50);
        queue.push(tagged(3)); // not counted
        QCOMPARE(queue.bytes(), size_t(150));
        // The popped record takes its 100 bytes with it, leaving the 50 of the second; the third
        // adds nothing.
        queue.pop();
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
        MediaQueue<TaggedPtr> queue;
        WakeSignal gained, lost;
        queue.setSignals(&gained, &lost);
        const int count = 20000;
        QThread *producer = QThread::create([&] {
            for (int i = 0; i < count; ++i) {
                for (;;) {
                    // The generation must be read before the size. If the consumer pops in
                    // between, the generation has moved on and the wait returns; read afterwards,
                    // that wake would be missed and the endless wait could hang.
                    const uint64_t seen = lost.generation();
                    // With a single producer the size can only shrink between this check and the
                    // push, so the queue never holds more than 4.
                    if (queue.size() < 4)
                        break;
                    lost.waitAfter(seen, -1);
                }
                queue.push(tagged(i));
            }
        });
        producer->start();
        QVector<int> received;
        while (received.size() < count) {
            const uint64_t seen = gained.generation();
            if (std::optional<TaggedPtr> d = queue.pop()) {
                received.append((*d)->tag);
                // Looks again without waiting, so the consumer sleeps only after finding the queue
                // empty.
                continue;
            }
            gained.waitAfter(seen, -1);
        }
        // The thread must have finished before it is deleted and before the locals its lambda
        // captured by reference go away.
        producer->wait();
        delete producer;
        for (int i = 0; i < count; ++i)
            QCOMPARE(received[i], i);
        // Nothing notified: a timed wait returns unnotified; a notify before it counts.
        WakeSignal quiet;
        const uint64_t seen = quiet.generation();
        QVERIFY(!quiet.waitAfter(seen, 1000));
        quiet.notify();
        // `seen` predates the notify, so this returns although it has no timeout.
        QVERIFY(quiet.waitAfter(seen, -1));
    }

    void mutexQueueAcrossThreads()
    {
        // One producer, one consumer: every record arrives once and in order.
        MediaQueue<TaggedPtr> queue;
        const int count = 20000;
        QVector<int> received;
        QThread *producer = QThread::create([&] {
            for (int i = 0; i < count; ++i)
                queue.push(tagged(i));
        });
        producer->start();
        // Polls without signals, and the producer does not wait for room, so the queue may grow up
        // to all 20000 records.
        while (received.size() < count) {
            if (std::optional<TaggedPtr> d = queue.pop())
                received.append((*d)->tag);
        }
        producer->wait();
        delete producer;
        // Checked after the producer has ended: with `count` records received, anything left over
        // would be a duplicate.
        QCOMPARE(queue.size(), 0);
        for (int i = 0; i < count; ++i)
            QCOMPARE(received[i], i);
    }
};

DASHCAM_TEST_MAIN(TestFrameQueue)
#include "tst_framequeue.moc"
