// test-timeout: 240
// The export in the background: its progress and end reported in the GUI thread while that
// thread stays free, Cancel leaving no file behind, a failure saying why.
#include "export/ClipExport.h"
#include "exportui/ExportJob.h"
#include "exportui/ExportSource.h"
#include "fixtures/ExportFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "trips/CardScan.h"
#include "trips/TripGrouping.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

// Runs real exports through the background job and watches them by its signals. Each test copies
// the shared base request, gives it an output of its own, starts the job and waits on a spy, whose
// wait also runs the event loop that delivers the signals. The finished signal carries five values
// in order: success, cancelled, the output's path, the GPX file's path and the error text.
class TestExportJob : public QObject
{
    Q_OBJECT
    ClipExportRequest base;

private slots:
    void initTestCase()
    {
        QVERIFY(!exportfixtures::card().isEmpty());
        QVector<Clip> clips;
        for (const QString &path : findClips(exportfixtures::card()))
            clips.append(readClip(path));
        const Trip trip = groupClips(clips).first();
        ExportSource source;
        // From 2 to 9 crosses both joins of three 4 s clips, so the shared range touches all of
        // them. The output stays unset here.
        QVERIFY(exportSourceFor(&trip, TripTimeline(trip), QString(), 2, 9, source, nullptr));
        base.drive = source.drive;
        base.from = source.from;
        base.to = source.to;
    }

    void finished_reportsTheOutput_andTheGuiThreadRunsMeanwhile()
    {
        ExportJob job;
        QSignalSpy progress(&job, &ExportJob::progress);
        QSignalSpy finished(&job, &ExportJob::finished);
        ClipExportRequest r = base;
        r.output = fixtures::tempPath("job/copy.mp4");
        // The job does not make missing folders; the failure test below depends on that.
        QDir().mkpath(QFileInfo(r.output).absolutePath());
        r.gpx = true;
        QVERIFY(job.start(r));
        QVERIFY(job.isRunning());
        // Refused, and the first export goes on undisturbed: the result checked below is still its
        // own.
        QVERIFY(!job.start(r)); // one at a time
        int turns = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, [&] { ++turns; });
        // The timer can only tick while this thread's event loop turns. If the export blocked the
        // thread, turns would stay 0.
        ticks.start(1);
        QVERIFY(finished.wait(60000));
        QVERIFY(!job.isRunning());
        const QList<QVariant> end = finished.first();
        QVERIFY2(end.at(0).toBool(), qPrintable(end.at(4).toString()));
        QCOMPARE(end.at(2).toString(), r.output);
        QCOMPARE(end.at(3).toString(), fixtures::tempPath("job/copy.gpx"));
        QVERIFY(QFileInfo(r.output).size() > 1000);
        QVERIFY(progress.count() >= 1);
        QVERIFY(turns > 0);
    }

    // The dialog's "every camera as its own track": the rear clip beside the front's.
    void allCameras_copyHoldsEachCamera()
    {
        ExportJob job;
        QSignalSpy finished(&job, &ExportJob::finished);
        ClipExportRequest r = base;
        r.allCameras = true;
        r.output = fixtures::tempPath("job/all.mp4");
        QDir().mkpath(QFileInfo(r.output).absolutePath());
        QVERIFY(job.start(r));
        QVERIFY(finished.wait(60000));
        QVERIFY2(finished.first().at(0).toBool(), qPrintable(finished.first().at(4).toString()));
        QByteArray out;
        fixtures::runTool(fixtures::ffprobeTool(),
                          {"-v", "error", "-select_streams", "v", "-show_entries", "stream=width",
                           "-of", "csv=p=0", r.output},
                          &out);
        // ffprobe prints one line for each video stream. Without trimming, the last line break
        // would count as one more.
        QCOMPARE(out.trimmed().split('\n').size(), 2);
    }

    void cancel_leavesNoFile()
    {
        ExportJob job;
        QSignalSpy finished(&job, &ExportJob::finished);
        ClipExportRequest r = base;
        const QString folder = fixtures::tempPath("job-cancel");
        QDir().mkpath(folder);
        r.output = folder + "/cancelled.mp4";
        // Slow enough to be under way when Cancel comes: large pictures at the best preset.
        r.reencode = true;
        r.size = QSize(1920, 1080);
        r.quality = 2;
        // Cancelled from the first progress report and not after a fixed delay, so the export has
        // surely begun. Later reports may call cancel again.
        connect(&job, &ExportJob::progress, &job, &ExportJob::cancel);
        QVERIFY(job.start(r));
        QVERIFY(finished.wait(60000));
        const QList<QVariant> end = finished.first();
        QVERIFY(!end.at(0).toBool());
        QVERIFY(end.at(1).toBool());
        // Hidden entries are listed too, so a partial file under a temporary name would also fail
        // this.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Clips of two sizes cannot share one stream: refused with the way out, which then makes
    // the range anew.
    void refusedCopy_offersTheReencode_whichThenRuns()
    {
        ExportJob job;
        QSignalSpy finished(&job, &ExportJob::finished);
        ClipExportRequest r;
        const QString front = exportfixtures::tripOneFronts().first();
        QString rear = front;
        rear.replace("F.MP4", "R.MP4");
        QVERIFY(driveFromPaths({front, rear}, 1, r.drive, nullptr));
        // The front clip is 4 s long, so 2 to 6 takes pieces of both files and the copy really
        // meets the two sizes.
        r.from = 2;
        r.to = 6;
        r.output = fixtures::tempPath("two-sizes.mp4");
        QVERIFY(!job.startReencoded()); // nothing to do again yet
        QVERIFY(job.start(r));
        QVERIFY(finished.wait(60000));
        // The spy keeps the ends of both runs, so last() is the one just waited for; first() would
        // still show the refusal after the second run.
        QVERIFY(!finished.last().at(0).toBool());
        QVERIFY2(job.reencodeWouldHelp(), qPrintable(finished.last().at(4).toString()));
        QVERIFY(!QFileInfo::exists(r.output));
        // Takes no request: the job remembers the refused one and runs it again as a re-encode to
        // the same output.
        QVERIFY(job.startReencoded());
        QVERIFY(finished.wait(60000));
        QVERIFY2(finished.last().at(0).toBool(), qPrintable(finished.last().at(4).toString()));
        QVERIFY(!job.reencodeWouldHelp());
        QVERIFY(QFileInfo(r.output).size() > 1000);
    }

    void failure_saysWhy_andWaitingInTheDestructorIsSafe()
    {
        ClipExportRequest r = base;
        r.output = fixtures::tempPath("no-such-folder/x.mp4");
        {
            ExportJob job;
            QSignalSpy finished(&job, &ExportJob::finished);
            QVERIFY(job.start(r));
            QVERIFY(finished.wait(60000));
            const QList<QVariant> end = finished.first();
            QVERIFY(!end.at(0).toBool());
            // A failure is neither a success nor a cancel, and the two flags have to tell them
            // apart.
            QVERIFY(!end.at(1).toBool());
            QVERIFY(!end.at(4).toString().isEmpty());
            QVERIFY(!job.reencodeWouldHelp()); // a folder that is not there stays so
        }
        // Going away mid-export: stopped and joined, nothing left.
        r.output = fixtures::tempPath("gone.mp4");
        r.reencode = true;
        r.size = QSize(1920, 1080);
        {
            // The block ends right after the start, so the destructor meets a running export. It
            // must wait for the worker, or the check after the block could come before the file is
            // cleared away.
            ExportJob job;
            QVERIFY(job.start(r));
        }
        QVERIFY(!QFileInfo::exists(r.output));
    }
};

DASHCAM_TEST_MAIN(TestExportJob)
#include "tst_exportjob.moc"
