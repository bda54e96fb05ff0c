// Playlist records and their XML files: what is written, what is read back, and what a
// broken or hostile playlist file turns into.
#include "config/VcFileUtils.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "library/LibraryFiles.h"
#include "library/VcVideoInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Builds playlist records in memory or as hand-written XML, sends them through save and the
// VcVideoInfo path constructor, and compares the result with literal expected values. The small
// helpers make records and move bytes; the test slots hold the expectations. Slots ending in
// `_data` fill a table, and the slot of the same name without the suffix runs once for each row,
// fetching its columns by name. Besides the round trips, the tests fix what counts as equal,
// complete or existing, and how a record name becomes a file name.
VcVideoFile video(const QString &path, const QString &name = QString())
{
    VcVideoFile v;
    v.path = path;
    v.name = name.isEmpty() ? QFileInfo(path).fileName() : name;
    return v;
}

// Gives each video its path and a name taken from that path and leaves the other fields at their
// defaults. Nothing here touches the disk, so the paths need not exist.
VcVideoInfo record(const QString &name, const QStringList &paths)
{
    VcVideoInfo info;
    info.name = name;
    for (const QString &path : paths)
        info.videos.append(video(path));
    return info;
}

// Each call overwrites the same read.xml, so the record is built before the text can change. A
// failed write ends in qFatal because QVERIFY expands to a bare return, which a function with a
// result cannot use.
VcVideoInfo readText(const QByteArray &text)
{
    const QString path = fixtures::tempPath("read.xml");
    if (!fixtures::writeFile(path, text))
        qFatal("cannot write %s", qPrintable(path));
    return VcVideoInfo(path);
}

// A file that cannot be opened looks the same as an empty one, so comparing with non-empty text
// also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestVideoInfo : public QObject
{
    Q_OBJECT
private slots:
    void fromFile_recordOfOneRecording_isSavedInSixDigitForm()
    {
        QDir().mkpath(fixtures::tempPath("DCIM"));
        const QString path = fixtures::tempPath("DCIM/FILE0001.MP4");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 100 x 1024 x 1024 bytes: nine digits, more than the six that saving keeps, so the
        // rounding shows up below.
        QVERIFY(file.resize(104857600)); // sparse: no disk used
        file.close();

        VcVideoInfo info;
        // Leftover content, planted so that the checks on the name and on a single video prove
        // that fromFile replaces the record instead of adding to it.
        info.name = "stale";
        info.videos.append(video("/x.mp4"));
        // The file has a size but no video content, and the result is still 0: fromFile fills in
        // name, path and size and leaves the thumbnail and the other details empty.
        QCOMPARE(VcVideoInfo::fromFile(path, info), 0);
        QCOMPARE(info.name, QString("FILE0001"));
        QCOMPARE(info.videos.size(), 1);
        const VcVideoFile &v = info.videos.first();
        QCOMPARE(v.name, QString("FILE0001.MP4"));
        QCOMPARE(v.path, path);
        QCOMPARE(v.size, 104857600.0);
        QVERIFY(v.thumb.isEmpty());
        QCOMPARE(v.width, 0);
        QCOMPARE(v.height, 0);
        QCOMPARE(v.fps, 0.0);
        QCOMPARE(v.duration, 0.0);

        const QString saved = playlistFilePath(info.name);
        QCOMPARE(saved, QDir(VcFileUtils::playlistFolder()).absolutePath() + "/FILE0001.xml");
        QVERIFY(info.save(saved));
        // Compared byte for byte, so element order, letter case, the four-space indent, the open
        // and close tags of the empty thumb and the final newline are all part of the format.
        // Changing any of them in save fails here.
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<VcVideoInfo>\n"
                                    "    <Name>FILE0001</Name>\n"
                                    "    <Videos>\n"
                                    "        <Video>\n"
                                    "            <name>FILE0001.MP4</name>\n"
                                    "            <path>" +
                                    path.toUtf8() +
                                    "</path>\n"
                                    "            <thumb></thumb>\n"
                                    "            <width>0</width>\n"
                                    "            <height>0</height>\n"
                                    "            <size>1.04858e+08</size>\n"
                                    "            <fps>0</fps>\n"
                                    "            <duration>0</duration>\n"
                                    "        </Video>\n"
                                    "    </Videos>\n"
                                    "</VcVideoInfo>\n";
        QCOMPARE(readAll(saved), expected);

        const VcVideoInfo back(saved);
        QCOMPARE(back.name, QString("FILE0001"));
        QCOMPARE(back.videos.size(), 1);
        // Saved as 1.04858e+08, the size reads back as 104858000, 400 bytes more than the real
        // file. The size in a playlist file is therefore approximate.
        QCOMPARE(back.videos.first().size, 104858000.0);
        QCOMPARE(back.videos.first().path, path);
        // Holds although the two sizes differ, because equality looks only at the name and the
        // paths.
        QVERIFY(back == info);
    }

    // A missing recording still gives 0 and a usable name, so the return value cannot tell whether
    // the file exists.
    void fromFile_missingFile_givesSizeZero()
    {
        VcVideoInfo info;
        QCOMPARE(VcVideoInfo::fromFile("C:/DCIM/FILE0001.MP4", info), 0);
        QCOMPARE(info.name, QString("FILE0001"));
        QCOMPARE(info.videos.first().name, QString("FILE0001.MP4"));
        QCOMPARE(info.videos.first().size, 0.0);
    }

    void twoVideos_roundTripInOrder()
    {
        VcVideoInfo info = record("pair", {"/cam/front.mp4", "/cam/rear.mp4"});
        info.videos[0].width = 1920;
        info.videos[0].height = 1080;
        // 29.97 and 3725.4 need no more than six digits, so unlike the large size above they come
        // back unchanged.
        info.videos[0].fps = 29.97;
        info.videos[0].duration = 3725.4;
        // The folder must exist before the record is read, since a thumbnail in a missing cache
        // folder reads as none. The picture itself is never created, yet its path is kept.
        QVERIFY(QDir().mkpath(VcFileUtils::cacheFolder() + "/thumbs"));
        info.videos[1].thumb = VcFileUtils::cacheFolder() + "/thumbs/rear.mp4.jpg";
        const QString path = fixtures::tempPath("pair.xml");
        QVERIFY(info.save(path));
        const QByteArray text = readAll(path);
        // The closing bracket in the search text keeps the surrounding <Videos> element out of the
        // count.
        QCOMPARE(text.count("<Video>"), 2);
        QVERIFY(text.indexOf("front.mp4") < text.indexOf("rear.mp4"));

        // A full disk keeps the previous entry whole; a recording is never written over.
        {
            // The changed name makes any write visible: had save replaced the file, its text would
            // no longer match. The inner block ends the size limit before the next file is
            // written.
            info.name = "renamed";
            fixtures::FileSizeLimit full(64);
            QVERIFY(!info.save(path));
        }
        QCOMPARE(readAll(path), text);
        info.name = "pair";
        QVERIFY(fixtures::writeFile(fixtures::tempPath("front.mp4"), "a recording"));
        info.videos[0].path = fixtures::tempPath("front.mp4");
        // The target is the path of one of the record's own videos. Save must refuse it and leave
        // its bytes alone, or a bad playlist path would destroy footage.
        QVERIFY(!info.save(info.videos[0].path));
        QCOMPARE(readAll(info.videos[0].path), QByteArray("a recording"));
        info.videos[0].path = "/cam/front.mp4";

        // Both later saves failed, so this reads what the first one wrote.
        const VcVideoInfo back(path);
        QCOMPARE(back.videos.size(), 2);
        QCOMPARE(back.videos[0].path, QString("/cam/front.mp4"));
        QCOMPARE(back.videos[1].path, QString("/cam/rear.mp4"));
        QCOMPARE(back.videos[0].width, 1920);
        QCOMPARE(back.videos[0].height, 1080);
        QCOMPARE(back.videos[0].fps, 29.97);
        QCOMPARE(back.videos[0].duration, 3725.4);
        QCOMPARE(back.videos[1].thumb, info.videos[1].thumb);
    }

    void thumbOutsideCache_readsAsNone_data()
    {
        QTest::addColumn<QString>("thumb");
        QTest::newRow("other folder") << fixtures::tempPath("elsewhere/deep/x.jpg");
        // Begins with the cache folder's own path, so a plain prefix comparison would accept it;
        // the ".." has to be resolved first.
        QTest::newRow("climbs out") << VcFileUtils::cacheFolder() + "/../escaped/x.jpg";
        // Would be taken from the current directory, which is why the test also looks for
        // "made-here" there.
        QTest::newRow("relative") << QString("made-here/x.jpg");
        QTest::newRow("cache itself") << VcFileUtils::cacheFolder();
        // A link inside the cache that leads out of it: judged by where it leads.
        const QString outside = fixtures::tempPath("elsewhere");
        QDir().mkpath(outside);
        QFile::link(outside, VcFileUtils::cacheFolder() + "/out");
        // The target victim.jpg is not created, so the link dangles. QFileInfo::exists follows
        // links and reports false for it, so an existence check alone would take the name for a
        // free one.
        QFile::link(outside + "/victim.jpg", VcFileUtils::cacheFolder() + "/victim.jpg");
        QTest::newRow("through a linked folder") << VcFileUtils::cacheFolder() + "/out/x.jpg";
        QTest::newRow("a deeper folder through a link")
            << VcFileUtils::cacheFolder() + "/out/deep/x.jpg";
        QTest::newRow("a dangling link") << VcFileUtils::cacheFolder() + "/victim.jpg";
        // A folder of the cache that is not there is not made for it.
        QTest::newRow("missing folder in the cache")
            << VcFileUtils::cacheFolder() + "/made/for/it/x.jpg";
    }
    void thumbOutsideCache_readsAsNone()
    {
        QFETCH(QString, thumb);
        const QString path = fixtures::tempPath("hostile-thumb.xml");
        // Escaping keeps the XML well-formed whatever characters the path holds, so a thumbnail is
        // dropped for where it points and not because parsing failed.
        const QString text = QString("<VcVideoInfo><Name>x</Name><Videos><Video><name>x.mp4</name>"
                                     "<path>/cam/x.mp4</path><thumb>%1</thumb></Video>"
                                     "</Videos></VcVideoInfo>")
                                 .arg(thumb.toHtmlEscaped());
        QVERIFY(fixtures::writeFile(path, text.toUtf8()));
        const VcVideoInfo back(path);
        // Only the thumbnail is lost; the video entry stays in the record.
        QCOMPARE(back.videos.size(), 1);
        QVERIFY(back.videos[0].thumb.isEmpty());
        // No folder is made for a place the program will not write to.
        QVERIFY(QDir(fixtures::tempPath("elsewhere")).isEmpty());
        QVERIFY(!QFileInfo(VcFileUtils::cacheFolder() + "/made").exists());
        // Where the "climbs out" row would land, given a cache folder that sits directly in the
        // temp folder.
        QVERIFY(!QFileInfo(VcFileUtils::tempFolder() + "/escaped").exists());
        QVERIFY(!QFileInfo("made-here").exists());
    }

    // The width and size columns describe the last video of the record. Rows that expect no videos
    // carry zeros there, which are not compared.
    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("size");

        const QByteArray video = "<Video><name>a.mp4</name><path>/v/a.mp4</path>"
                                 "<width>640</width><size>1234</size></Video>";
        QTest::newRow("another root name")
            << "<Playlist><Name>A</Name><Videos>" + video + "</Videos></Playlist>"
            << "A" << QStringList{"/v/a.mp4"} << 640 << 1234.0;
        QTest::newRow("other letter case")
            << QByteArray("<VcVideoInfo><NAME>A</NAME><videos><VIDEO><Path>/v/a.mp4</Path>"
                          "<WIDTH>640</WIDTH><Size>1234</Size></VIDEO></videos></VcVideoInfo>")
            << "A" << QStringList{"/v/a.mp4"} << 640 << 1234.0;
        // The whole gps element is passed over, including its inner width of 9, and reading goes
        // on with the sibling width of 640.
        QTest::newRow("gps skipped")
            << QByteArray("<VcVideoInfo><Name>A</Name><Videos><Video><path>/v/a.mp4</path>"
                          "<gps><lat>1</lat><width>9</width></gps><width>640</width>"
                          "</Video></Videos></VcVideoInfo>")
            << "A" << QStringList{"/v/a.mp4"} << 640 << 0.0;
        // A Name counts only directly under the root, so B inside Other does not replace A. The
        // size='9' attribute is not the size element, so the size stays 0.
        QTest::newRow("attributes and unknown elements ignored")
            << QByteArray("<VcVideoInfo x='1'><Name n='2'>A</Name><Other><Name>B</Name></Other>"
                          "<Videos><Video size='9'><path>/v/a.mp4</path><colour>red</colour>"
                          "</Video></Videos></VcVideoInfo>")
            << "A" << QStringList{"/v/a.mp4"} << 0 << 0.0;
        QTest::newRow("later name wins, several Videos append")
            << QByteArray("<r><Name>A</Name><Videos><Video><path>/1.mp4</path></Video></Videos>"
                          "<Name>B</Name><Videos><Video><path>/2.mp4</path></Video></Videos></r>")
            << "B" << QStringList{"/1.mp4", "/2.mp4"} << 0 << 0.0;
        // The stray text takes up a place of its own, so the real video comes second, after an
        // entry with an empty path.
        QTest::newRow("text in Videos is an empty video")
            << QByteArray("<r><Name>A</Name><Videos>junk<Video><path>/1.mp4</path></Video>"
                          "</Videos></r>")
            << "A" << QStringList{"", "/1.mp4"} << 0 << 0.0;
        // A number must parse as a whole: "12px" gives 0, not 12. A bad number costs only that
        // field, and the path is kept.
        QTest::newRow("numbers that do not parse")
            << QByteArray("<r><Name>A</Name><Videos><Video><path>/1.mp4</path><width>12px"
                          "</width><size>big</size><fps>nan?</fps></Video></Videos></r>")
            << "A" << QStringList{"/1.mp4"} << 0 << 0.0;
        QTest::newRow("escaped text")
            << QByteArray("<r><Name>a&amp;b &lt;c&gt;</Name><Videos/></r>") << "a&b <c>"
            << QStringList{} << 0 << 0.0;

        // Broken and hostile files: the empty record.
        QTest::newRow("not XML") << QByteArray("FILE0001 some text\n") << "" << QStringList{} << 0
                                 << 0.0;
        QTest::newRow("empty file") << QByteArray() << "" << QStringList{} << 0 << 0.0;
        // Name was complete before the break, yet nothing is kept: an error anywhere discards what
        // was already read.
        QTest::newRow("truncated")
            << QByteArray("<VcVideoInfo><Name>A</Name><Videos><Video><path>/1.mp4</pa") << ""
            << QStringList{} << 0 << 0.0;
        // The length is passed because the text starts with a NUL, where the constructor would
        // otherwise stop.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe<\x01>", 6) << "" << QStringList{} << 0
                                << 0.0;
        // Each entity is ten times the one before: a is 10 characters, g is 10 million, and eight
        // of them make a name of 80 million. The file itself is under a kilobyte, so a limit on
        // file size cannot catch this.
        QTest::newRow("entity expansion")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                          "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                          "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                          "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                          "<r><Name>&g;&g;&g;&g;&g;&g;&g;&g;</Name></r>")
            << "" << QStringList{} << 0 << 0.0;
        // Well-formed and about 1.4 MB, but 200000 levels deep: a reader that recurses once per
        // level would run out of stack.
        QTest::newRow("deep nesting") << QByteArray("<r>") + QByteArray("<a>").repeated(200000) +
                                             QByteArray("</a>").repeated(200000) + "</r>"
                                      << "" << QStringList{} << 0 << 0.0;
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QStringList, paths);
        QFETCH(int, width);
        QFETCH(double, size);
        const VcVideoInfo info = readText(text);
        QCOMPARE(info.name, name);
        QStringList read;
        for (const VcVideoFile &v : info.videos)
            read << v.path;
        QCOMPARE(read, paths);
        if (!info.videos.isEmpty()) {
            QCOMPARE(info.videos.last().width, width);
            QCOMPARE(info.videos.last().size, size);
        }
    }

    void read_missingOrHugeFile_isTheEmptyRecord()
    {
        QVERIFY(VcVideoInfo(fixtures::tempPath("absent.xml")) == VcVideoInfo());
        QVERIFY(VcVideoInfo(fixtures::tempDir()).name.isEmpty()); // a folder

        // Well-formed but far larger than any playlist file: not read into memory.
        const QByteArray big = "<r><Name>" + QByteArray(3 << 20, 'x') + "</Name></r>";
        // The name holds 3 << 20 = 3145728 characters, so an empty one shows that the file was
        // refused as a whole and not cut short.
        QVERIFY(readText(big).name.isEmpty());
        const QString sparse = fixtures::tempPath("huge.xml");
        QFile file(sparse);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The cast comes before the shift because 4 << 30 does not fit in a 32-bit int.
        QVERIFY(file.resize(qint64(4) << 30));
        file.close();
        const VcVideoInfo info(sparse);
        QVERIFY(info.name.isEmpty());
        QVERIFY(info.videos.isEmpty());
    }

    void equality_data()
    {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QStringList>("pathsA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QStringList>("pathsB");
        QTest::addColumn<bool>("equal");
        QTest::newRow("paths differ in letter case")
            << "FILE0001" << QStringList{"C:/DCIM/FILE0001.MP4"} << "FILE0001"
            << QStringList{"c:/dcim/file0001.mp4"} << true;
        // Names are compared with letter case, unlike the paths in the row above.
        QTest::newRow("same path, other name") << "FILE0001" << QStringList{"/a/F.mp4"}
                                               << "file0001" << QStringList{"/a/F.mp4"} << false;
        QTest::newRow("other path")
            << "F" << QStringList{"/a/F.mp4"} << "F" << QStringList{"/b/F.mp4"} << false;
        QTest::newRow("other number of videos") << "F" << QStringList{"/a/F.mp4"} << "F"
                                                << QStringList{"/a/F.mp4", "/a/G.mp4"} << false;
        QTest::newRow("two videos, order matters")
            << "F" << QStringList{"/a/F.mp4", "/a/G.mp4"} << "F"
            << QStringList{"/a/G.mp4", "/a/F.mp4"} << false;
        QTest::newRow("two empty records") << "" << QStringList{} << "" << QStringList{} << true;
    }
    void equality()
    {
        QFETCH(QString, nameA);
        QFETCH(QStringList, pathsA);
        QFETCH(QString, nameB);
        QFETCH(QStringList, pathsB);
        QFETCH(bool, equal);
        VcVideoInfo a = record(nameA, pathsA);
        VcVideoInfo b = record(nameB, pathsB);
        // Thumbnails, sizes and details play no part.
        if (!b.videos.isEmpty()) {
            // Only b is changed. If equality looked at these fields, the row whose paths differ
            // only in letter case would stop being equal.
            b.videos[0].thumb = "/elsewhere.jpg";
            b.videos[0].size = 77;
            b.videos[0].width = 5;
        }
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
    }

    void allFilesExist()
    {
        // A record without videos answers false, although no file of it is missing.
        QVERIFY(!VcVideoInfo().allFilesExist());
        const QString present = fixtures::tempPath("present.mp4");
        QVERIFY(fixtures::writeFile(present, "x"));
        QVERIFY(record("p", {present}).allFilesExist());
        QVERIFY(record("p", {present, present}).allFilesExist());
        QVERIFY(!record("p", {present, fixtures::tempPath("gone.mp4")}).allFilesExist());
        // An empty path counts as a missing file.
        QVERIFY(!record("p", {""}).allFilesExist());
    }

    // Starts from a complete video and spoils one field in each copy, so every failure points at a
    // single condition.
    void isComplete()
    {
        const QString thumb = fixtures::tempPath("t.jpg");
        // Not a real picture: completeness does not depend on decoding the thumbnail.
        QVERIFY(fixtures::writeFile(thumb, "jpeg"));
        VcVideoFile v = video("/a.mp4");
        v.thumb = thumb;
        v.fps = 25;
        v.duration = 1;
        v.width = 2;
        v.height = 2;
        QVERIFY(v.isComplete());
        VcVideoFile noThumb = v;
        // A path alone is not enough; the thumbnail file has to exist.
        noThumb.thumb = fixtures::tempPath("missing.jpg");
        QVERIFY(!noThumb.isComplete());
        noThumb.thumb.clear();
        QVERIFY(!noThumb.isComplete());
        VcVideoFile noFps = v;
        noFps.fps = 0;
        QVERIFY(!noFps.isComplete());
        VcVideoFile noHeight = v;
        noHeight.height = 0;
        QVERIFY(!noHeight.isComplete());
    }

    void save_unwritablePath_fails()
    {
        // Save does not create missing parent folders, and the next check confirms that not even
        // the first of them appeared.
        QVERIFY(!record("a", {"/a.mp4"}).save(fixtures::tempPath("no/such/folder/a.xml")));
        QVERIFY(!QFileInfo::exists(fixtures::tempPath("no")));
    }

    // Each slash, backslash or NUL becomes one underscore and dots stay, so "../../etc/passwd"
    // turns into ".._.._etc_passwd.xml", a single name with no folder part.
    void playlistFileName_staysInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "FILE0001"
                               << "FILE0001.xml";
        QTest::newRow("slash") << "../../etc/passwd"
                               << ".._.._etc_passwd.xml";
        QTest::newRow("backslash") << "..\\..\\x"
                                   << ".._.._x.xml";
        // With the suffix added, the two dots become the ordinary name "...xml" and no longer mean
        // the parent folder.
        QTest::newRow("dot dot") << ".."
                                 << "...xml";
        QTest::newRow("absolute") << "/tmp/x"
                                  << "_tmp_x.xml";
        // Joined from pieces because a plain string literal would end at the NUL.
        QTest::newRow("nul") << QString("a") + QChar(0) + "b"
                             << "a_b.xml";
        QTest::newRow("empty") << ""
                               << ".xml";
    }
    void playlistFileName_staysInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QCOMPARE(playlistFileName(name), fileName);
        const QFileInfo path(playlistFilePath(name));
        // Checks the full path as well as the name, since a separator left in the name would move
        // the file to another folder.
        QCOMPARE(path.absolutePath(), QDir(VcFileUtils::playlistFolder()).absolutePath());
        QCOMPARE(path.fileName(), fileName);
    }
};

DASHCAM_TEST_MAIN(TestVideoInfo)
#include "tst_videoinfo.moc"
