// A folder of 50 recordings added at once: the rows fill in, in order, while the GUI thread
// keeps running, and a restart lists the same rows, with what the loader found, from their
// playlist files. Also renders
// the panel as the window shows it (set DASHCAM_SHOT_DIR to keep the picture).
// test-timeout: 240
#include "config/VcFileUtils.h"
#include "fixtures/Fixtures.h"
#include "fixtures/LibraryFixtures.h"
#include "fixtures/TestMain.h"
#include "library/VcListWidget.h"
#include "library/VcVideoInfoLoadThread.h"
#include "library/VcVideoItemWidget.h"
#include "library/VcVideoListWidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

namespace {

QString formatText(VcVideoItemWidget *row)
{
    return row->texts().at(1);
}

// The longest time between two ticks of a 5 ms timer on the GUI thread.
class GapMeter : public QObject
{
public:
    // The clock starts before the timer and last begins at 0, so the wait for the first tick
    // counts as a gap too.
    GapMeter()
    {
        timer.setInterval(5);
        timer.setTimerType(Qt::PreciseTimer);
        // Runs only when the GUI thread gets back to its event loop, so a blocked thread shows as
        // one long gap: ticks at 5, 10 and 210 ms give 200.
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start();
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
};

} // namespace

class TestPlaylistLoad : public QObject
{
    Q_OBJECT
private slots:
    void fiftyRecordings_fillInOrder_guiStaysResponsive_andComeBackAfterARestart()
    {
        const QStringList paths =
            fixtures::tinyRecordings(fixtures::tempPath("drive"), "REC_%1.MP4", 50);
        QStringList names;
        for (int i = 0; i < 50; ++i)
            names << QString("REC_%1").arg(i, 2, 10, QChar('0'));

        auto panel = std::make_unique<VcVideoListWidget>(nullptr);
        panel->resize(300, 340);
        panel->show();
        QElapsedTimer adding;
        adding.start();
        panel->addDir(fixtures::tempPath("drive"), true);
        const qint64 addMs = adding.elapsed();
        VcListWidget *list = panel->listWidget();
        QCOMPARE(list->count(), 50);

        QStringList handedBack;
        connect(list->videoInfoLoader(), &VcVideoInfoLoadThread::onVideoInfoLoaded,
                [&](VcVideoItemWidget *, const VcVideoInfo &info) { handedBack << info.name; });
        GapMeter meter;
        QTRY_COMPARE_WITH_TIMEOUT(handedBack.size(), 50, 180000);
        const qint64 loadMs = meter.clock.elapsed();
        qInfo("adding 50 rows took %lld ms on the GUI thread; loading took %lld ms; longest gap "
              "between 5 ms ticks while loading: %lld ms over %d ticks",
              addMs, loadMs, meter.longest, meter.ticks);
        // Generous: the GUI thread only stores results; a stall of this size means it waited
        // for the loader.
        QVERIFY2(meter.longest < 1500, qPrintable(QString::number(meter.longest)));

        QCOMPARE(handedBack, names);
        for (int i = 0; i < 50; ++i) {
            VcVideoItemWidget *row = list->rowWidget(i);
            QCOMPARE(row->videoInfo().name, names[i]);
            QVERIFY(!row->thumbnail().isNull());
            QCOMPARE(formatText(row), QString("160x120 25fps"));
            QCOMPARE(row->texts().at(2), QString("00:00:01"));
        }
        QCOMPARE(QDir(VcFileUtils::playlistFolder()).entryList(QDir::Files).size(), 50);

        panel.reset();
        VcVideoListWidget restarted(nullptr);
        restarted.resize(300, 340);
        restarted.show();
        VcListWidget *again = restarted.listWidget();
        QCOMPARE(again->count(), 50);
        // What the first start's loader found came back with the playlist files: shown at once.
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(again->rowWidget(i)->videoInfo().videos.first().path, paths[i]);
            QCOMPARE(formatText(again->rowWidget(i)), QString("160x120 25fps"));
            QVERIFY(!again->rowWidget(i)->thumbnail().isNull());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!again->videoInfoLoader()->isRunning() &&
                                     formatText(again->rowWidget(49)) == "160x120 25fps",
                                 180000);
    }

    void panelPicture()
    {
        QDir(VcFileUtils::playlistFolder()).removeRecursively();
        // Recordings of a few sizes so the rows differ.
        const QString dir = fixtures::tempPath("shot");
        QDir().mkpath(dir);
        const QList<QSize> sizes{{320, 180}, {160, 120}, {640, 360}};
        for (int i = 0; i < 12; ++i) {
            fixtures::Recording r;
            r.seconds = 1 + i % 3;
            r.width = sizes[i % 3].width();
            r.height = sizes[i % 3].height();
            r.rate = i % 2 ? "25" : "30";
            r.audio = false;
            r.videoSource = QString("testsrc2=size=%1x%2:rate=%3:duration=%4,hue=h=%5")
                                .arg(r.width)
                                .arg(r.height)
                                .arg(r.rate)
                                .arg(r.seconds)
                                .arg(i * 30);
            QVERIFY(
                fixtures::make(r, QString("%1/FILE%2.MP4").arg(dir).arg(i + 1, 4, 10, QChar('0'))));
        }
        VcVideoListWidget panel(nullptr);
        panel.resize(300, 340);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.addDir(dir, true);
        panel.selectVideo(QString("%1/FILE0002.MP4").arg(dir));
        VcListWidget *list = panel.listWidget();
        QTRY_VERIFY_WITH_TIMEOUT(!list->videoInfoLoader()->isRunning() &&
                                     formatText(list->rowWidget(11)) != "0x0 0fps",
                                 60000);
        QTest::qWait(100);
        const QImage picture = panel.grab().toImage();
        QCOMPARE(picture.size(), QSize(300, 340));
        const QString shots = qEnvironmentVariable("DASHCAM_SHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(picture.save(shots + "/playlist-panel.png"));
        // The first row's thumbnail is drawn where the row places it.
        const QRect first = list->visualItemRect(list->item(0));
        const QPoint inThumb = list->viewport()->mapTo(&panel, first.topLeft() + QPoint(30, 20));
        QVERIFY(picture.pixelColor(inThumb) != QColor("#dddddd"));
    }
};

DASHCAM_TEST_MAIN(TestPlaylistLoad)
#include "tst_playlistload.moc"
