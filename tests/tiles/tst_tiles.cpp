// Map tiles kept on disk and read from an MBTiles file: what a tile URL may name, the cache's
// bound and its own folder only, and files that are no MBTiles.

#include "tiles/MbTilesFile.h"
#include "tiles/TileCache.h"
#include "tiles/TileKey.h"

#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QtTest>

namespace {

// An MBTiles file with the tiles given (rows counted from the south, as the form has them).
bool makeMbTiles(const QString &path, const QList<std::pair<TileKey, QByteArray>> &tiles,
                 bool withTable = true)
{
    bool ok = false;
    {
        // The connection and its query live in an inner block, so that both are gone before
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            // Without the tiles table the list given must be empty, since each insert names that
            // table and would turn the result to false.
            ok = q.exec(withTable ? "CREATE TABLE tiles (zoom_level integer, tile_column integer, "
                                    "tile_row integer, tile_data blob)"
                                  : "CREATE TABLE other (a integer)");
            for (const auto &tile : tiles) {
                q.prepare("INSERT INTO tiles VALUES (?, ?, ?, ?)");
                q.addBindValue(tile.first.z);
                q.addBindValue(tile.first.x);
                q.addBindValue(tile.first.y);
                q.addBindValue(tile.second);
                // After the first failure ok stays false and the later inserts are prepared but
                // not run.
                ok = ok && q.exec();
            }
            db.close();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery still holding a connection when it is removed.
    // Removing it also frees the name "make" for the next call.
    QSqlDatabase::removeDatabase("make");
    return ok;
}

} // namespace

// A slot with a _data twin runs once per row of that twin; the others build their own folder or
// file under a name no other slot here uses, so they do not depend on each other's order. TileKey
// is written in the order zoom, column, row, and its rows count from the north except where
// makeMbTiles stores them.
class TilesTest : public QObject
{
    Q_OBJECT

private slots:
    // Refused rows carry zeros for the tile numbers, which the test does not look at.
    void tileUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("plain") << "dashcam-tile://osm/12/3372/1552.png" << true << 12 << 3372
                               << 1552;
        QTest::newRow("world") << "dashcam-tile://osm/0/0/0.png" << true << 0 << 0 << 0;
        // Zoom 2 has four columns, 0 to 3, so 4 is the first one outside.
        QTest::newRow("column outside the grid")
            << "dashcam-tile://osm/2/4/0.png" << false << 0 << 0 << 0;
        // Tile 0/0 lies inside the grid of any zoom, so it is the depth alone that must refuse
        // this one.
        QTest::newRow("too deep") << "dashcam-tile://osm/23/0/0.png" << false << 0 << 0 << 0;
        QTest::newRow("negative") << "dashcam-tile://osm/2/-1/0.png" << false << 0 << 0 << 0;
        QTest::newRow("climbing out")
            << "dashcam-tile://osm/../../etc/passwd" << false << 0 << 0 << 0;
        // The number does not fit a 32-bit int, so the parser has to notice the failed conversion
        // as well as the grid of zoom 5, which ends at 31.
        QTest::newRow("huge number")
            << "dashcam-tile://osm/5/99999999999/0.png" << false << 0 << 0 << 0;
        // Three slashes leave the host part empty, and the host is where the source name stands.
        // The tile numbers themselves are valid.
        QTest::newRow("no source") << "dashcam-tile:///1/0/0.png" << false << 0 << 0 << 0;
    }
    void tileUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QString source;
        TileKey key;
        // The source and key are read only after an accepted URL; nothing is asked of what a
        // refused one leaves in them.
        QCOMPARE(parseTileUrl(QUrl(url), &source, &key), ok);
        if (ok) {
            QCOMPARE(source, QString("osm"));
            QCOMPARE(key.z, QTest::currentDataTag() == QByteArray("world") ? 0 : 12);
            QFETCH(int, x);
            QFETCH(int, y);
            QCOMPARE(key.x, x);
            QCOMPARE(key.y, y);
        }
    }

    void cacheKeepsAndBounds()
    {
        const QString folder = fixtures::tempPath("tiles");
        // The bound is 10,000 bytes: three tiles of 3000 fit with 9000, a fourth would make
        // 12,000.
        TileCache cache(folder, 10 * 1000);
        const QByteArray tile(3000, 'p');
        for (int x = 0; x < 3; ++x)
            QVERIFY(cache.store("osm", TileKey{5, x, 7}, tile));
        QCOMPARE(cache.load("osm", TileKey{5, 1, 7}), tile);
        // A tile that was not stored comes back as an empty array; that is how a caller sees a
        // miss.
        QVERIFY(cache.load("osm", TileKey{5, 9, 7}).isEmpty());
        // Sources name folders: nothing else is a source.
        QVERIFY(!cache.store("../x", TileKey{1, 0, 0}, tile));
        // An empty tile could not be told from a miss when loaded, so storing one has to fail.
        QVERIFY(!cache.store("osm", TileKey{1, 0, 0}, QByteArray()));
        QVERIFY(
            !cache.store("osm", TileKey{1, 0, 0}, QByteArray(TileCache::kMaxTileBytes + 1, 'x')));
        // Over the bound, the tiles used longest ago go first.
        QTest::qWait(20);
        // The bytes are not looked at: the call is a use of tile 0, later than the storing of
        // tiles 1 and 2. The pauses here and in the loop keep the times of use apart, so that
        // "longest ago" has a clear answer.
        cache.load("osm", TileKey{5, 0, 7});
        for (int x = 3; x < 6; ++x) {
            QTest::qWait(20);
            QVERIFY(cache.store("osm", TileKey{5, x, 7}, tile));
        }
        // Pruning by hand makes the sum below hold whatever store has already removed. Six tiles
        // would be 18,000 bytes, so at most three can be left.
        cache.prune();
        qint64 total = 0;
        for (int x = 0; x < 6; ++x)
            total += cache.load("osm", TileKey{5, x, 7}).size();
        QVERIFY(total <= 10 * 1000);
        QVERIFY(!cache.load("osm", TileKey{5, 5, 7}).isEmpty()); // the newest stays
    }

    // A link in the cache leads elsewhere: it is neither read nor pruned through.
    void cacheStaysInItsFolder()
    {
        const QString folder = fixtures::tempPath("tiles-links");
        const QString outside = fixtures::tempPath("outside");
        QVERIFY(QDir().mkpath(outside + "/7"));
        QVERIFY(fixtures::writeFile(outside + "/7/1.png", QByteArray(5000, 'u')));
        QVERIFY(QDir().mkpath(folder + "/osm/3"));
        // Two kinds of link are laid in the cache's tree, this one to a folder and the next to a
        // single file.
        QVERIFY(QFile::link(outside, folder + "/osm/3/2"));
        QVERIFY(QFile::link(outside + "/7/1.png", folder + "/osm/3/1.png"));
        // A bound of one byte is below the size of any stored picture, so prune has every reason
        // to delete what it counts. The file outside must still be there afterwards.
        TileCache cache(folder, 1);
        QVERIFY(cache.load("osm", TileKey{3, 2, 7}).isEmpty());
        cache.prune();
        QVERIFY(QFileInfo::exists(outside + "/7/1.png"));
    }

    void mbTiles()
    {
        const QString path = fixtures::tempPath("map.mbtiles");
        // Row 1 of zoom 1 counted from the south is row 0 from the north.
        QVERIFY(
            makeMbTiles(path, {{TileKey{1, 0, 1}, "north-west"},
                               {TileKey{1, 1, 0}, "south-east"},
                               {TileKey{2, 0, 3}, QByteArray(TileCache::kMaxTileBytes + 1, 'x')}}));
        MbTilesFile file;
        QString error;
        QVERIFY2(file.open(path, &error), qPrintable(error));
        // A row from the north is 2^zoom - 1 - the stored row. The south-east tile, stored as row
        // 0, is therefore asked for as 1 - 0 = 1, and the oversized one, stored as row 3 of zoom
        // 2, as 3 - 3 = 0.
        QCOMPARE(file.tile(TileKey{1, 0, 0}), QByteArray("north-west"));
        QCOMPARE(file.tile(TileKey{1, 1, 1}), QByteArray("south-east"));
        // Larger than any tile: refused before it is loaded.
        QVERIFY(file.tile(TileKey{2, 0, 0}).isEmpty());
        // Column 1, row 0 from the north would be stored as row 1, which is not there. A reader
        // that forgot to turn the rows round would return "south-east" here.
        QVERIFY(file.tile(TileKey{1, 1, 0}).isEmpty());
    }

    void notMbTiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("text") << "text";
        QTest::newRow("cut database") << "cut";
        QTest::newRow("no tiles table") << "table";
    }
    void notMbTiles()
    {
        // The kind "missing" matches no branch below, so nothing is made at the path.
        QFETCH(QString, kind);
        const QString path = fixtures::tempPath("bad-" + kind + ".mbtiles");
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "text")
            QVERIFY(fixtures::writeFile(path, "not a database at all"));
        else if (kind == "table")
            QVERIFY(makeMbTiles(path, {}, false));
        else if (kind == "cut") {
            QVERIFY(makeMbTiles(path, {{TileKey{1, 0, 0}, QByteArray(9000, 't')}}));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // An SQLite file begins with a header of 100 bytes. The cut keeps just that, so the
            // file still looks like a database but has lost its table list and its data.
            QVERIFY(f.resize(100));
        }
        // The bytes are kept for the comparison at the end. A missing path or a folder has none
        // and is not compared.
        const QByteArray before = QFileInfo(path).isFile() ? [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        MbTilesFile file;
        QString error;
        QVERIFY(!file.open(path, &error));
        QVERIFY(!error.isEmpty());
        // After a failed open the object must still answer, with an empty tile.
        QVERIFY(file.tile(TileKey{1, 0, 0}).isEmpty());
        // Opening is reading only: nothing is made or changed.
        if (kind == "missing")
            QVERIFY(!QFileInfo::exists(path));
        if (QFileInfo(path).isFile()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }
};

DASHCAM_TEST_MAIN(TilesTest)
#include "tst_tiles.moc"
