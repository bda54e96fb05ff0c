// A playlist of 10 000 files: rows arrive in file-name order while the GUI thread keeps
// serving events, duplicates are found without comparing every row with every row, and the
// panel goes away (as at Exit) while rows are still arriving and the loader is busy.
// test-timeout: 600
#include "config/VcFileUtils.h"
#include "fixtures/Fixtures.h"
#include "fixtures/LibraryFixtures.h"
#include "fixtures/TestMain.h"
#include "library/VcListWidget.h"
#include "library/VcVideoInfoLoadThread.h"
#include "library/VcVideoItemWidget.h"
#include "library/VcVideoListWidget.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kFiles = 10000;

QString recordName(int i)
{
    return QString("REC_%1").arg(i, 5, 10, QChar('0'));
}

// Playlist files as the program writes them, each naming a hard link of one tiny recording
// (so the loader has real work for every row).
void buildPlaylist()
{
    const QString folder = VcFileUtils::playlistFolder();
    const QString videos = fixtures::tempPath("many");
    QDir().mkpath(videos);
    const QByteArray source = QFile::encodeName(fixtures::tinyRecording());
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QString("%1/%2.MP4").arg(videos, recordName(i));
        if (!QFile::exists(path) && ::link(source.constData(), QFile::encodeName(path)) != 0)
            qFatal("cannot link %s", qPrintable(path));
        VcVideoInfo info;
        VcVideoInfo::fromFile(path, info);
        const QString file = QString("%1/%2.xml").arg(folder, recordName(i));
        if (!info.save(file))
            qFatal("cannot write %s", qPrintable(file));
    }
    // The same record once more under another file name: listed once.
    VcVideoInfo again(QString("%1/%2.xml").arg(folder, recordName(7)));
    again.save(QString("%1/%2-again.xml").arg(folder, recordName(7)));
}

} // namespace

class TestLargePlaylist : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The per-row debug lines of the loader would be 20 000 lines here.
        QLoggingCategory::setFilterRules("default.debug=false");
        buildPlaylist();
    }

    void rowsArriveInOrder_whileEventsAreServed_duplicatesOnce()
    {
        VcVideoListWidget panel(nullptr);
        panel.resize(300, 340);
        panel.show();
        QSignalSpy loaded(&panel, &VcVideoListWidget::playlistLoaded);
        VcListWidget *list = panel.listWidget();
        // The window can appear before every row is there.
        QVERIFY(panel.isLoading());
        QVERIFY(list->count() > 0 && list->count() < kFiles);
        int countWhenTimerFired = -1;
        QTimer::singleShot(0, [&] { countWhenTimerFired = list->count(); });
        QVERIFY(loaded.wait(300000));
        QVERIFY(!panel.isLoading());
        // The timer ran between slices, not after the last one.
        QVERIFY2(countWhenTimerFired >= 0 && countWhenTimerFired < kFiles,
                 qPrintable(QString::number(countWhenTimerFired)));
        QCOMPARE(list->count(), kFiles);
        for (int i = 0; i < kFiles; ++i)
            QCOMPARE(list->rowWidget(i)->videoInfo().name, recordName(i));
        // Listing does not wait for the details: the loader is still filling them in, or (when
        // listing ran slowly, as under the sanitizers) it has filled in every row.
        if (!list->videoInfoLoader()->isRunning()) {
            auto allDetailed = [&] {
                for (int i = 0; i < kFiles; ++i)
                    if (list->rowWidget(i)->videoInfo().videos.value(0).width <= 0)
                        return false;
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(allDetailed(), 30000);
        }
    }

    // As at Exit: the panel goes while rows are still arriving and the loader is busy; the
    // destructor returns and leaves no thread behind.
    void destroyedWhileLoading_returns()
    {
        auto panel = std::make_unique<VcVideoListWidget>(nullptr);
        panel->show();
        QVERIFY(panel->isLoading());
        QTest::qWait(50);
        QVERIFY(panel->isLoading());
        QPointer<VcVideoInfoLoadThread> loader = panel->listWidget()->videoInfoLoader();
        QVERIFY(loader && loader->isRunning());
        panel.reset();
        QVERIFY(loader.isNull());
    }
};

DASHCAM_TEST_MAIN(TestLargePlaylist)
#include "tst_largeplaylist.moc"
