// Reading tracks off the GUI thread: the result arrives in the GUI thread, a newer start or a
// cancel silences the read before it, and the reader can go while a read is under way.
#include "app/TrackReader.h"
#include "fixtures/GpsFixtures.h"
#include "fixtures/TestMain.h"

#include <QSignalSpy>

class TestTrackReader : public QObject
{
    Q_OBJECT
    QString a, b;
private slots:
    void initTestCase()
    {
        a = fixtures::gpsRecording("reader-a.mp4", fixtures::rmcCues(fixtures::drive(3)));
        b = fixtures::gpsRecording("reader-b.mp4", fixtures::rmcCues(fixtures::drive(5)));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
    }

    void read_reportsInGuiThread()
    {
        TrackReader reader;
        QThread *gui = QThread::currentThread();
        QThread *reported = nullptr;
        connect(&reader, &TrackReader::trackRead, this,
                [&] { reported = QThread::currentThread(); });
        QSignalSpy spy(&reader, &TrackReader::trackRead);
        reader.start(a);
        QVERIFY(reader.isReading());
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.at(0).at(0).toString(), a);
        QCOMPARE(spy.at(0).at(1).value<Track>().samples.size(), 3);
        QCOMPARE(reported, gui);
        QVERIFY(!reader.isReading());
    }

    void newerStartOrCancel_silencesTheOlder()
    {
        TrackReader reader;
        QSignalSpy spy(&reader, &TrackReader::trackRead);
        reader.start(a);
        reader.start(b);
        QVERIFY(spy.wait(10000));
        QTest::qWait(300);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), b);
        QCOMPARE(spy.at(0).at(1).value<Track>().samples.size(), 5);

        spy.clear();
        reader.start(a);
        reader.cancel();
        QVERIFY(!spy.wait(1000));
    }

    void missingFile_reportsEmpty_andDestroyWhileReading()
    {
        TrackReader reader;
        QSignalSpy spy(&reader, &TrackReader::trackRead);
        reader.start(fixtures::tempPath("no-such-file.mp4"));
        QVERIFY(spy.wait(10000));
        QVERIFY(spy.at(0).at(1).value<Track>().isEmpty());
        auto *going = new TrackReader;
        going->start(b);
        delete going; // joins the read; nothing is delivered to a reader that has gone
        QTest::qWait(100);
    }
};

DASHCAM_TEST_MAIN(TestTrackReader)
#include "tst_trackreader.moc"
