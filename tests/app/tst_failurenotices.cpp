// test-labels: webengine
// What the window says when something fails: a screenshot that cannot be written, and a
// dropped file that is not a recording; the playlist row says the same, and playing goes on.
#include "app/MainWindow.h"
#include "app/initConfiguration.h"
#include "config/VcFileUtils.h"
#include "fixtures/Fixtures.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"
#include "library/VcListWidget.h"
#include "library/VcVideoItemWidget.h"
#include "library/VcVideoListWidget.h"
#include "media/VcFFPlayer.h"
#include "settings/VcLanguage.h"
#include "video/LxVideoView.h"
#include "video/NoticeOverlay.h"
#include "video/VcVideoView.h"

#include <QDesktopServices>
#include <QDir>
#include <QMimeData>
#include <QPushButton>

#include <sys/stat.h>

namespace {

// Takes the folder the window would show after a screenshot, so no file browser starts.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

QString formatText(VcVideoItemWidget *row)
{
    return row->texts().at(1);
}

} // namespace

class TestFailureNotices : public QObject
{
    Q_OBJECT
    MainWindow *window = nullptr;
    UrlCatcher urls;
    QString recording;

private slots:
    void initTestCase()
    {
        QDesktopServices::setUrlHandler("file", &urls, "open");
        recording = fixtures::gpsRecording("drive.mp4", fixtures::rmcCues(fixtures::drive(8)));
        QVERIFY(!recording.isEmpty());
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("file"); }
    void init()
    {
        QDir(VcFileUtils::playlistFolder()).removeRecursively();
        initConfiguration(QLocale(QLocale::English, QLocale::UnitedStates));
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        window = new MainWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    // The screenshot folder's place is taken by a file: nothing can be written there. The
    // window says so and plays on.
    void screenshot_thatCannotBeWritten_isSaid()
    {
        const QString folder = VcFileUtils::screenshotFolder();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(fixtures::writeFile(folder, "a file where the folder should be"));
        window->openVideo(recording);
        QTRY_VERIFY(window->player()->videoTime() >= 0.3);
        QTRY_VERIFY(window->videoView()->videoView()->saveJpeg(fixtures::tempPath("probe.jpg")));
        QTest::mouseClick(window->findChild<QPushButton *>("screenshotButton"), Qt::LeftButton);
        QCOMPARE(window->noticeOverlay()->errorText(), QString("Screenshot not saved"));
        QVERIFY(urls.opened.isEmpty());
        QVERIFY(window->player()->isPlaying());
        QVERIFY(QFile::remove(folder));
    }

    // A named pipe dropped with a good recording: the pipe's row says what it is, the window
    // says why it cannot play it, and nothing waits for the pipe.
    void droppedPipe_isListedAndMarked_andNothingHangs()
    {
        const QString pipe = fixtures::tempPath("card/FILE0001.MP4");
        QDir().mkpath(QFileInfo(pipe).absolutePath());
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(recording)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->videoView(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->videoView(), &drop);
        QCOMPARE(window->filePath(), pipe);
        QVERIFY(!window->player()->isOpened());
        QCOMPARE(window->noticeOverlay()->errorText(), QString("Not a regular file: FILE0001.MP4"));
        VcListWidget *list = window->listWidget()->listWidget();
        QCOMPARE(list->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(formatText(list->rowWidget(0)), QString("Not a regular file"),
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(formatText(list->rowWidget(1)), QString("160x120 10fps"), 20000);
        // The good one plays from its row.
        window->_onDoubleClickVideoInfo(list->rowWidget(1)->videoInfo());
        QTRY_VERIFY(window->player()->isPlaying());
        QVERIFY(window->noticeOverlay()->errorText().isEmpty());
    }

    // A recording cut short (its index says 8 s, its data ends after one): the end is a read
    // error, so the window stays on it and says so instead of going on to the next row.
    void cutRecording_staysAndSaysSo()
    {
        fixtures::Recording r;
        r.seconds = 8;
        r.width = 160;
        r.height = 120;
        r.extraArgs << "-movflags"
                    << "+faststart"; // the index first, as cameras often write
        const QString whole = fixtures::tempPath("index-first.mp4");
        QVERIFY(fixtures::make(r, whole));
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const int mdat = bytes.indexOf("mdat");
        const int moov = bytes.indexOf("moov");
        QVERIFY(moov > 0 && moov < mdat); // the index comes first
        const QString cut = fixtures::tempPath("card/FILE0002.MP4");
        QDir().mkpath(QFileInfo(cut).absolutePath());
        QVERIFY(fixtures::writeFile(cut, bytes.left(mdat + (bytes.size() - mdat) / 8)));
        const QString next = fixtures::tempPath("card/FILE0003.MP4");
        QFile::remove(next);
        QVERIFY(QFile::copy(recording, next));
        window->listWidget()->addFile(cut, false);
        window->listWidget()->addFile(next, false);
        window->openVideo(cut);
        QVERIFY(window->player()->isOpened());
        QTRY_VERIFY_WITH_TIMEOUT(!window->player()->isOpened(), 15000);
        QTest::qWait(200);
        QCOMPARE(window->filePath(), cut);
        QCOMPARE(window->noticeOverlay()->errorText(),
                 QString("Damaged: playback stopped early: FILE0002.MP4"));
    }
};

DASHCAM_TEST_MAIN(TestFailureNotices)
#include "tst_failurenotices.moc"
