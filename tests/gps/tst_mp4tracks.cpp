// The sample tables of an MP4's tracks: a recording made by the ffmpeg tool read the way ffprobe
// reads it, and hostile tables that must stay inside the file.
#include "fixtures/Fixtures.h"
#include "fixtures/Mp4Fixtures.h"
#include "fixtures/TestMain.h"
#include "gps/Mp4Boxes.h"
#include "gps/Mp4Tracks.h"
#include "gps/TrackSample.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace mp4fixtures;

namespace {

// Fills each sample with a single letter, so a read from a wrong offset shows in the bytes: sample
// 0 is all 'a', sample 1 all 'b'. The letters start over after 26, so sample 26 looks like sample
// 0 and only shorter lists can be told apart by content.
QVector<QByteArray> numberedSamples(int n, int size = 10)
{
    QVector<QByteArray> samples;
    for (int i = 0; i < n; ++i)
        samples << QByteArray(size, char('a' + i % 26));
    return samples;
}

// An ftyp and an mdat of `dataSize` bytes, then a moov with one track whose sample tables are
// `stbl`. The mdat's bytes start at offset 32.
QByteArray fileWithTables(const QByteArray &stblChildren, qint64 dataSize = 100,
                          quint32 timescale = 1000)
{
    const QByteArray ftyp = box("ftyp", QByteArray("isom") + be32(0) + "isommp41"); // 24 bytes
    // The ftyp's 24 bytes and this box's 8-byte header put the first data byte at 32. With the
    // default 100 bytes the data ends at 132, where the moov begins. Rows that give offsets of 32,
    // 40 or 140 rely on these sums.
    const QByteArray mdat = box("mdat", QByteArray(int(dataSize), 'x'));
    // The moov comes last, so the mdat's offsets stay the same however long the tables of a row
    // are.
    return ftyp + mdat + moov(0, trak(1, "meta", timescale, 0, stsd("gpmd") + stblChildren));
}

} // namespace

// The tests build a file, lay out its tracks with mp4Tracks and, where content matters, fetch
// bytes with mp4Sample. Agreement with ffprobe covers a real recording; the generated files then
// cover layouts and broken tables that such a recording does not show. Offsets, sizes and times
// are parallel lists, one entry per sample, and the tests index them together.
class TestMp4Tracks : public QObject
{
    Q_OBJECT
private slots:
    // Every packet ffprobe lists, at the same offset and size and in the same order per
    // stream; the subtitle track's times as ffprobe's decode times; mvhd's creation time.
    void recording_matchesFfprobePackets()
    {
        fixtures::Recording r;
        r.seconds = 4;
        r.width = 160;
        r.height = 120;
        r.rate = "10";
        r.subtitles = QStringList{"one", "two", "three", "four"};
        // This time is looked for again at the end of the test, as the milliseconds read from
        // mvhd.
        r.extraArgs = QStringList{"-metadata", "creation_time=2024-05-01T12:03:04Z"};
        const QString path = fixtures::tempPath("tables.mp4");
        QString error;
        QVERIFY2(fixtures::make(r, path, &error), qPrintable(error));

        QByteArray out;
        QCOMPARE(fixtures::runTool(fixtures::ffprobeTool(),
                                   {"-v", "error", "-of", "json", "-show_packets", "-show_entries",
                                    "packet=stream_index,pos,size,dts_time:stream=time_base",
                                    "-show_streams", path},
                                   &out),
                 0);
        const QJsonObject probe = QJsonDocument::fromJson(out).object();
        const QJsonArray packets = probe["packets"].toArray();
        const QJsonArray streams = probe["streams"].toArray();

        FileByteSource source(path);
        QVector<Mp4Track> tracks = mp4Tracks(source);
        // The empty cue that ends the last subtitle (just its u16 length of 0) is a sample of
        // the track that ffprobe does not list as a packet.
        QVERIFY(tracks.size() == 3 && tracks[2].sampleCount() == 5);
        QCOMPARE(tracks[2].sizes.last(), 2u);
        QCOMPARE(mp4Sample(source, tracks[2], 4), QByteArray(2, '\0'));
        // The closing empty cue is taken off all three parallel lists, so the counts can be
        // compared with ffprobe's packets and the lists stay in step.
        tracks[2].offsets.removeLast();
        tracks[2].sizes.removeLast();
        tracks[2].times.removeLast();
        QCOMPARE(tracks.size(), streams.size());
        QCOMPARE(tracks.size(), 3);
        QCOMPARE(tracks[0].handler, fourcc("vide"));
        QCOMPARE(tracks[0].sampleEntry, fourcc("avc1"));
        QCOMPARE(tracks[1].handler, fourcc("soun"));
        QCOMPARE(tracks[1].sampleEntry, fourcc("mp4a"));
        QCOMPARE(tracks[2].sampleEntry, fourcc("tx3g"));
        QVERIFY(std::fabs(tracks[0].duration - 4) < 0.2);

        // One running sample index per stream. ffprobe lists the packets of all streams mixed
        // together, so the n-th packet seen for a stream is compared with sample n of that track.
        QVector<int> next(tracks.size(), 0);
        for (const QJsonValue &v : packets) {
            const QJsonObject p = v.toObject();
            const int s = p["stream_index"].toInt();
            QVERIFY(s >= 0 && s < tracks.size());
            const int i = next[s]++;
            QVERIFY2(i < tracks[s].sampleCount(), qPrintable(QString("stream %1").arg(s)));
            // ffprobe writes pos and size as JSON strings, unlike stream_index, so they go through
            // toString first; a direct number conversion would give the default value.
            QCOMPARE(tracks[s].offsets[i], p["pos"].toString().toLongLong());
            QCOMPARE(qint64(tracks[s].sizes[i]), p["size"].toString().toLongLong());
            if (s == 2)
                QVERIFY(std::fabs(tracks[s].times[i] - p["dts_time"].toString().toDouble()) < 1e-6);
        }
        for (int s = 0; s < tracks.size(); ++s) {
            // The loop above shows that each packet has its sample; equal counts show the other
            // direction, that no track holds a sample ffprobe does not list.
            QVERIFY2(next[s] == tracks[s].sampleCount(),
                     qPrintable(QString("stream %1: %2 packets, %3 samples")
                                    .arg(s)
                                    .arg(next[s])
                                    .arg(tracks[s].sampleCount())));
            // A timescale of 1000 units a second corresponds to ffprobe's time base "1/1000".
            QCOMPARE(QString("1/%1").arg(tracks[s].timescale),
                     streams[s].toObject()["time_base"].toString());
        }
        // The text track's sample bytes are the tx3g length and the cue.
        QCOMPARE(mp4Sample(source, tracks[2], 1), QByteArray("\0\x03two", 5));
        // The last argument caps the bytes returned: of the five in this sample, only the two
        // length bytes come back. The explicit array lengths are needed because the data starts
        // with a zero byte.
        QCOMPARE(mp4Sample(source, tracks[2], 1, 2), QByteArray("\0\x03", 2));
        // Index 4 held the empty cue until it was removed above. It is now one past the end and
        // gives no bytes, as do 5 and -1.
        QVERIFY(mp4Sample(source, tracks[2], 4).isEmpty());
        QVERIFY(mp4Sample(source, tracks[2], 5).isEmpty());
        QVERIFY(mp4Sample(source, tracks[2], -1).isEmpty());

        QCOMPARE(mp4CreationTimeMs(source),
                 QDateTime(QDate(2024, 5, 1), QTime(12, 3, 4), Qt::UTC).toMSecsSinceEpoch());
        // The tables are a small part of the file.
        QVERIFY(source.bytesRead() < source.size() / 4);
    }

    // Chunks of several samples, the 64-bit offset table and runs of differing lengths.
    void layout_chunksAndWideOffsets()
    {
        TrackLayout a;
        a.samples = numberedSamples(7);
        // Seven samples at three per chunk make chunks of 3, 3 and 1, so the last chunk needs a
        // run of its own.
        a.samplesPerChunk = 3; // runs (1, 3) and (3, 1)
        a.durations = {500, 500, 500, 250, 250, 1000, 1000};
        TrackLayout b;
        b.format = "ssmd";
        b.samples = numberedSamples(2, 40);
        // This track stores its chunk offsets in 64 bits, so both offset tables are read from one
        // file.
        b.wideOffsets = true;
        b.timescale = 90000;
        b.durations = {90000, 90000};
        MemoryByteSource source(mp4File({a, b}, seconds1904(2026, 5, 20, 11, 34, 11)));
        const QVector<Mp4Track> tracks = mp4Tracks(source);
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0].sampleCount(), 7);
        QCOMPARE(tracks[0].trackId, 1u);
        QCOMPARE(tracks[1].trackId, 2u);
        QCOMPARE(tracks[0].handler, fourcc("meta"));
        QCOMPARE(tracks[1].sampleEntry, fourcc("ssmd"));
        // Each time is the sum of the durations before it over the timescale of 1000: sample 4
        // starts at (500 + 500 + 500 + 250) / 1000 = 1.75. The last sample's own second brings the
        // track's duration to 4.
        const QVector<double> times{0, 0.5, 1.0, 1.5, 1.75, 2.0, 3.0};
        QCOMPARE(tracks[0].times, times);
        QCOMPARE(tracks[0].duration, 4.0);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(mp4Sample(source, tracks[0], i), QByteArray(10, char('a' + i)));
        QCOMPARE(tracks[1].times, (QVector<double>{0, 1}));
        QCOMPARE(mp4Sample(source, tracks[1], 1), QByteArray(40, 'b'));
        QCOMPARE(mp4CreationTimeMs(source),
                 QDateTime(QDate(2026, 5, 20), QTime(11, 34, 11), Qt::UTC).toMSecsSinceEpoch());
    }

    // Each row holds a file, the number of samples expected and the offset of the first. A count
    // of 0 with an offset of -1 asks for no exact result: hostileTables then checks only that the
    // count is no larger than the file.
    void hostileTables_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("samples");
        QTest::addColumn<qint64>("firstOffset");

        const QByteArray times = stts({{4, 1000}});
        QTest::newRow("sizes count past its box")
            << fileWithTables(times + stsc({{1, 1}}) +
                              fullBox("stsz", 0, 0, be32(0) + be32(0xFFFFFFFF) + be32(5)) +
                              stco({32, 40}))
            << 1 << qint64(32);
        // The claimed count of 0x40000000 entries at 4 bytes each is 2^32 bytes, which wraps to 0
        // in 32-bit arithmetic. Only the one entry that is present may be used.
        QTest::newRow("offset count past its box")
            << fileWithTables(times + stsc({{1, 1}}) + stsz({5, 5}) +
                              fullBox("stco", 0, 0, be32(0x40000000) + be32(32)))
            << 1 << qint64(32);
        QTest::newRow("one constant size, 4 billion samples")
            << fileWithTables(times + stsc({{1, 0xFFFFFFFF}}) + stszConstant(1, 0xFFFFFFFF) +
                              stco({32}))
            // bounded by the file: every byte from 32 to the end is one sample
            << 0 << qint64(-1);
        QTest::newRow("offset past the end dropped")
            << fileWithTables(times + stsc({{1, 1}}) + stsz({5, 5, 5}) + stco({32, 1000000, 40}))
            << 2 << qint64(32);
        // Taken as a signed number the first offset is -16, and adding a size to it can wrap. Both
        // samples of that chunk are dropped, leaving the second chunk's two, at 32 and 37.
        QTest::newRow("64-bit offset near the top")
            << fileWithTables(times + stsc({{1, 2}}) + stsz({5, 5, 5, 5}) +
                              co64({0xFFFFFFFFFFFFFFF0ULL, 32}))
            << 2 << qint64(32);
        // The second run starts at chunk 5 while only two chunks exist. The first run therefore
        // covers both, and two of the four sizes have no place.
        QTest::newRow("runs naming missing chunks")
            << fileWithTables(times + stsc({{1, 1}, {5, 1}}) + stsz({5, 5, 5, 5}) + stco({32, 40}))
            << 2 << qint64(32);
        QTest::newRow("runs out of order")
            << fileWithTables(times + stsc({{2, 1}, {1, 1}}) + stsz({5, 5, 5}) + stco({32, 40, 48}))
            << 0 << qint64(-1);
        // Chunk numbers in stsc count from 1, so a run starting at 0 names no chunk.
        QTest::newRow("first chunk zero")
            << fileWithTables(times + stsc({{0, 1}}) + stsz({5, 5}) + stco({32, 40})) << 0
            << qint64(-1);
        // The sizes end the layout here, not the run: three samples follow one another at 32, 37
        // and 42.
        QTest::newRow("huge samples per chunk")
            << fileWithTables(times + stsc({{1, 0xFFFFFFFF}}) + stsz({5, 5, 5}) + stco({32})) << 3
            << qint64(32);
        QTest::newRow("sizes larger than the file")
            << fileWithTables(times + stsc({{1, 1}}) + stsz({0xFFFFFFF0, 5}) + stco({32, 40})) << 0
            << qint64(-1);
        // The moov starts at 132, so both samples lie among its boxes. They are still inside the
        // file and are kept, since only the file's bounds limit an offset.
        QTest::newRow("offsets at the tables themselves")
            << fileWithTables(times + stsc({{1, 1}}) + stsz({8, 8}) + stco({140, 150})) << 2
            << qint64(140);
        QTest::newRow("no sample sizes")
            << fileWithTables(times + stsc({{1, 1}}) + stco({32})) << 0 << qint64(-1);
        QTest::newRow("no chunk offsets")
            << fileWithTables(times + stsc({{1, 1}}) + stsz({5})) << 0 << qint64(-1);
        QTest::newRow("no runs") << fileWithTables(times + stsz({5}) + stco({32})) << 0
                                 << qint64(-1);
        // Of the moov, which starts at 132, only 98 bytes remain after the cut.
        QTest::newRow("tables cut short")
            << fileWithTables(times + stsc({{1, 1}}) + stsz({5, 5}) + stco({32, 40})).left(230) << 0
            << qint64(-1);
        // Three bytes do not even hold the four of version and flags that open a full box.
        QTest::newRow("stsz header only")
            << fileWithTables(times + stsc({{1, 1}}) + box("stsz", QByteArray(3, '\0')) +
                              stco({32}))
            << 0 << qint64(-1);
        QTest::newRow("moov claims 4 GB") << [&times] {
            QByteArray f = fileWithTables(times + stsc({{1, 1}}) + stsz({5}) + stco({32}));
            // The size field is the four bytes before the type. Overwriting it leaves the contents
            // whole, and the one sample must still be found.
            const int at = f.indexOf("moov") - 4;
            f.replace(at, 4, be32(0xFFFFFFFF));
            return f;
        }() << 1 << qint64(32);
        QTest::newRow("no moov") << box("ftyp", "isom") + box("mdat", "abc") << 0 << qint64(-1);
        QTest::newRow("empty") << QByteArray() << 0 << qint64(-1);
    }

    // Nothing is laid out outside the file, nothing past what the tables hold, no hang.
    void hostileTables()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, samples);
        QFETCH(qint64, firstOffset);
        MemoryByteSource source(file);
        const QVector<Mp4Track> tracks = mp4Tracks(source);
        int count = 0;
        for (const Mp4Track &t : tracks) {
            QCOMPARE(t.sizes.size(), t.offsets.size());
            QCOMPARE(t.times.size(), t.offsets.size());
            qint64 bytes = 0;
            for (int i = 0; i < t.sampleCount(); ++i) {
                QVERIFY(t.offsets[i] >= 0 && t.offsets[i] < file.size());
                bytes += t.sizes[i];
                QVERIFY(mp4Sample(source, t, i).size() <= file.size() - t.offsets[i]);
            }
            // The sizes together may not exceed the file either, which stops tables from
            // multiplying a few bytes into a huge total through overlapping samples.
            QVERIFY(bytes <= file.size());
            count += t.sampleCount();
        }
        if (samples > 0 || firstOffset >= 0) {
            QCOMPARE(count, samples);
            // The count was compared first, and a failed QCOMPARE leaves the test, so the first
            // track and its first offset exist here.
            QCOMPARE(tracks[0].offsets[0], firstOffset);
        } else {
            QVERIFY(count <= file.size());
        }
        // The budget covers the table reading and the mp4Sample calls above, since both go through
        // this source. The added 64 leaves some room for the empty file, where the product is 0.
        QVERIFY(source.bytesRead() <= 16 * file.size() + 64);
    }

    // Times: a short stts keeps its last duration; a zero timescale gives no times.
    void times_whenTablesDisagree()
    {
        // The only entry covers one sample with 250 units. The two samples after it use the same
        // 250, giving 0, 0.25 and 0.5 seconds.
        MemoryByteSource shortTimes(fileWithTables(stts({{1, 250}}) + stsc({{1, 1}}) +
                                                   stsz({5, 5, 5}) + stco({32, 40, 48})));
        QVector<Mp4Track> tracks = mp4Tracks(shortTimes);
        QCOMPARE(tracks.size(), 1);
        QCOMPARE(tracks[0].times, (QVector<double>{0, 0.25, 0.5}));

        MemoryByteSource hugeCounts(
            fileWithTables(stts({{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}}) +
                           stsc({{1, 1}}) + stsz({5, 5}) + stco({32, 40})));
        tracks = mp4Tracks(hugeCounts);
        QCOMPARE(tracks[0].times.size(), 2);
        // A duration of 0xFFFFFFFF would be -1 as a signed 32-bit number and make time run
        // backwards; it has to count as a large positive step.
        QVERIFY(tracks[0].times[1] > tracks[0].times[0]);

        // The data size is repeated only to reach the timescale argument. With 0 units a second
        // the samples are still laid out, but their times are NaN instead of a division's result.
        MemoryByteSource noScale(fileWithTables(
            stts({{2, 1}}) + stsc({{1, 1}}) + stsz({5, 5}) + stco({32, 40}), 100, 0));
        tracks = mp4Tracks(noScale);
        QCOMPARE(tracks[0].sampleCount(), 2);
        QVERIFY(std::isnan(tracks[0].times[1]));
    }

    // ctts: picture times of reordered pictures, negative offsets as writers put them in
    // version 0, and a table shorter than the samples (the rest have none).
    void compositionOffsets_followTheSamples()
    {
        // Two entries: 500 units for two samples, then -250 for one, stored as unsigned
        // 4294967046. At 1000 units a second these give 0.5, 0.5 and -0.25, and the uncovered
        // fourth sample gets 0.
        const QByteArray ctts =
            fullBox("ctts", 0, 0, be32(2) + be32(2) + be32(500) + be32(1) + be32(quint32(-250)));
        MemoryByteSource source(fileWithTables(stts({{4, 250}}) + stsc({{1, 1}}) +
                                               stsz({5, 5, 5, 5}) + stco({32, 40, 48, 56}) + ctts));
        const QVector<Mp4Track> tracks = mp4Tracks(source);
        QCOMPARE(tracks.size(), 1);
        QCOMPARE(tracks[0].compositionOffsets, (QVector<double>{0.5, 0.5, -0.25, 0}));
        MemoryByteSource none(
            fileWithTables(stts({{2, 1}}) + stsc({{1, 1}}) + stsz({5, 5}) + stco({32, 40})));
        // Without a ctts the list is empty, not filled with zeros, so code that indexes it must
        // check for that first.
        QVERIFY(mp4Tracks(none)[0].compositionOffsets.isEmpty());
    }

    void maxSamples_bounds_eachTrack()
    {
        TrackLayout a;
        a.samples = numberedSamples(50, 4);
        MemoryByteSource source(mp4File({a, a}));
        // The limit applies to each track separately: both keep 20 of their 50 samples, where a
        // shared limit would leave the second with none. A limit of 0 gives no tracks at all.
        const QVector<Mp4Track> tracks = mp4Tracks(source, 20);
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0].sampleCount(), 20);
        QCOMPARE(tracks[1].sampleCount(), 20);
        QVERIFY(mp4Tracks(source, 0).isEmpty());
    }

    void creationTime_unsetOrBroken()
    {
        // A stored time of 0 means unset and must give kNoClock, not a date in 1904.
        MemoryByteSource unset(mp4File({}, 0));
        QCOMPARE(mp4CreationTimeMs(unset), TrackSample::kNoClock);
        // Version 1 with a 64-bit time far past any year is garbage.
        MemoryByteSource wide(box("moov", fullBox("mvhd", 1, 0, be64(~0ULL) + be64(0))));
        QCOMPARE(mp4CreationTimeMs(wide), TrackSample::kNoClock);
        // Taking 2082844800 off the stored seconds leaves 60, returned as 60000 milliseconds since
        // 1970.
        MemoryByteSource v1(box("moov", fullBox("mvhd", 1, 0, be64(2082844800ULL + 60) + be64(0))));
        QCOMPARE(mp4CreationTimeMs(v1), qint64(60000));
        // The inner box claims 12 bytes but only 9 are there: size, type and the version byte. The
        // explicit length keeps the zero bytes in the array.
        MemoryByteSource cut(box("moov", QByteArray("\0\0\0\x0cmvhd\0", 9)));
        QCOMPARE(mp4CreationTimeMs(cut), TrackSample::kNoClock);
    }
};

DASHCAM_TEST_MAIN(TestMp4Tracks)
#include "tst_mp4tracks.moc"
