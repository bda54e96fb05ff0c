// Decoded-picture and audio records and the queues that carry them between threads.
#include "fixtures/TestMain.h"
#include "media/FrameMemory.h"
#include "media/MutexQueue.h"
#include "media/VcAudioData.h"
#include "media/VcQueue.h"
#include "media/VcYUV420P.h"

#include <QThread>
#include <QVector>

#include <cstring>
#include <vector>

namespace {

// A record that reports its destruction in order.
class Tagged : public VcMediaData
{
public:
    explicit Tagged(int tag) : tag(tag) {}
    ~Tagged() override { destroyed().append(tag); }
    static QVector<int> &destroyed()
    {
        static QVector<int> list;
        return list;
    }
    int tag;
};

QVector<int> freed;
void recordingFree(VcMediaData *data)
{
    freed.append(static_cast<Tagged *>(data)->tag);
    delete data;
}

// A plane whose every byte names its row and column, with 0xEE in the padding past each row.
std::vector<uint8_t> pattern(int rowBytes, int rows, int stride)
{
    std::vector<uint8_t> plane(size_t(stride) * rows, 0xEE);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < rowBytes && c < stride; ++c)
            plane[size_t(r) * stride + c] = uint8_t(r * 7 + c * 3);
    return plane;
}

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
        const int cw = width / 2, ch = height / 2;
        const auto y = pattern(width, height, yStride);
        const auto u = pattern(cw, ch, cStride);
        auto v = pattern(cw, ch, cStride);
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
        const auto source = pattern(rowBytes, rows > 0 ? rows : 1, stride);
        uint8_t *plane = ::copyPlane(source.data(), stride, rowBytes, rows);
        QVERIFY(plane);
        QVERIFY(packedCopyOf(plane, source, stride, rowLength, rows));
        freePlane(plane);
    }

    void copyPlane_bottomUp()
    {
        // A negative stride starts at the last row in memory and walks upwards.
        const auto source = pattern(8, 4, 16);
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
        QCOMPARE(Tagged::destroyed(), (QVector<int>{3, 4, 1, 2}));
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
