// The card's clip store: a later scan gets back exactly what the reads gave and reads only
// the clips that changed; the store file is outside data (cut, damaged, hostile, huge, not a
// file at all) and gives a clear result, never a crash, a hang or a huge allocation; old
// stores are dropped.
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "trips/ClipCache.h"
#include "trips/ClipStoreFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <sys/stat.h>

namespace {

// Checks a clip cache from the outside: reads through it are compared with direct `readClip`
// calls, and its store file is swapped for cut, altered or unexpected content. The helpers up here
// build a small card folder, a synthetic entry and store images in memory, and compare clips field
// by field. The byte-level tests feed those images to `clipstore::read`, while the others go
// through `ClipCache` and real files. Cache tests call `load` before asking for clips, and a scan
// runs from `beginScan` over the `clip` calls to `save(true)`. Store images carry the card path
// and `ClipCache::stamp()`, so writer and reader must be given the same card.
bool sameNumber(double a, double b)
{
    // Comparing bytes asks for the exact stored value, so 0.0 and -0.0 count as different. Two
    // NaNs match whatever their bits, because plain == would call a NaN unequal even to itself.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameSample(const TrackSample &a, const TrackSample &b)
{
    return a.valid == b.valid && sameNumber(a.latitude, b.latitude) &&
           sameNumber(a.longitude, b.longitude) && sameNumber(a.speedKmh, b.speedKmh) &&
           sameNumber(a.course, b.course) && sameNumber(a.altitude, b.altitude) &&
           a.clockMs == b.clockMs && a.clock == b.clock && sameNumber(a.time, b.time) &&
           a.hasAccel == b.hasAccel && sameNumber(a.accelX, b.accelX) &&
           sameNumber(a.accelY, b.accelY) && sameNumber(a.accelZ, b.accelZ) &&
           sameNumber(a.steeringDeg, b.steeringDeg) && a.car == b.car;
}

// The first field in which two clips differ; empty when they are the same.
QString difference(const Clip &a, const Clip &b)
{
    // The result is a word rather than a bool so that a failing QCOMPARE against QString() prints
    // which part differs. Checks run from cheap to costly, and the first mismatch ends them.
    if (a.path != b.path)
        return "path";
    if (a.start != b.start || a.startFrom != b.startFrom)
        return "start";
    if (a.camera() != b.camera() || a.kind() != b.kind() || a.name.scheme != b.name.scheme)
        return "name";
    if (!sameNumber(a.duration, b.duration) || a.readable != b.readable)
        return "probe";
    if (a.hasTrack != b.hasTrack || !sameNumber(a.distanceKm, b.distanceKm) ||
        !sameNumber(a.maxKmh, b.maxKmh) || !sameNumber(a.drivingSeconds, b.drivingSeconds))
        return "figures";
    // Sizes are compared before the loop because the loop indexes both tracks by the length of the
    // first; a shorter second track would otherwise be read out of range.
    if (a.track.form != b.track.form || a.track.samples.size() != b.track.samples.size())
        return "track";
    for (int i = 0; i < a.track.samples.size(); ++i)
        if (!sameSample(a.track.samples.at(i), b.track.samples.at(i)))
            return QString("sample %1").arg(i);
    return QString();
}

bool sameFacts(const StoredClip &a, const StoredClip &b)
{
    // Works on the stored form of a clip, including the file size and modification time, which
    // `difference` does not look at. As there, equal sample counts must be settled before the
    // samples are walked.
    const ClipFacts &f = a.facts, &g = b.facts;
    if (a.path != b.path || a.size != b.size || a.modifiedMs != b.modifiedMs ||
        f.readable != g.readable || !sameNumber(f.duration, g.duration) ||
        f.creation != g.creation || f.tracksRead != g.tracksRead ||
        f.figures.hasTrack != g.figures.hasTrack ||
        !sameNumber(f.figures.distanceKm, g.figures.distanceKm) ||
        !sameNumber(f.figures.maxKmh, g.figures.maxKmh) ||
        !sameNumber(f.figures.drivingSeconds, g.figures.drivingSeconds) ||
        f.figures.firstFixStart != g.figures.firstFixStart || f.track.form != g.track.form ||
        f.track.samples.size() != g.track.samples.size())
        return false;
    for (int i = 0; i < f.track.samples.size(); ++i)
        if (!sameSample(f.track.samples.at(i), g.track.samples.at(i)))
            return false;
    return true;
}

// Three clips of the card, a file that is no recording and an empty one, in a folder of
// their own (the tests change them).
QString smallCard(const QString &name)
{
    // An empty result means that the source card or one of the copies failed, so callers must
    // check it before use. QFile::copy does not overwrite, which is why each test passes a folder
    // name of its own.
    const QString card = cardfixtures::card();
    if (card.isEmpty())
        return QString();
    const QString root = fixtures::tempPath(name);
    QDir().mkpath(root + "/Normal");
    const QStringList files = {"DCIM/2024_0315_142530_0001F.MP4", "DCIM/2024_0315_142530_0001R.MP4",
                               "Parking/PA20240315-150000-000007F.MP4"};
    for (const QString &f : files) {
        QDir().mkpath(QFileInfo(root + "/" + f).absolutePath());
        if (!QFile::copy(card + "/" + f, root + "/" + f))
            return QString();
    }
    // 13 bytes repeated 50 times give 650 bytes that are no video; the other file has 0 bytes.
    // Both carry valid clip names, so `findClips` lists them and the card counts 5 clips.
    if (!fixtures::writeFile(root + "/Normal/2024_0315_142600_0009F.MP4",
                             QByteArray("no recording\n").repeated(50)) ||
        !fixtures::writeFile(root + "/Normal/2024_0315_142610_0010F.MP4", QByteArray()))
        return QString();
    return root;
}

// A clip with every kind of sample field, NaNs and the extremes a reader may hand over.
StoredClip hostileLookingClip(const QString &path, int samples)
{
    StoredClip c;
    c.path = path;
    c.size = 123456;
    c.modifiedMs = 1700000000123;
    c.facts.readable = true;
    c.facts.lasting = true;
    c.facts.duration = 60.5;
    c.facts.creation = kNoStart;
    c.facts.tracksRead = true;
    c.facts.figures.hasTrack = true;
    c.facts.figures.distanceKm = 1.25;
    c.facts.figures.maxKmh = 88;
    c.facts.figures.drivingSeconds = 59;
    c.facts.figures.firstFixStart = 1710512730000;
    c.facts.track.form = "nmea-subtitle";
    for (int i = 0; i < samples; ++i) {
        TrackSample s;
        s.valid = i % 3 != 0;
        s.latitude = 50 + i * 1e-5;
        s.longitude = i % 4 == 1 ? TrackSample::kUnknown : -8.25;
        s.speedKmh = i % 5 == 2 ? std::numeric_limits<double>::infinity() : i;
        s.time = i * 0.1;
        s.clock = TrackClock(i % 4);
        s.clockMs = i % 2 ? TrackSample::kNoClock : 1710512730000 + i * 100;
        s.hasAccel = i % 2;
        s.accelX = s.hasAccel ? -0.5 : 0;
        s.accelZ = s.hasAccel ? 1.02 : 0;
        if (i % 3 == 1) { // a car's own state
            s.steeringDeg = -12.5;
            s.setGear(CarGear::Drive);
            s.setCarSwitch(Brake, 1);
            s.setPedal(0.25f);
        }
        c.facts.track.samples.append(s);
    }
    return c;
}

QByteArray storeBytes(const QString &card, const QVector<StoredClip> &clips)
{
    // The buffer owns its bytes, so the returned array stays valid after it is gone. With an empty
    // clip list the result is the bare header, which other helpers use to find where entries
    // begin.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    clipstore::write(buffer, card, ClipCache::stamp(), clips);
    return buffer.data();
}

clipstore::ReadResult readBytes(const QByteArray &bytes, const QString &card)
{
    QBuffer buffer;
    // setData has to come before open, since a QBuffer ignores new data once it is open. The stamp
    // is the one `storeBytes` writes, so a mismatch can only come from changed bytes or another
    // card.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return clipstore::read(buffer, card, ClipCache::stamp());
}

// A store whose one entry is `payload`, framed with a good checksum.
QByteArray framed(const QString &card, const QByteArray &payload, quint32 count = 1)
{
    // The header of an empty store ends in a four-byte entry count of 0, which is overwritten here
    // in little-endian order. Then come the payload length, the payload and its CRC, four bytes
    // each around the payload. Passing a count of 5 with this single entry makes a store that
    // promises four entries it does not have.
    QByteArray bytes = storeBytes(card, {});
    qToLittleEndian(count, bytes.data() + bytes.size() - 4);
    char raw[4];
    qToLittleEndian(quint32(payload.size()), raw);
    bytes.append(raw, 4).append(payload);
    // The checksum is taken over the payload as given, so an altered payload still passes it and
    // has to be turned down by the checks on its contents.
    qToLittleEndian(clipstore::crc32(payload), raw);
    return bytes.append(raw, 4);
}

bool writeTo(const QString &path, const QByteArray &bytes)
{
    // Clears away what the previous data row left at this path; the result is ignored because
    // having nothing to remove is fine.
    QFile::remove(path);
    return fixtures::writeFile(path, bytes);
}

} // namespace

// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace. It lets the enum be carried in a QVariant.
Q_DECLARE_METATYPE(ClipCache::LoadState)

class TestClipCache : public QObject
{
    Q_OBJECT
private slots:
    // Cold, then warm from the file in a new instance: nothing read, every field the same as a
    // read's, with or without tracks; then only what changed is read, and gone clips drop out.
    void store_givesBackTheReads_andReadsOnlyWhatChanged()
    {
        const QString card = smallCard("store-card");
        QVERIFY(!card.isEmpty());
        const QString folder = fixtures::tempPath("store-folder");
        QDir().mkpath(folder);
        const QStringList paths = findClips(card);
        QCOMPARE(paths.size(), 5);

        ClipCache cold(card, folder);
        // A folder without a store file is its own state, separate from a rejected file, and the
        // cache can be used normally afterwards.
        QCOMPARE(cold.load().state, ClipCache::LoadState::Missing);
        cold.beginScan();
        for (const QString &p : paths) {
            bool read = false;
            const Clip c = cold.clip(p, ClipReadOptions(), nullptr, &read);
            QVERIFY(read);
            QCOMPARE(difference(c, readClip(p)), QString());
        }
        QVERIFY(cold.save(true));
        QVERIFY(QFileInfo(cold.file()).isFile());

        ClipCache warm(card, folder);
        const ClipCache::LoadReport report = warm.load();
        QCOMPARE(report.state, ClipCache::LoadState::Loaded);
        // All five files are remembered, including the one that is no recording and the empty one,
        // so a warm scan does not try those again either.
        QCOMPARE(report.entries, 5);
        QCOMPARE(report.ignored, 0);
        ClipReadOptions noTracks;
        noTracks.readTracks = false;
        warm.beginScan();
        for (const QString &p : paths) {
            // Starts as true so that a `clip` call which never sets the flag fails the check
            // below; the cold loop starts from false for the same reason.
            bool read = true;
            const Clip c = warm.clip(p, ClipReadOptions(), nullptr, &read);
            QVERIFY2(!read, qPrintable(p));
            QCOMPARE(difference(c, readClip(p)), QString());
            // An entry that holds tracks also answers a request without them, and the answer must
            // look like a read that skipped tracks, not like the fuller stored one.
            QCOMPARE(difference(warm.clip(p, noTracks, nullptr, &read), readClip(p, noTracks)),
                     QString());
            QVERIFY(!read);
        }
        // Shows that the first clip really has a track; without one, the comparisons with and
        // without tracks would prove nothing.
        QVERIFY(readClip(paths.at(0)).hasTrack);
        // Serving clips from the store changes nothing in it, so there is nothing to save.
        QVERIFY(!warm.isDirty());

        // A new time, a new size, a new clip, a clip gone: those three read, the gone one
        // dropped from the file.
        QFile touched(paths.at(0));
        // Only the modification time changes here and the size stays, while the next file grows
        // from 0 to 1 byte. setFileTime needs an open file.
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3),
                                    QFileDevice::FileModificationTime));
        touched.close();
        QFile grown(card + "/Normal/2024_0315_142610_0010F.MP4");
        QVERIFY(grown.open(QIODevice::Append));
        grown.write("x");
        grown.close();
        QVERIFY(QFile::remove(card + "/Parking/PA20240315-150000-000007F.MP4"));
        // The copy has the same contents as a stored clip but a new path, and entries belong to a
        // path, so it has to be read.
        QVERIFY(QFile::copy(paths.at(1), card + "/DCIM/2024_0315_142540_0002R.MP4"));
        const QStringList now = findClips(card);
        warm.beginScan();
        QStringList reads;
        for (const QString &p : now) {
            bool read = false;
            const Clip c = warm.clip(p, ClipReadOptions(), nullptr, &read);
            QCOMPARE(difference(c, readClip(p)), QString());
            if (read)
                reads << QFileInfo(p).fileName();
        }
        // `findClips` need not return the clips in order of bare file name, so the names are
        // sorted before they are compared with a fixed list.
        reads.sort();
        QCOMPARE(reads, QStringList({"2024_0315_142530_0001F.MP4", "2024_0315_142540_0002R.MP4",
                                     "2024_0315_142610_0010F.MP4"}));
        QVERIFY(warm.save(true));
        ClipCache again(card, folder);
        // Five stored, plus one new, minus the removed parking clip gives 5 again. A count of 6
        // would mean that the clip no longer asked for in this scan was still saved.
        QCOMPARE(again.load().entries, 5);
        QVERIFY(again.clip(now.first()).readable);

        // Clips read without their tracks are read again when tracks are wanted.
        ClipCache bare(card, fixtures::tempPath("bare-store"));
        // The folder must exist before use, and the file's own path tells which folder that is.
        QDir().mkpath(QFileInfo(bare.file()).absolutePath());
        bare.load();
        // Leaves an entry without tracks in memory. The next call needs tracks, so the entry
        // cannot answer it although the file's size and time are unchanged.
        bare.clip(now.first(), noTracks);
        bool read = false;
        QVERIFY(bare.clip(now.first(), ClipReadOptions(), nullptr, &read).hasTrack);
        QVERIFY(read);
    }

    // A read cut short by the stop flag may be wrong, so it is not kept.
    void store_keepsNoReadCutShort()
    {
        const QString card = smallCard("stopped-card");
        QVERIFY(!card.isEmpty());
        const QString folder = fixtures::tempPath("stopped-store");
        QDir().mkpath(folder);
        ClipCache store(card, folder);
        store.load();
        // The flag is already set before the read begins, so the outcome does not depend on
        // timing. Neither an entry nor the dirty mark may remain, or a later save would make the
        // partial result permanent.
        const std::atomic<bool> stop{true};
        store.clip(findClips(card).first(), ClipReadOptions(), &stop);
        QCOMPARE(store.size(), 0);
        QVERIFY(!store.isDirty());
    }

    void encode_roundTripsEveryField()
    {
        // The ä takes two bytes in UTF-8, so a length counted in characters would cut the path
        // short. 40 samples pass through each of the helper's conditions several times.
        const StoredClip original = hostileLookingClip("/card/DCIM/ä clip.MP4", 40);
        StoredClip back;
        QVERIFY(clipstore::decodeClip(clipstore::encodeClip(original), back));
        QVERIFY(sameFacts(original, back));
        // The first half tests the entry encoding alone; this half repeats it with header, frame
        // and checksum around the entry.
        const clipstore::ReadResult r = readBytes(storeBytes("/card", {original}), "/card");
        QCOMPARE(r.state, clipstore::ReadResult::Loaded);
        QCOMPARE(r.clips.size(), 1);
        QVERIFY(sameFacts(original, r.clips.first()));
    }

    // Whole files that are not this card's store: nothing taken, and the next save replaces
    // them with a good one.
    void load_rejectsWhatIsNoStoreOfThisCard_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const QString card = fixtures::tempPath("rejecting-card");
        const QByteArray good = storeBytes(card, {hostileLookingClip(card + "/a.MP4", 3)});
        // Overwrites bytes in place and keeps the length, so the fields behind the patch stay
        // where they were and only the patched one is wrong.
        auto patched = [&](int at, const QByteArray &with) {
            QByteArray b = good;
            b.replace(at, with.size(), with);
            return b;
        };
        QTest::newRow("empty") << QByteArray() << "not a clip store";
        QTest::newRow("text") << QByteArray("<clips/>\n") << "not a clip store";
        QTest::newRow("magic") << patched(0, "DCCLIPX") << "not a clip store";
        // The format number is four little-endian bytes after an eight-byte magic. The explicit
        // length 4 is needed because the literal contains zero bytes, at which a plain string
        // would end.
        QTest::newRow("format") << patched(8, QByteArray("\x02\0\0\0", 4)) << "format 2";
        QTest::newRow("stamp") << patched(16, "X") << "another version";
        QTest::newRow("stamp length")
            << patched(12, QByteArray("\xff\xff\xff\x7f", 4)) << "another version";
        // The stamp length sits at 12 and its text at 16, so the card's length field follows the
        // stamp and the card's text starts four bytes later. The entry count comes directly after
        // that text, measured in UTF-8 bytes.
        const int cardAt = 12 + 4 + ClipCache::stamp().size();
        QTest::newRow("card") << patched(cardAt + 4, "X") << "another card";
        QTest::newRow("other card") << storeBytes(card + "2", {}) << "another card";
        QTest::newRow("count") << patched(cardAt + 4 + card.toUtf8().size(),
                                          QByteArray("\xff\xff\xff\xff", 4))
                               << "count";
        // Keeps two of the four bytes of the card's length field. No card can be read from that,
        // so it is reported as a card that does not match.
        QTest::newRow("header cut") << good.left(cardAt + 2) << "another card";
    }

    void load_rejectsWhatIsNoStoreOfThisCard()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString card = fixtures::tempPath("rejecting-card");
        const QString folder = fixtures::tempPath("rejecting-store");
        QDir().mkpath(folder);
        ClipCache store(card, folder);
        QVERIFY(writeTo(store.file(), bytes));
        const ClipCache::LoadReport report = store.load();
        QCOMPARE(report.state, ClipCache::LoadState::Rejected);
        QCOMPARE(report.entries, 0);
        QVERIFY2(report.reason.contains(reason), qPrintable(report.reason));
        // The save has to write even though no clip was read: a rejected file must not stay in
        // place to be rejected again on each start. The new instance then finds a valid, empty
        // store.
        QVERIFY(store.save(false));
        ClipCache again(card, folder);
        QCOMPARE(again.load().state, ClipCache::LoadState::Loaded);
    }

    // Entries with a good frame but contents no write makes, or a bad checksum, are left out
    // one by one; a frame that breaks ends the read with the entries before it.
    void load_ignoresDamagedEntries_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("taken");
        QTest::addColumn<int>("ignored");
        const QString card = fixtures::tempPath("entries-card");
        const StoredClip a = hostileLookingClip(card + "/a.MP4", 4);
        const StoredClip b = hostileLookingClip(card + "/b.MP4", 0);
        const QByteArray two = storeBytes(card, {a, b});
        const QByteArray payload = clipstore::encodeClip(a);
        // Offsets follow the entry layout: a two-byte path length and the path, 16 bytes, one
        // flags byte, six eight-byte values beginning with the duration, a one-byte form length
        // with the form, then a four-byte sample count and the samples. A change to the encoding
        // has to be repeated here, or the rows patch the wrong field.
        const int pathEnd = 2 + a.path.toUtf8().size();
        const int flagsAt = pathEnd + 16, durationAt = flagsAt + 1;
        const int formAt = durationAt + 8 * 6;
        const int countAt = formAt + 1 + a.facts.track.form.size();
        // Patches a copy of the payload and frames it anew with a matching checksum, so each of
        // these rows reaches the check of the field it names.
        auto with = [&](int at, const QByteArray &bytes) {
            QByteArray p = payload;
            p.replace(at, bytes.size(), bytes);
            return framed(card, p);
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("two good") << two << 2 << 0;
        QByteArray flipped = two;
        // The 20th byte from the end lies inside the second entry's payload, while its length
        // stays intact. The reader can therefore step over that entry: one taken, one ignored.
        flipped[two.size() - 20] = char(flipped.at(two.size() - 20) ^ 0x10);
        QTest::newRow("bad checksum") << flipped << 1 << 1;
        QTest::newRow("cut in the second") << two.left(two.size() - 10) << 1 << 1;
        QTest::newRow("count beyond the entries") << framed(card, payload, 5) << 1 << 4;
        QByteArray huge = framed(card, payload);
        // The length field of the first entry starts where an empty store would end. It now claims
        // 4294967280 bytes, which must be refused before anything of that size is allocated.
        qToLittleEndian(quint32(0xfffffff0), huge.data() + storeBytes(card, {}).size());
        QTest::newRow("entry length beyond the file") << huge << 0 << 1;
        // The count claims 2147483647 samples in an entry that holds four, so it has to be checked
        // against the bytes left before room is made for them.
        QTest::newRow("sample count beyond the entry")
            << with(countAt, QByteArray("\xff\xff\xff\x7f", 4)) << 0 << 1;
        QTest::newRow("empty path") << with(0, QByteArray("\0\0", 2)) << 0 << 1;
        // Little-endian ff 0f is 4095, more than the path bytes the entry holds.
        QTest::newRow("path beyond the entry") << with(0, QByteArray("\xff\x0f", 2)) << 0 << 1;
        QTest::newRow("unknown flags") << with(flagsAt, "\x0f") << 0 << 1;
        QTest::newRow("track without a read") << with(flagsAt, "\x05") << 0 << 1;
        QByteArray nanBytes(8, 0);
        qToLittleEndian(nan, nanBytes.data());
        QTest::newRow("NaN duration") << with(durationAt, nanBytes) << 0 << 1;
        QByteArray hugeBytes(8, 0);
        // Unlike the NaN above, 1e300 is a finite number, so a test for finiteness alone would let
        // it through; the duration needs an upper limit too.
        qToLittleEndian(1e300, hugeBytes.data());
        QTest::newRow("duration no probe gives") << with(durationAt, hugeBytes) << 0 << 1;
        QByteArray farBytes(8, 0);
        qToLittleEndian(std::numeric_limits<qint64>::max(), farBytes.data());
        QTest::newRow("creation time past year 9999") << with(durationAt + 8, farBytes) << 0 << 1;
        // The byte 0xff never occurs in UTF-8. The path length is left as it was, so only the
        // decoding of the text can turn this entry down.
        QTest::newRow("path that is no text") << with(2, QByteArray(3, '\xff')) << 0 << 1;
        QTest::newRow("form beyond the entry") << with(formAt, "\xff") << 0 << 1;
        QTest::newRow("trailing byte") << framed(card, payload + "!") << 0 << 1;
        QTest::newRow("unknown sample flags") << with(countAt + 4, "\xf0") << 0 << 1;
    }

    void load_ignoresDamagedEntries()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, taken);
        QFETCH(int, ignored);
        // Has to be the same path as in the data function, because it is written in each header;
        // another one would give Rejected instead of the counts.
        const QString card = fixtures::tempPath("entries-card");
        const clipstore::ReadResult r = readBytes(bytes, card);
        // A good header is enough for Loaded, even when no entry survives. Damage to entries shows
        // only in the counts and the reason.
        QCOMPARE(r.state, clipstore::ReadResult::Loaded);
        QCOMPARE(r.clips.size(), taken);
        QCOMPARE(r.ignored, ignored);
        if (ignored > 0)
            QVERIFY(!r.reason.isEmpty());
        // Through the cache too: what was ignored makes the store be written again.
        const QString folder = fixtures::tempPath("entries-store");
        QDir().mkpath(folder);
        ClipCache store(card, folder);
        QVERIFY(writeTo(store.file(), bytes));
        const ClipCache::LoadReport report = store.load();
        QCOMPARE(report.entries, taken);
        QCOMPARE(store.isDirty(), ignored > 0);
    }

    // Every cut and every flipped byte of a store: whatever comes through is an entry as
    // written, never a damaged one.
    void load_everyCutAndFlip_givesOnlyWholeEntries()
    {
        const QString card = "/media/card";
        const QVector<StoredClip> clips = {hostileLookingClip(card + "/1.MP4", 6),
                                           hostileLookingClip(card + "/2.MP4", 0),
                                           hostileLookingClip(card + "/3.MP4", 9)};
        const QByteArray good = storeBytes(card, clips);
        auto check = [&](const QByteArray &bytes, const char *what, int at) {
            // Compares with each original rather than by position, since an entry may be missing
            // from the middle and the later ones move up.
            const clipstore::ReadResult r = readBytes(bytes, card);
            if (r.clips.size() > clips.size())
                return QString("%1 at %2: %3 clips").arg(what).arg(at).arg(r.clips.size());
            for (const StoredClip &c : r.clips) {
                bool found = false;
                for (const StoredClip &o : clips)
                    found = found || sameFacts(c, o);
                if (!found)
                    return QString("%1 at %2: a damaged clip came through").arg(what).arg(at);
            }
            return QString();
        };
        // The full length is left out of the loop, so each cut loses at least one byte and with it
        // at least the last entry, hence fewer than 3 clips.
        for (int n = 0; n < good.size(); ++n) {
            const QString problem = check(good.left(n), "cut", n);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY(readBytes(good.left(n), card).clips.size() < clips.size());
        }
        for (int at = 0; at < good.size(); ++at) {
            QByteArray bytes = good;
            // XOR with a non-zero value always changes the byte. In the lowest byte of the entry
            // count, 3 becomes 66, yet no more than the three real entries may come out. How many
            // survive is not checked, as a flip in the header can cost them all.
            bytes[at] = char(bytes.at(at) ^ 0x41);
            const QString problem = check(bytes, "flip", at);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    // A huge file is not read, a pipe does not block the scan, a folder or a link is not
    // taken for the store.
    void load_refusesHugeFilesAndOtherThings()
    {
        const QString card = fixtures::tempPath("things-card");
        const QString folder = fixtures::tempPath("things-store");
        QDir().mkpath(folder);
        ClipCache store(card, folder);
        const QString path = store.file();

        // Starts from a valid store, so after the resize the size is the only ground for refusing
        // it.
        QVERIFY(writeTo(path, storeBytes(card, {})));
        QFile huge(path);
        QVERIFY(huge.resize(clipstore::kMaxFileBytes + 1)); // sparse: nothing is written
        ClipCache::LoadReport report = store.load();
        QCOMPARE(report.state, ClipCache::LoadState::Rejected);
        QVERIFY2(report.reason.contains("larger"), qPrintable(report.reason));

        QVERIFY(QFile::remove(path));
        // mkfifo fails when the path exists, hence the removal before it. Opening a pipe for
        // reading normally waits for a writer, and none ever comes here, so a plain open would
        // hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        report = store.load();
        QCOMPARE(report.state, ClipCache::LoadState::Rejected);
        QVERIFY(QFile::remove(path));

        QVERIFY(QDir().mkdir(path));
        QCOMPARE(store.load().state, ClipCache::LoadState::Rejected);
        QVERIFY(!store.save(false)); // the folder stays; nothing is lost but the store
        QVERIFY(QDir().rmdir(path));

        // A link is replaced by the store, its target left as it was.
        const QString target = fixtures::tempPath("things-target");
        // The target is a valid store of this very card, so the rejection below can only be due to
        // the link itself.
        QVERIFY(fixtures::writeFile(target, storeBytes(card, {hostileLookingClip("/x", 1)})));
        QVERIFY(QFile::link(target, path));
        QCOMPARE(store.load().state, ClipCache::LoadState::Rejected);
        QVERIFY(store.save(false));
        QVERIFY(!QFileInfo(path).isSymLink());
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Still finding the one clip shows that the save replaced the link and did not write
        // through it into the target.
        QCOMPARE(readBytes(kept.readAll(), card).clips.size(), 1);
    }

    // Five stores in `folder`, "<i>" + 23 zeros named, newest first; and files of the user's
    // that look like stores by name or by content but are not both.
    static void writeStores(const QString &folder)
    {
        QDir().mkpath(folder);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 5; ++i) {
            const QString path =
                QString("%1/%2%3.clips").arg(folder).arg(i).arg(0, 23, 10, QChar('0'));
            QVERIFY(fixtures::writeFile(path, storeBytes("/card", {}) + QByteArray(1000, 'x')));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.setFileTime(now.addSecs(-100 * i), QFileDevice::FileModificationTime));
        }
        QVERIFY(fixtures::writeFile(folder + "/notes.txt", "kept"));
        QVERIFY(fixtures::writeFile(folder + "/holiday.clips", storeBytes("/card", {})));
        QVERIFY(fixtures::writeFile(folder + "/ffffffffffffffffffffffff.clips", "a user's"));
        QDir(folder).entryInfoList(); // the times above stay as set
    }
    static QStringList stores(const QString &folder)
    {
        return QDir(folder).entryList({"*.clips", "*.txt"}, QDir::Files, QDir::Name);
    }

    // The least recently used stores go beyond the count or the bytes; the newest stays.
    void prune_dropsTheOldestStores()
    {
        const QString folder = fixtures::tempPath("prune-store");
        writeStores(folder);
        const QStringList users{"ffffffffffffffffffffffff.clips", "holiday.clips", "notes.txt"};
        auto own = [](int i) { return QString("%1%2.clips").arg(i).arg(0, 23, 10, QChar('0')); };
        QCOMPARE(ClipCache::prune(folder, 3), 2);
        QCOMPARE(stores(folder), QStringList({own(0), own(1), own(2)}) + users);
        QCOMPARE(ClipCache::prune(folder, 10, 1500), 2);
        QCOMPARE(stores(folder), QStringList{own(0)} + users);
        QCOMPARE(ClipCache::prune(folder, 0, 0), 0);
    }

    // A "clips" folder that is a link leads to someone else's files: nothing is written there
    // and nothing removed.
    void storeFolderThatIsALink_isNotTheProgramsOwn()
    {
        const QString users = fixtures::tempPath("users-folder");
        writeStores(users);
        const QString link = fixtures::tempPath("linked-store");
        QVERIFY(QFile::link(users, link));
        QCOMPARE(ClipCache::prune(link, 1), 0);
        ClipCache store(fixtures::tempPath("linked-card"), link);
        // A file of the user's at the card's store name: rejected, so due to be replaced.
        QVERIFY(fixtures::writeFile(store.file(), "a user's"));
        const QStringList before = stores(users);
        QCOMPARE(store.load().state, ClipCache::LoadState::Rejected);
        QVERIFY(!store.save(true));
        QCOMPARE(stores(users), before);
        QFile theirs(store.file());
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        QCOMPARE(theirs.readAll(), QByteArray("a user's"));

        const QString clips = ClipCache::defaultFolder();
        QVERIFY(!clips.isEmpty() && QDir(clips).removeRecursively());
        QVERIFY(QFile::link(users, clips));
        QCOMPARE(ClipCache::defaultFolder(), QString());
        QVERIFY(QFile::remove(clips));
        QVERIFY(QFileInfo(ClipCache::defaultFolder()).isDir());
    }

    // A full disk (shown by a file size limit) keeps the previous store whole.
    void failedSave_keepsThePreviousStore()
    {
        const QString card = fixtures::tempPath("full-card");
        const QString folder = fixtures::tempPath("full-store");
        QDir().mkpath(folder);
        ClipCache store(card, folder);
        const QByteArray previous = storeBytes(card, {hostileLookingClip("/x", 1)});
        QVERIFY(fixtures::writeFile(store.file(), previous));
        store.load();
        QVERIFY(store.size() == 1);
        store.beginScan();
        {
            fixtures::FileSizeLimit full(16);
            QVERIFY(!store.save(true)); // the clip unseen: an empty store is written
        }
        QFile kept(store.file());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), previous);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The default folder is in the test's own cache (XDG_CACHE_HOME), never the user's.
    void defaultFolder_isInTheUsersCache()
    {
        const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        QVERIFY(!cache.isEmpty());
        QVERIFY2(ClipCache::defaultFolder().startsWith(cache),
                 qPrintable(ClipCache::defaultFolder()));
        // The returned folder must already exist, so that a store can be written there without
        // further steps.
        QVERIFY(QFileInfo(ClipCache::defaultFolder()).isDir());
    }
};

// The .moc include below has to stay, because a class with Q_OBJECT defined in a .cpp file needs
// its meta-object code in the same file.
DASHCAM_TEST_MAIN(TestClipCache)
#include "tst_clipcache.moc"
