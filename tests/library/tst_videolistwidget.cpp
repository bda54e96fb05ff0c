// The playlist panel: adding records, the playlist files, start-up, selection, the next
// record, the context menu and what its actions may and may not delete.
// test-timeout: 180
#include "config/VcFileUtils.h"
#include "fixtures/Fixtures.h"
#include "fixtures/LibraryFixtures.h"
#include "fixtures/TestMain.h"
#include "library/LibraryFiles.h"
#include "library/VcListWidget.h"
#include "library/VcVideoInfoLoadThread.h"
#include "library/VcVideoItemWidget.h"
#include "library/VcVideoListWidget.h"
#include "settings/VcLanguage.h"

#include "PanelDriver.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>

namespace {

// The path is made absolute so that links and files built from it do not depend on the working
// directory.
QString playlistFolder()
{
    return QDir(VcFileUtils::playlistFolder()).absolutePath();
}

// The names are read from the row widgets' records, from top to bottom, so the result shows both
// content and order.
QStringList rowNames(VcVideoListWidget &panel)
{
    QStringList names;
    for (int i = 0; i < panel.listWidget()->count(); ++i)
        names << panel.listWidget()->rowWidget(i)->videoInfo().name;
    return names;
}

// The playlist folder's file names, each with the hash of its record's paths taken out
// ("clip-0123456789abcdef.xml" reads "clip.xml"), so the names say which records are stored.
QStringList playlistFiles()
{
    // Hidden is needed for names that start with a dot, such as ".._escape.xml", and System for
    // links that lead nowhere. Sorting happens before the hashes are cut off and puts capitals
    // first, so "FILE0001" comes before "clip".
    QStringList names =
        QDir(playlistFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (QString &name : names)
        name.replace(QRegularExpression("-[0-9a-f]{16}\\.xml$"), ".xml");
    return names;
}

// The stored file of the record named so (with or without its hash).
QString storedFile(const QString &recordName)
{
    // Unless exactly one file matches, the result is an empty path. Two files for one record name
    // therefore make the calling test fail instead of letting it read an arbitrary one.
    const QStringList found =
        QDir(playlistFolder())
            .entryList({recordName + ".xml", recordName + "-????????????????.xml"},
                       QDir::Files | QDir::Hidden);
    return found.size() == 1 ? playlistFolder() + "/" + found.first() : QString();
}

// Makes a one-byte file with any folders it needs. It has a video's name but no video content,
// which is enough for tests that go by names and paths. A failure aborts the run, because a
// QVERIFY in a helper would only return from the helper and let the test go on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!fixtures::writeFile(path, "x"))
        qFatal("cannot write %s", qPrintable(path));
}

// The name is replaced after fromFile() has filled the record, so name and path can disagree, as
// the tests with hostile or repeated names need. The file itself need not exist; several callers
// pass paths that are never created.
VcVideoInfo recordNamed(const QString &name, const QString &path)
{
    VcVideoInfo info;
    VcVideoInfo::fromFile(path, info);
    info.name = name;
    return info;
}

// Receives the URLs the panel asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by its name, so it must stay a slot called "open" that
    // takes one QUrl, in a class with Q_OBJECT.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The tests run a real panel on real files. Actions are chosen through
// paneldriver::runContextMenu(), where a null item stands for a click beside the rows, and results
// are read from the rows and from the playlist folder. A second panel built later in a test plays
// the part of a restart, since a new panel loads what the folder holds.
class TestVideoListWidget : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. The playlist and cache folders are shared by
    // all tests, and a new panel reads the playlist folder, so files left by one test would appear
    // as rows in the next.
    void init()
    {
        QDir(VcFileUtils::playlistFolder()).removeRecursively();
        QDir(VcFileUtils::cacheFolder()).removeRecursively();
    }

    void addFile_refusesNonVideosAndDuplicates()
    {
        const QString cam = fixtures::tempPath("add/Cam");
        touch(cam + "/FILE0001.MP4");
        touch(cam + "/notes.txt");
        touch(cam + "/clip.Mp4");
        VcVideoListWidget panel(nullptr);
        // A refused file leaves no trace: neither a row nor a playlist file.
        panel.addFile(cam + "/notes.txt", true);
        QCOMPARE(panel.listWidget()->count(), 0);
        QVERIFY(playlistFiles().isEmpty());

        panel.addFile(cam + "/FILE0001.MP4", true);
        // Same name, path differing only in letter case: the same record.
        panel.addFile(fixtures::tempPath("add/CAM/FILE0001.MP4"), true);
        // Only clip.Mp4 gets through. The first URL is listed already, notes.txt is no video, and
        // the last one is not a local file.
        panel.addUrls({QUrl::fromLocalFile(cam + "/FILE0001.MP4"),
                       QUrl::fromLocalFile(cam + "/clip.Mp4"),
                       QUrl::fromLocalFile(cam + "/notes.txt"), QUrl("https://example.com/a.mp4")},
                      true);
        // Rows stand in the order they were added, while playlistFiles() sorts by name; the two
        // lists agree here only because "F" sorts before "c".
        QCOMPARE(rowNames(panel), (QStringList{"FILE0001", "clip"}));
        QCOMPARE(playlistFiles(), (QStringList{"FILE0001.xml", "clip.xml"}));
        // The stored path keeps the letter case of the file. The suffix also shows that addFile()
        // accepts mixed case, which addDir() does not.
        QCOMPARE(VcVideoInfo(storedFile("clip")).videos.first().path, cam + "/clip.Mp4");

        // Without saving, nothing is written.
        panel.addFile(cam + "/other.mov", false);
        // other.mov was never created, so addFile() goes by the name and does not ask whether the
        // file exists.
        QCOMPARE(panel.listWidget()->count(), 3);
        QCOMPARE(playlistFiles().size(), 2);

        // Rows are as wide as the list without its scroll bar, and 60 high.
        VcListWidget *list = panel.listWidget();
        QCOMPARE(list->item(0)->sizeHint(),
                 QSize(list->width() - list->verticalScrollBar()->width(), 60));
    }

    // A suffix counts when it is all lower or all upper case, so "b.MP4" and "h.TS" are taken but
    // "dropped.Mp4" and "g.Avi" are not. Only the last suffix matters, which leaves out
    // "j.ts.txt". Hidden files are taken; the folder "sub.mp4" and its content are not. The order
    // ignores letter case: A, b, e, F.
    void addDir_takesTheRecordingSuffixesExactly_inNameOrder()
    {
        const QString dir = fixtures::tempPath("scan");
        for (const char *name :
             {"b.MP4", "A.mp4", "dropped.Mp4", "d.txt", "e.avi", "F.MOV", ".hidden.mov", "g.Avi",
              "sub.mp4/inner.mp4", "h.TS", "i.mts", "j.ts.txt", "k.mts2"})
            touch(dir + "/" + name);
        // The link has a valid suffix and a valid target, yet no row named "link" may appear.
        QVERIFY(QFile::link(dir + "/A.mp4", dir + "/link.mp4"));
        VcVideoListWidget panel(nullptr);
        panel.addDir(dir, true);
        QCOMPARE(rowNames(panel), (QStringList{".hidden", "A", "b", "e", "F", "h", "i"}));
        QCOMPARE(playlistFiles().size(), 7);
        // A folder that does not exist adds nothing, and neither does a second scan through the
        // QDir overload.
        panel.addDir(dir + "/absent", true);
        panel.addDir(QDir(dir), true); // all listed already
        QCOMPARE(panel.listWidget()->count(), 7);
    }

    void loadPlaylist_readsFilesInNameOrder_andSkipsTheRest()
    {
        // The recordings named in these records are never created. Loading keeps such rows;
        // dropping them is left to "remove_invalid_files".
        const QString videos = fixtures::tempPath("start");
        // The files are written out of order, so the order of the rows must come from sorting by
        // file name.
        for (const char *name : {"zeta", "Alpha", "mid"})
            recordNamed(name, QString("%1/%2.mp4").arg(videos, name))
                .save(QString("%1/%2.xml").arg(playlistFolder(), name));
        touch(playlistFolder() + "/stray.txt");
        // One file breaks off in the middle of a tag and one holds no XML. Each must be passed
        // over without stopping the load, since "mid" and "zeta" sort after "broken".
        QVERIFY(fixtures::writeFile(playlistFolder() + "/broken.xml", "<VcVideoInfo><Na"));
        QVERIFY(fixtures::writeFile(playlistFolder() + "/noise.xml", "no xml at all"));
        // The record inside is good, but the suffix must be lower case.
        recordNamed("upper", videos + "/upper.mp4").save(playlistFolder() + "/upper.XML");
        // Here the playlist file is good and the recording it names is not a video, so the record
        // is refused.
        recordNamed("text", videos + "/notes.txt").save(playlistFolder() + "/text.xml");
        const QString outside = fixtures::tempPath("outside.xml");
        recordNamed("linked", videos + "/linked.mp4").save(outside);
        // The link leads to a valid record outside the folder and is still skipped.
        QVERIFY(QFile::link(outside, playlistFolder() + "/linked.xml"));

        VcVideoListWidget panel(nullptr);
        QCOMPARE(rowNames(panel), (QStringList{"Alpha", "mid", "zeta"}));
    }

    void contextMenu_entries()
    {
        touch(fixtures::tempPath("menu/a.mp4"));
        touch(fixtures::tempPath("menu/b.mp4"));
        VcVideoListWidget panel(nullptr);
        panel.resize(300, 340);
        panel.show();
        panel.addFile(fixtures::tempPath("menu/a.mp4"), false);
        // Without a row only the two entries for the whole list are offered; on a row, three more
        // come before them. The texts compared here are the translation keys themselves.
        QCOMPARE(paneldriver::runContextMenu(panel, nullptr),
                 (QStringList{"remove_invalid_files", "clear_playlist"}));
        QCOMPARE(paneldriver::runContextMenu(panel, panel.listWidget()->item(0)),
                 (QStringList{"open_in_explore", "export_track", "remove", "remove_invalid_files",
                              "clear_playlist"}));
        // The menu is still a child of the panel after it has closed, which is why its style can
        // be read here.
        auto *menu = panel.findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->styleSheet(),
                 QString("QMenu{background-color: #989898;border: 0px solid white;color:white;}\n"
                         " QMenu::item{background-color: transparent;padding:4px 20px;margin:0px "
                         "0px;border-bottom:1px solid #DBDBDB;}\n"
                         "QMenu::item:selected { background-color: #2dabf9;}"));
        QCOMPARE(panel.findChildren<QMenu *>().size(), 1); // the previous menu went
        // Rows are drawn on #dddddd, the selected one on #eeeeee.
        panel.addFile(fixtures::tempPath("menu/b.mp4"), false);
        VcListWidget *list = panel.listWidget();
        // Only the second row is selected, so one picture shows both colours.
        list->setCurrentRow(1);
        QTest::qWait(50);
        const QImage picture = list->viewport()->grab().toImage();
        // A point 2 pixels inside the bottom right corner shows plain background, because the
        // thumbnail and the texts on the last line end further to the left.
        const QPoint inFirst = list->visualItemRect(list->item(0)).bottomRight() - QPoint(2, 2);
        const QPoint inSecond = list->visualItemRect(list->item(1)).bottomRight() - QPoint(2, 2);
        QCOMPARE(picture.pixelColor(inFirst), QColor("#dddddd"));
        QCOMPARE(picture.pixelColor(inSecond), QColor("#eeeeee"));
    }

    void contextMenuEvent_namesTheRowUnderTheCursor()
    {
        touch(fixtures::tempPath("cursor/a.mp4"));
        touch(fixtures::tempPath("cursor/b.mp4"));
        // The list is tested without its panel, so no menu opens and the signal's argument can be
        // checked directly.
        VcListWidget list(nullptr);
        list.resize(300, 340);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (const char *name : {"a.mp4", "b.mp4"}) {
            VcVideoInfo info;
            VcVideoInfo::fromFile(fixtures::tempPath("cursor/") + name, info);
            list.appendVideoInfo(info);
        }
        QList<QListWidgetItem *> spy;
        connect(&list, &VcListWidget::onContentMenuEvent,
                [&](QListWidgetItem *item) { spy << item; });
        const auto rightClickAt = [&](const QPoint &inViewport) {
            QCursor::setPos(list.viewport()->mapToGlobal(inViewport));
            // Moving the cursor may take effect only later, so the helper waits until it has
            // arrived. The list would otherwise look up the row at the old position.
            QTRY_COMPARE(list.viewport()->mapFromGlobal(QCursor::pos()), inViewport);
            // The event's own position is deliberately wrong: the cursor decides.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(0, 0));
            QCoreApplication::sendEvent(list.viewport(), &event);
        };
        // The first two points lie on either side of the border between the rows, one pixel below
        // the top edge of the second and on the last line of the first, so an offset of a few
        // pixels would name the wrong row. The third lies below both rows and must give null.
        rightClickAt(list.visualItemRect(list.item(1)).topLeft() + QPoint(5, 1));
        rightClickAt(list.visualItemRect(list.item(0)).bottomLeft() + QPoint(5, 0));
        rightClickAt(QPoint(5, list.viewport()->height() - 5));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy, (QList<QListWidgetItem *>{list.item(1), list.item(0), nullptr}));
    }

    void openInExplore_opensTheRecordingsFolder()
    {
        // Each odd character means something in a URL. Built from the raw text, "#" would start a
        // fragment, "?" a query, and "%41" would turn into "A", so the folder only survives if the
        // path is encoded properly.
        const QString folder = fixtures::tempPath("odd #1 %41 ?x& name");
        touch(folder + "/a.mp4");
        UrlCatcher catcher;
        // With this handler set, file URLs go to the catcher and no file manager opens during the
        // test.
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        VcVideoListWidget panel(nullptr);
        panel.show();
        panel.addFile(folder + "/a.mp4", false);
        paneldriver::runContextMenu(panel, panel.listWidget()->item(0), "open_in_explore");
        // The handler is removed before the checks, because a failing QCOMPARE returns at once and
        // would leave it pointing to a destroyed local object.
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(), QUrl::fromLocalFile(folder));
        QCOMPARE(catcher.urls.first().toLocalFile(), folder);
    }

    void remove_deletesThePlaylistFileOnly()
    {
        // Real recordings are needed here, unlike the one-byte files of touch(), because the
        // loader must produce a thumbnail. They are named rm00, rm01 and rm02.
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("remove"), "rm%1.mp4", 3);
        {
            VcVideoListWidget panel(nullptr);
            panel.show();
            for (const QString &path : paths)
                panel.addFile(path, true);
            // Let the loader write the thumbnails first.
            QTRY_VERIFY_WITH_TIMEOUT(
                !panel.listWidget()->videoInfoLoader()->isRunning() &&
                    panel.listWidget()->rowWidget(2)->videoInfo().videos[0].width == 160,
                20000);
            // The path is copied now because the row that holds it is about to go.
            const QString thumb = panel.listWidget()->rowWidget(1)->videoInfo().videos[0].thumb;
            QVERIFY(QFile::exists(thumb));
            paneldriver::runContextMenu(panel, panel.listWidget()->item(1), "remove");
            QCOMPARE(rowNames(panel), (QStringList{"rm00", "rm02"}));
            QCOMPARE(playlistFiles(), (QStringList{"rm00.xml", "rm02.xml"}));
            // Both the recording and its thumbnail outlive the row; only the stored record is
            // deleted.
            QVERIFY(QFile::exists(paths[1]));
            QVERIFY(QFile::exists(thumb));
        }
        // The first panel is gone by now, so these rows can only come from the playlist folder.
        VcVideoListWidget restarted(nullptr);
        QCOMPARE(rowNames(restarted), (QStringList{"rm00", "rm02"}));
    }

    void removeInvalidFiles_keepsOrder_dropsMissing()
    {
        const QString dir = fixtures::tempPath("invalid");
        for (const char *name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
            touch(dir + "/" + name);
        VcVideoListWidget panel(nullptr);
        panel.show();
        panel.addDir(dir, true);
        // A QPointer turns null when its widget is destroyed, so it can tell a rebuilt row from
        // one that was kept.
        QList<QPointer<VcVideoItemWidget>> before;
        for (int i = 0; i < 4; ++i)
            before << panel.listWidget()->rowWidget(i);

        // All four files exist, so nothing may be dropped, yet the rows are built anew.
        paneldriver::runContextMenu(panel, nullptr, "remove_invalid_files");
        QCOMPARE(rowNames(panel), (QStringList{"a", "b", "c", "d"}));
        // Widgets released with deleteLater() are destroyed only when this event is handled.
        // Sending the pending ones now means the check does not depend on the event loop having
        // run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto &old : before)
            QVERIFY(old.isNull()); // fresh row widgets
        QCOMPARE(playlistFiles().size(), 4);

        QVERIFY(QFile::remove(dir + "/b.mp4"));
        QVERIFY(QFile::remove(dir + "/d.mp4"));
        // The menu is opened on the row of a.mp4, but the action covers the whole list: b and d
        // go, with their playlist files.
        paneldriver::runContextMenu(panel, panel.listWidget()->item(0), "remove_invalid_files");
        QCOMPARE(rowNames(panel), (QStringList{"a", "c"}));
        QCOMPARE(playlistFiles(), (QStringList{"a.xml", "c.xml"}));
    }

    // Only the program's own playlist files go, whatever their names (old or new form);
    // nothing else in the folder, nothing below it, and no link or what it leads to.
    void clearPlaylist_deletesOnlyThePlaylistFiles()
    {
        const QString elsewhere = fixtures::tempPath("precious");
        touch(elsewhere + "/keep.txt");
        recordNamed("precious", elsewhere + "/p.mp4").save(fixtures::tempPath("precious.xml"));
        const QString dir = fixtures::tempPath("clear");
        touch(dir + "/a.mp4");
        VcVideoListWidget panel(nullptr);
        panel.show();
        panel.addFile(dir + "/a.mp4", true);
        // This file is written after the panel was built and has no row. It must go all the same,
        // so clearing works from the folder's content and not from the rows.
        recordNamed("old", dir + "/old.mp4").save(playlistFolder() + "/old.xml");
        touch(playlistFolder() + "/note.txt");
        // This is well-formed XML with the right suffix, but it holds no record, so it has to
        // stay.
        QVERIFY(fixtures::writeFile(playlistFolder() + "/other.xml", "<settings/>"));
        QVERIFY(QDir().mkpath(playlistFolder() + "/sub"));
        // The record is valid and is spared only because it lies in a subfolder.
        recordNamed("deep", dir + "/deep.mp4").save(playlistFolder() + "/sub/deep.xml");
        QVERIFY(QFile::link(elsewhere, playlistFolder() + "/link-to-folder"));
        QVERIFY(QFile::link(fixtures::tempPath("precious.xml"),
                            playlistFolder() + "/link-to-file.xml"));
        QVERIFY(QFile::link(fixtures::tempPath("nothing-here"), playlistFolder() + "/dangling"));

        paneldriver::runContextMenu(panel, nullptr, "clear_playlist");
        QCOMPARE(panel.listWidget()->count(), 0);
        // The listing includes links, hidden entries and links that lead nowhere, so the
        // comparison accounts for everything left in the folder.
        QCOMPARE(
            QDir(playlistFolder())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDir::Name),
            (QStringList{"dangling", "link-to-file.xml", "link-to-folder", "note.txt", "other.xml",
                         "sub"}));
        QVERIFY(QFile::exists(playlistFolder() + "/sub/deep.xml"));
        QVERIFY(QFile::exists(elsewhere + "/keep.txt"));
        QVERIFY(QFile::exists(fixtures::tempPath("precious.xml")));
        // Clearing the playlist does not touch the recordings themselves.
        QVERIFY(QFile::exists(dir + "/a.mp4"));
    }

    // A playlist folder that is itself a link: clearing would empty the link's target, which
    // may be any folder. It is refused with a notice, and the rows stay.
    void clearPlaylist_throughALinkedFolder_isRefused()
    {
        const QString real = playlistFolder();
        const QString target = fixtures::tempPath("linked-target");
        // The real folder has to go first, because QFile::link() does not replace something that
        // already has the name.
        QVERIFY(QDir(real).removeRecursively());
        QVERIFY(QDir().mkpath(target));
        recordNamed("mine", fixtures::tempPath("t/mine.mp4")).save(target + "/mine.xml");
        touch(target + "/keep.txt");
        QVERIFY(QFile::link(target, real));
        {
            VcVideoListWidget panel(nullptr);
            panel.show();
            // Reading through the linked folder works as usual; it is only the clearing that is
            // refused.
            QCOMPARE(rowNames(panel), QStringList{"mine"});
            // The spy is attached before the action runs, since it records only what is emitted
            // from then on.
            QSignalSpy notices(&panel, &VcVideoListWidget::notice);
            paneldriver::runContextMenu(panel, nullptr, "clear_playlist");
            QCOMPARE(notices.count(), 1);
            QCOMPARE(notices.first().first().toString(),
                     VcLanguage::translate("error_playlist_link"));
            QCOMPARE(rowNames(panel), QStringList{"mine"});
        }
        QVERIFY(QFile::exists(target + "/mine.xml"));
        QVERIFY(QFile::exists(target + "/keep.txt"));
        // Removing a link leaves its target alone. The real folder is then made again, so that the
        // tests that follow do not work through a link.
        QVERIFY(QFile::remove(real));
        QVERIFY(QDir().mkpath(real));
    }

    // Three recordings of one name (two cards, an .MP4 and an .AVI) keep three playlist files
    // and two thumbnails of their own, and all three rows come back after a restart.
    void sameFileNames_keepARecordAndAThumbnailEach()
    {
        QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("cardA"), "FILE000%1.MP4", 1, 1);
        paths << fixtures::tinyRecordings(fixtures::tempPath("cardB"), "FILE000%1.MP4", 1, 1);
        const QString avi = fixtures::tempPath("cardA/FILE0000.AVI");
        // The copy has the same folder, base name and content as the first recording, so only the
        // suffix sets the two records apart.
        QVERIFY(QFile::copy(paths[0], avi));
        paths << avi;
        QStringList thumbs;
        {
            VcVideoListWidget panel(nullptr);
            panel.show();
            for (const QString &path : paths)
                panel.addFile(path, true);
            QCOMPARE(rowNames(panel), (QStringList{"FILE0000", "FILE0000", "FILE0000"}));
            QCOMPARE(QDir(playlistFolder()).entryList(QDir::Files).size(), 3);
            VcListWidget *list = panel.listWidget();
            // Both conditions are needed: a loader that has not started yet is not running either,
            // while the width of 160 shows that the last row has received its data.
            QTRY_VERIFY_WITH_TIMEOUT(!list->videoInfoLoader()->isRunning() &&
                                         list->rowWidget(2)->videoInfo().videos[0].width == 160,
                                     20000);
            for (int i = 0; i < 3; ++i)
                thumbs << list->rowWidget(i)->videoInfo().videos[0].thumb;
        }
        // Equal names on two cards must not share a thumbnail file, or one row would show the
        // other's picture.
        QVERIFY(thumbs[0] != thumbs[1]);
        QVERIFY(QFile::exists(thumbs[0]) && QFile::exists(thumbs[1]));
        VcVideoListWidget restarted(nullptr);
        QStringList listed;
        for (int i = 0; i < restarted.listWidget()->count(); ++i)
            listed << restarted.listWidget()->rowWidget(i)->videoInfo().videos[0].path;
        // After a restart the rows follow the playlist file names, hash included, and not the
        // order of adding, so both lists are sorted before they are compared.
        listed.sort();
        paths.sort();
        QCOMPARE(listed, paths);
    }

    // "Remove" deletes the file the row was read from, not the file its name would give:
    // here first.xml holds a record named "second", and second.xml another record.
    void remove_deletesTheFileTheRecordCameFrom()
    {
        const QString dir = fixtures::tempPath("came-from");
        // Playlist files are read in name order, so first.xml gives row 0. The different paths
        // x.mp4 and y.mp4 tell the two records of equal name apart.
        recordNamed("second", dir + "/x.mp4").save(playlistFolder() + "/first.xml");
        recordNamed("second", dir + "/y.mp4").save(playlistFolder() + "/second.xml");
        {
            VcVideoListWidget panel(nullptr);
            panel.show();
            VcListWidget *list = panel.listWidget();
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->rowWidget(0)->videoInfo().videos[0].path, dir + "/x.mp4");
            // Deleting by the record's name would take second.xml here and lose the record of
            // y.mp4.
            paneldriver::runContextMenu(panel, list->item(0), "remove");
            QCOMPARE(list->count(), 1);
        }
        QCOMPARE(playlistFiles(), QStringList{"second.xml"});
        VcVideoListWidget restarted(nullptr);
        QCOMPARE(restarted.listWidget()->count(), 1);
        QCOMPARE(restarted.listWidget()->rowWidget(0)->videoInfo().videos[0].path, dir + "/y.mp4");
    }

    // A record's name picks its playlist file; no name may lead out of the playlist folder,
    // whether it comes from a recording's file name or from a playlist file read at start-up.
    void recordNames_neverLeadOutOfThePlaylistFolder()
    {
        // This is the file that the name "../../victim" reaches from the playlist folder if it is
        // used as it stands. It exists from the start, so a wrong deletion is noticed.
        const QString victim = QDir::cleanPath(playlistFolder() + "/../../victim.xml");
        touch(victim);
        const QString videos = fixtures::tempPath("hostile");
        VcVideoInfo hostile = recordNamed("../../victim", videos + "/v.mp4");
        QVERIFY(hostile.save(playlistFolder() + "/hostile.xml"));
        // The same escape is tried with backslashes, which separate folders on Windows.
        VcVideoInfo backslash = recordNamed("..\\..\\victim", videos + "/w.mp4");
        QVERIFY(backslash.save(playlistFolder() + "/backslash.xml"));
        {
            VcVideoListWidget panel(nullptr);
            panel.show();
            // The names are shown unchanged. Rows follow the file names, so backslash.xml comes
            // first and "../../victim" is row 1.
            QCOMPARE(rowNames(panel), (QStringList{"..\\..\\victim", "../../victim"}));
            // The lower row goes first, so the other one keeps its index.
            paneldriver::runContextMenu(panel, panel.listWidget()->item(1), "remove");
            paneldriver::runContextMenu(panel, panel.listWidget()->item(0), "remove");
            QCOMPARE(panel.listWidget()->count(), 0);
            QVERIFY(QFile::exists(victim));

            // Saving such a record writes inside the folder, under the neutralised name.
            VcVideoInfo escaping = recordNamed("../escape", videos + "/e.mp4");
            panel.addVideoInfo(escaping, true);
            QVERIFY(!QFile::exists(QDir::cleanPath(playlistFolder() + "/../escape.xml")));
            // The slash has become an underscore: "../escape" is stored as ".._escape.xml", with
            // the hash left out by playlistFiles().
            QCOMPARE(playlistFiles(), QStringList{".._escape.xml"});
            // "remove_invalid_files" deletes by the same rule (e.mp4 does not exist).
            paneldriver::runContextMenu(panel, nullptr, "remove_invalid_files");
            QVERIFY(playlistFiles().isEmpty());
            QVERIFY(QFile::exists(victim));

            // A playlist file that is a link is not written through.
            const QString target = fixtures::tempPath("link-target.xml");
            QVERIFY(fixtures::writeFile(target, "mine"));
            VcVideoInfo linked = recordNamed("linked", videos + "/linked.mp4");
            // playlistFilePath() gives the path under which the panel would store this record, so
            // the link lies exactly where the write would go.
            QVERIFY(QFile::link(target, playlistFilePath(linked)));
            panel.addVideoInfo(linked, true);
            // The row is added even though its record could not be stored.
            QCOMPARE(panel.listWidget()->count(), 1);
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("mine"));
        }
    }

    void selectVideo_andNextVideoInfo_atTheEnds()
    {
        const QString dir = fixtures::tempPath("next");
        for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
            touch(dir + "/" + name);
        VcVideoListWidget panel(nullptr);
        panel.addDir(dir, false);
        VcListWidget *list = panel.listWidget();

        // The whole path must match, letter case included. Without a match the selection stays
        // where it was. This is stricter than addFile(), which takes paths that differ only in
        // case for the same record.
        panel.selectVideo(dir + "/b.mp4");
        QCOMPARE(list->currentRow(), 1);
        panel.selectVideo(dir + "/C.MP4"); // other letter case: nothing
        QCOMPARE(list->currentRow(), 1);
        panel.selectVideo(dir + "/absent.mp4");
        QCOMPARE(list->currentRow(), 1);

        QCOMPARE(panel.nextVideoInfo(dir + "/a.mp4").name, QString("b"));
        QCOMPARE(panel.nextVideoInfo(dir + "/b.mp4").videos.first().path, dir + "/c.mp4");
        // After the last row there is no wrap to the first. The answer is an empty record, the
        // same as for a path that is not in the list.
        QVERIFY(panel.nextVideoInfo(dir + "/c.mp4") == VcVideoInfo());
        QVERIFY(panel.nextVideoInfo(dir + "/A.mp4") == VcVideoInfo());
        QVERIFY(panel.nextVideoInfo(QString()) == VcVideoInfo());
        // An empty record does not count as having all its files, so a caller that tests
        // allFilesExist() stops at the end of the list.
        QVERIFY(!panel.nextVideoInfo(dir + "/c.mp4").allFilesExist());
    }

    void doubleClick_reportsTheRowsRecord()
    {
        touch(fixtures::tempPath("dbl/a.mp4"));
        touch(fixtures::tempPath("dbl/b.mp4"));
        VcVideoListWidget panel(nullptr);
        panel.addDir(fixtures::tempPath("dbl"), false);
        QStringList seen;
        // The signal passes the record by non-const reference, so the lambda has to accept it that
        // way too.
        connect(&panel, &VcVideoListWidget::onDoubleClickVideoInfo,
                [&](VcVideoInfo &info) { seen << info.videos.first().path; });
        VcListWidget *list = panel.listWidget();
        // The list's own signal is emitted directly, with no mouse event. Index 1 is the second
        // row, b.mp4.
        emit list->doubleClicked(list->model()->index(1, 0));
        QCOMPARE(seen, QStringList{fixtures::tempPath("dbl/b.mp4")});
    }

    void retranslate_setsTheEntriesAgain()
    {
        const QString root = fixtures::tempPath("lang");
        QDir().mkpath(root);
        // Each line is a key, an equals sign and its text. The lines stand in a different order
        // from the menu, so the entries checked below can only follow the menu's own order.
        QVERIFY(fixtures::writeFile(root + "/test.lg", "open_in_explore=Show folder\nremove=Drop\n"
                                                       "remove_invalid_files=Tidy\n"
                                                       "clear_playlist=Empty\n"
                                                       "export_track=Export\n"));
        touch(fixtures::tempPath("lang/a.mp4"));
        // The panel is built before the language is loaded, so the new texts must reach it through
        // retranslate().
        VcVideoListWidget panel(nullptr);
        panel.show();
        panel.addFile(fixtures::tempPath("lang/a.mp4"), false);
        // The root is set first because load("test") looks for test.lg there.
        VcLanguage::setRoot(root);
        VcLanguage::load("test");
        panel.retranslate();
        const QStringList entries = paneldriver::runContextMenu(panel, panel.listWidget()->item(0));
        // The test language is dropped before the comparison, since a failing QCOMPARE would
        // return and leave it loaded.
        VcLanguage::load("absent");
        QCOMPARE(entries, (QStringList{"Show folder", "Export", "Drop", "Tidy", "Empty"}));
    }
};

DASHCAM_TEST_MAIN(TestVideoListWidget)
#include "tst_videolistwidget.moc"
