// The playlist's background loader: order, what it probes, restarts, and rows that leave the
// list (or the whole list going) while the loader works for them.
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
#include "video/StillImageWriter.h"
#include "video/VcVideoDetails.h"

#include "PanelDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A loader that logs every probe and can hold one probe, or the end of its first run, until
// the test lets it go.
class TestLoader : public VcVideoInfoLoadThread
{
public:
    using VcVideoInfoLoadThread::VcVideoInfoLoadThread;

    QStringList probed() const
    {
        QMutexLocker lock(&logMutex);
        return log;
    }

    QString holdPath;                 // probe of this path waits for `release` (before probing)
    QSemaphore probeEntered;          // released when the probe of holdPath begins
    QSemaphore release;               // lets the held probe go on
    bool holdFinishing = false;       // the first end of a run waits for `release`
    QStringList *outliving = nullptr; // a copy of the log that outlives the loader
    QSemaphore finishingEntered;

protected:
    int probe(const QByteArray &path, VcVideoDetails &details) override
    {
        {
            QMutexLocker lock(&logMutex);
            log << QString::fromUtf8(path);
            if (outliving)
                *outliving << QString::fromUtf8(path);
        }
        if (QString::fromUtf8(path) == holdPath) {
            probeEntered.release();
            release.acquire();
        }
        return VcVideoInfoLoadThread::probe(path, details);
    }
    void finishing() override
    {
        if (holdFinishing) {
            holdFinishing = false;
            finishingEntered.release();
            release.acquire();
        }
    }

private:
    mutable QMutex logMutex;
    QStringList log;
};

VcVideoInfo recordOf(const QString &path)
{
    VcVideoInfo info;
    VcVideoInfo::fromFile(path, info);
    return info;
}

QString formatText(VcVideoItemWidget *row)
{
    return row->texts().at(1);
}

// The thumbnail name the loader gives a recording: its file name and the hash of its path.
QString cacheThumb(const QString &path, const QString &name = QString())
{
    return QString("%1/%2-%3.jpg")
        .arg(VcFileUtils::cacheFolder(), name.isEmpty() ? QFileInfo(path).fileName() : name,
             pathsHash({path}));
}

// Rows named in the order they were handed back.
struct HandBacks
{
    explicit HandBacks(VcVideoInfoLoadThread *loader)
    {
        QObject::connect(
            loader, &VcVideoInfoLoadThread::onVideoInfoLoaded,
            [this](VcVideoItemWidget *, const VcVideoInfo &info) { names << info.name; });
    }
    QStringList names;
};

} // namespace

class TestVideoInfoLoadThread : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(VcFileUtils::cacheFolder()).removeRecursively();
        QDir(VcFileUtils::playlistFolder()).removeRecursively();
    }

    void rows_areFilledInTheOrderAdded_eachOnce()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("order"), "clip%1.mp4", 3);
        VcListWidget list(nullptr);
        auto *loader = new TestLoader(&list);
        list.setLoader(loader);
        HandBacks handBacks(loader);
        QList<VcVideoItemWidget *> rows;
        for (const QString &path : paths) {
            VcVideoInfo info = recordOf(path);
            rows << list.appendVideoInfo(info);
        }
        QTRY_COMPARE_WITH_TIMEOUT(handBacks.names.size(), 3, 20000);
        QTRY_VERIFY(!loader->isRunning());
        QCOMPARE(handBacks.names, (QStringList{"clip00", "clip01", "clip02"}));
        QCOMPARE(loader->probed(), paths);
        for (int i = 0; i < 3; ++i) {
            const VcVideoFile &v = rows[i]->videoInfo().videos.first();
            QCOMPARE(v.thumb, cacheThumb(paths[i]));
            QVERIFY(QImage(v.thumb).size() == QSize(160, 120));
            QCOMPARE(v.width, 160);
            QCOMPARE(v.height, 120);
            QCOMPARE(v.fps, 25.0);
            QVERIFY(v.duration > 0.9 && v.duration < 1.1);
            QVERIFY(v.isComplete());
            QCOMPARE(formatText(rows[i]), QString("160x120 25fps"));
        }
        // Records without a playlist file keep what the loader finds in their rows only.
        QVERIFY(QDir(VcFileUtils::playlistFolder()).isEmpty());
    }

    // What the loader finds is kept in the record's playlist file: read back, as at the next
    // start, the record is complete and its recording is not opened again, unless it has
    // changed (another recording under the same name, as on a card used again).
    void foundDetails_areStored_andNotProbedAgain_unlessTheRecordingChanged()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("stored"), "stored%1.mp4", 2);
        QDir().mkpath(VcFileUtils::playlistFolder());
        QStringList files;
        auto load = [&](const QList<VcVideoInfo> &records) {
            VcListWidget list(nullptr);
            auto *loader = new TestLoader(&list);
            list.setLoader(loader);
            HandBacks handBacks(loader);
            for (VcVideoInfo info : records)
                list.appendVideoInfo(info);
            if (!QTest::qWaitFor(
                    [&] {
                        return handBacks.names.size() == records.size() && !loader->isRunning();
                    },
                    20000))
                return QStringList{"timed out"};
            return loader->probed();
        };
        QList<VcVideoInfo> fresh;
        for (const QString &path : paths) {
            VcVideoInfo info = recordOf(path);
            info.sourceFile = QDir(VcFileUtils::playlistFolder()).filePath(info.name + ".xml");
            QVERIFY(info.save(info.sourceFile));
            files << info.sourceFile;
            fresh << info;
        }
        QCOMPARE(load(fresh), paths);
        QList<VcVideoInfo> stored;
        for (const QString &file : files) {
            stored << VcVideoInfo(file);
            const VcVideoFile &v = stored.last().videos.first();
            QCOMPARE(v.width, 160);
            QCOMPARE(v.fps, 25.0);
            QVERIFY(v.isComplete());
        }
        QCOMPARE(load(stored), QStringList());

        // The second recording grows: its details and thumbnail are found again.
        QFile grown(paths[1]);
        QVERIFY(grown.open(QIODevice::Append));
        grown.write(QByteArray(4096, '\0'));
        grown.close();
        stored.clear();
        for (const QString &file : files)
            stored << VcVideoInfo(file);
        QCOMPARE(load(stored), QStringList{paths[1]});
        QCOMPARE(VcVideoInfo(files[1]).videos.first().size, double(QFileInfo(paths[1]).size()));
    }

    void completeVideos_areNotOpened_twoVideosInOrder_foreignThumbKept()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("kinds"), "kind%1.mp4", 3);
        VcListWidget list(nullptr);
        auto *loader = new TestLoader(&list);
        list.setLoader(loader);
        HandBacks handBacks(loader);

        // Complete already: thumbnail present and every detail known.
        VcVideoInfo complete = recordOf(paths[0]);
        VcVideoFile &c = complete.videos[0];
        c.thumb = fixtures::tempPath("kinds/existing.jpg");
        QVERIFY(fixtures::writeFile(c.thumb, "jpeg"));
        c.fps = 30;
        c.duration = 9;
        c.width = 64;
        c.height = 48;
        // Two videos, the second with a thumbnail path in a folder of its own.
        VcVideoInfo pair = recordOf(paths[1]);
        pair.videos.append(recordOf(paths[2]).videos.first());
        const QString foreign = fixtures::tempPath("kinds/elsewhere/rear.jpg");
        QDir().mkpath(QFileInfo(foreign).absolutePath());
        pair.videos[1].thumb = foreign;
        // A recording that cannot be opened.
        const QString broken = fixtures::tempPath("kinds/broken.mp4");
        QVERIFY(fixtures::writeFile(broken, "not a recording"));
        VcVideoInfo bad = recordOf(broken);

        VcVideoItemWidget *completeRow = list.appendVideoInfo(complete);
        VcVideoItemWidget *pairRow = list.appendVideoInfo(pair);
        VcVideoItemWidget *badRow = list.appendVideoInfo(bad);
        QTRY_COMPARE_WITH_TIMEOUT(handBacks.names.size(), 3, 20000);

        QCOMPARE(loader->probed(), (QStringList{paths[1], paths[2], broken}));
        QCOMPARE(completeRow->videoInfo().videos[0].width, 64);
        QCOMPARE(formatText(completeRow), QString("64x48 30fps"));
        QCOMPARE(formatText(pairRow), QString("160x120 25fps+160x120 25fps"));
        QCOMPARE(pairRow->videoInfo().videos[1].thumb, foreign);
        QVERIFY(!QImage(foreign).isNull());
        QVERIFY(!QImage(cacheThumb(paths[1])).isNull());
        // Refreshed anyway: details unchanged, the row says it cannot be read, thumbnail named
        // but not written.
        QCOMPARE(badRow->videoInfo().videos[0].width, 0);
        QCOMPARE(formatText(badRow), VcLanguage::translate("error_cannot_open"));
        QCOMPARE(badRow->videoInfo().videos[0].thumb, cacheThumb(broken));
        QVERIFY(!QFile::exists(cacheThumb(broken)));
    }

    // A video name read from a playlist file names its thumbnail; it cannot lead out of the
    // cache folder.
    void thumbnailName_staysInTheCacheFolder()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("escape"), "esc%1.mp4", 1);
        VcListWidget list(nullptr);
        auto *loader = new TestLoader(&list);
        list.setLoader(loader);
        HandBacks handBacks(loader);
        VcVideoInfo info = recordOf(paths[0]);
        info.videos[0].name = "../../escape.mp4";
        VcVideoItemWidget *row = list.appendVideoInfo(info);
        QTRY_COMPARE_WITH_TIMEOUT(handBacks.names.size(), 1, 20000);
        const QString thumb = cacheThumb(paths[0], ".._.._escape.mp4");
        QCOMPARE(row->videoInfo().videos[0].thumb, thumb);
        QVERIFY(!QImage(thumb).isNull());
        QVERIFY(!QFile::exists(VcFileUtils::cacheFolder() + "/../../escape.mp4.jpg"));
    }

    void addingWhileRunning_onlyQueues_addingAfterTheEnd_startsAgain()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("restart"), "again%1.mp4", 3);
        VcListWidget list(nullptr);
        auto *loader = new TestLoader(&list);
        list.setLoader(loader);
        HandBacks handBacks(loader);
        QSignalSpy starts(loader, &QThread::started);
        loader->holdPath = paths[0];

        VcVideoInfo first = recordOf(paths[0]);
        list.appendVideoInfo(first);
        QVERIFY(loader->probeEntered.tryAcquire(1, 10000));
        VcVideoInfo second = recordOf(paths[1]);
        list.appendVideoInfo(second); // queued behind the held probe
        loader->release.release();
        QTRY_COMPARE_WITH_TIMEOUT(handBacks.names.size(), 2, 20000);
        QTRY_VERIFY(!loader->isRunning());
        QCOMPARE(starts.count(), 1);

        VcVideoInfo third = recordOf(paths[2]);
        list.appendVideoInfo(third);
        QTRY_COMPARE_WITH_TIMEOUT(handBacks.names.size(), 3, 20000);
        QCOMPARE(starts.count(), 2);
        QCOMPARE(handBacks.names, (QStringList{"again00", "again01", "again02"}));
    }

    // The loop has found its list empty and is on its way out when a row arrives: the row
    // must still be processed, by a new run.
    void rowAddedAsTheLoaderEnds_isStillProcessed()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("race"), "race%1.mp4", 2);
        VcListWidget list(nullptr);
        auto *loader = new TestLoader(&list);
        list.setLoader(loader);
        HandBacks handBacks(loader);
        loader->holdFinishing = true;

        VcVideoInfo first = recordOf(paths[0]);
        list.appendVideoInfo(first);
        QVERIFY(loader->finishingEntered.tryAcquire(1, 20000));
        QVERIFY(loader->isRunning()); // still inside run(), past its last look at the list

        // The list waits for that run to return before starting the next; let it return.
        std::thread releaser([loader] {
            QThread::msleep(100);
            loader->release.release();
        });
        VcVideoInfo second = recordOf(paths[1]);
        VcVideoItemWidget *row = list.appendVideoInfo(second);
        releaser.join();
        QTRY_COMPARE_WITH_TIMEOUT(handBacks.names.size(), 2, 20000);
        QCOMPARE(handBacks.names, (QStringList{"race00", "race01"}));
        QCOMPARE(formatText(row), QString("160x120 25fps"));
    }

    // Rows removed while one is being probed and others wait: the waiting ones are never
    // probed, and no result reaches a removed row, whether it still awaits deletion or is
    // gone already.
    void removedRows_areNeverTouched_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("deleteBeforeResult");
        for (bool early : {false, true}) {
            const char *when = early ? ", deleted before the result" : ", result first";
            QTest::newRow(qPrintable(QString("remove") + when)) << "remove" << early;
            QTest::newRow(qPrintable(QString("remove_invalid_files") + when))
                << "remove_invalid_files" << early;
            QTest::newRow(qPrintable(QString("clear_playlist") + when))
                << "clear_playlist" << early;
        }
    }
    void removedRows_areNeverTouched()
    {
        QFETCH(QString, action);
        QFETCH(bool, deleteBeforeResult);
        const QString folder = fixtures::tempPath("removed-" + action);
        QDir(folder).removeRecursively();
        const QStringList paths = fixtures::tinyRecordings(folder, "row%1.mp4", 4);

        VcVideoListWidget panel(nullptr);
        panel.resize(300, 340);
        panel.show();
        VcListWidget *list = panel.listWidget();
        auto *loader = new TestLoader(list);
        list->setLoader(loader);
        HandBacks handBacks(loader);
        loader->holdPath = paths[0];
        for (const QString &path : paths)
            panel.addFile(path, true);
        QCOMPARE(list->count(), 4);
        QVERIFY(loader->probeEntered.tryAcquire(1, 10000));

        QPointer<VcVideoItemWidget> probedRow = list->rowWidget(0);
        QPointer<VcVideoItemWidget> queuedRow = list->rowWidget(1);
        QStringList expectProbed{paths[0]};
        QStringList expectRows;
        if (action == "remove") {
            QCOMPARE(paneldriver::runContextMenu(panel, list->item(1), "remove").size(), 5);
            QCOMPARE(paneldriver::runContextMenu(panel, list->item(0), "remove").size(), 5);
            expectProbed << paths[2] << paths[3];
            expectRows << "row02"
                       << "row03";
        } else if (action == "remove_invalid_files") {
            QVERIFY(QFile::remove(paths[1]));
            QVERIFY(QFile::remove(paths[0]));
            paneldriver::runContextMenu(panel, nullptr, "remove_invalid_files");
            // Surviving rows are rebuilt and queued again, after the held probe.
            expectProbed << paths[2] << paths[3];
            expectRows << "row02"
                       << "row03";
        } else {
            paneldriver::runContextMenu(panel, nullptr, "clear_playlist");
        }
        QCOMPARE(list->count(), expectRows.size());
        QVERIFY(!probedRow.isNull()); // released by the view later, not at once
        if (deleteBeforeResult) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(probedRow.isNull());
            QVERIFY(queuedRow.isNull());
        }
        loader->release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!loader->isRunning(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(loader->probed(), expectProbed);
        if (probedRow)
            QCOMPARE(formatText(probedRow), QString("0x0 0fps")); // result not stored
        for (int i = 0; i < expectRows.size(); ++i) {
            QCOMPARE(list->rowWidget(i)->videoInfo().name, expectRows[i]);
            QCOMPARE(formatText(list->rowWidget(i)), QString("160x120 25fps"));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(probedRow.isNull());
    }

    // Destroying the list while the loader works on a long recording (its only picture lies
    // behind ten minutes of sound): the probe ends at its next packet, so no thumbnail is
    // written, later rows are never probed and nothing is handed back to the rows that are
    // gone.
    void destroyingTheList_stopsTheProbeAfterTheCurrentPacket()
    {
        const QString late = fixtures::lateVideoRecording();
        const QStringList others =
            fixtures::tinyRecordings(fixtures::tempPath("destroy"), "later%1.mp4", 2);
        auto *list = new VcListWidget(nullptr);
        auto *loader = new TestLoader(list);
        QStringList probed;
        loader->outliving = &probed;
        loader->holdPath = late;
        list->setLoader(loader);
        VcVideoInfo info = recordOf(late);
        list->appendVideoInfo(info);
        for (const QString &path : others) {
            VcVideoInfo other = recordOf(path);
            list->appendVideoInfo(other);
        }
        QVERIFY(loader->probeEntered.tryAcquire(1, 20000));
        loader->release.release(); // the loader goes on to read its way through the sound
        delete list;
        QCOMPARE(probed, QStringList{late});
        QVERIFY(!QFile::exists(cacheThumb(late)));
        for (const QString &path : others)
            QVERIFY(!QFile::exists(cacheThumb(path)));
        QCoreApplication::processEvents(); // any stray hand-back would reach freed rows

        // Unhindered, the same probe does find the picture: it was the stop that ended it.
        VcVideoDetails details;
        details.thumb = fixtures::tempPath("late.jpg");
        QVERIFY(probeVideo(late.toUtf8().constData(), details) >= 0);
        QCOMPARE(QImage(details.thumb).size(), QSize(160, 120));
    }

    // Rows that cannot be played say why; a named pipe among them is never opened (it would
    // hold the loader, every later row and Exit for ever), and the rows after it still load.
    void unplayableRecordings_areMarked_andAPipeHoldsNothingUp()
    {
        const QString dir = fixtures::tempPath("marks");
        const QStringList good = fixtures::tinyRecordings(dir, "good%1.mp4", 1);
        const QString pipe = dir + "/pipe.mp4";
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString empty = dir + "/empty.mp4";
        QVERIFY(fixtures::writeFile(empty, QByteArray()));
        const QString text = dir + "/text.mp4";
        QVERIFY(fixtures::writeFile(text, "not a recording at all\n"));
        const QString audioOnly = dir + "/sound.mp4";
        fixtures::Recording sound;
        sound.seconds = 1;
        sound.videoCodec = "none";
        QVERIFY(fixtures::make(sound, audioOnly));
        const QString missing = dir + "/missing.mp4";
        const QString folder = dir + "/folder.mp4";
        QVERIFY(QDir().mkpath(folder));

        const QList<QPair<QString, QString>> expected{{pipe, "error_not_a_file"},
                                                      {empty, "error_cannot_open"},
                                                      {text, "error_cannot_open"},
                                                      {audioOnly, "error_no_picture"},
                                                      {missing, "error_file_missing"},
                                                      {folder, "error_not_a_file"},
                                                      {good[0], ""}};
        auto *list = new VcListWidget(nullptr);
        for (const auto &row : expected) {
            VcVideoInfo info = recordOf(row.first);
            list->appendVideoInfo(info);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!list->videoInfoLoader()->isRunning() &&
                                     formatText(list->rowWidget(6)) == "160x120 25fps",
                                 20000);
        for (int i = 0; i < expected.size(); ++i) {
            const VcVideoFile &v = list->rowWidget(i)->videoInfo().videos[0];
            QCOMPARE(v.problemKey, expected[i].second);
            QCOMPARE(v.state, expected[i].second.isEmpty() ? VcVideoFile::State::Playable
                              : expected[i].second == "error_no_picture"
                                  ? VcVideoFile::State::NoPicture
                                  : VcVideoFile::State::Unreadable);
            if (!expected[i].second.isEmpty())
                QCOMPARE(formatText(list->rowWidget(i)), VcLanguage::translate(expected[i].second));
        }
        // Exit with the pipe listed returns.
        delete list;
    }
};

DASHCAM_TEST_MAIN(TestVideoInfoLoadThread)
#include "tst_videoinfoloadthread.moc"
