// Checks that the test harness isolates each test and that the fixture generator makes
// recordings ffprobe agrees with.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Checks the helpers that other tests build on by comparing them with something outside them: the
// environment, a known checksum and what ffprobe reports. The standard recordings are asked for by
// enum value, and the returned path is then probed or measured. The last slot covers the other way
// out, where making a recording fails and must say so. The slots share no members, so they do not
// depend on their order.
class TestFixtures : public QObject
{
    Q_OBJECT
private slots:
    void homeIsPrivate()
    {
        const QString home = QDir::homePath();
        QVERIFY(home.contains("dashcam-test."));
        // The variable is turned into an absolute path first, as the two are compared as plain
        // text.
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::DataLocation).startsWith(
            QFileInfo(qEnvironmentVariable("XDG_DATA_HOME")).absoluteFilePath()));
        QVERIFY(QDir::tempPath().contains("dashcam-test."));
    }

    // The helper takes the text without the dollar sign and star and returns two upper-case hex
    // digits.
    void checksum()
    {
        // The textbook sentence and its known checksum.
        QCOMPARE(fixtures::nmeaChecksum(
                     "GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
                 QString("6A"));
    }

    // The enum travels as an int, which QTest can store without a metatype declaration. The stream
    // names are listed in file order, so a swapped order fails too.
    void standard_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("streams");
        QTest::newRow("mp4 gps") << int(fixtures::Standard::Mp4Gps) << "video,audio,subtitle";
        QTest::newRow("mov gps") << int(fixtures::Standard::MovGps) << "video,audio,subtitle";
        QTest::newRow("mjpeg avi") << int(fixtures::Standard::MjpegAvi) << "video,audio";
        QTest::newRow("mp4 box") << int(fixtures::Standard::Mp4Box) << "video,audio";
        QTest::newRow("mp4 both") << int(fixtures::Standard::Mp4Both) << "video,audio,subtitle";
    }
    void standard()
    {
        QFETCH(int, which);
        QFETCH(QString, streams);
        const QString path = fixtures::standard(fixtures::Standard(which));
        // An empty path is how a recording that could not be made shows itself.
        QVERIFY(!path.isEmpty());
        QByteArray out;
        QCOMPARE(fixtures::runTool(fixtures::ffprobeTool(),
                                   {"-v", "error", "-show_entries", "stream=codec_type", "-of",
                                    "csv=p=0", path},
                                   &out),
                 0);
        // With these options ffprobe prints one stream type per line. Skipping empty parts drops
        // the piece after the last line break, so two lines become video,audio.
        QCOMPARE(QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts).join(','), streams);
    }

    void brokenFiles()
    {
        QCOMPARE(QFileInfo(fixtures::standard(fixtures::Standard::ZeroBytes)).size(), 0);
        QVERIFY(QFileInfo(fixtures::standard(fixtures::Standard::NotMedia)).size() > 0);
        const QString truncated = fixtures::standard(fixtures::Standard::Truncated);
        QVERIFY(!truncated.isEmpty());
        // The cut file must keep a fair amount of data, so that it differs from the empty one.
        QVERIFY(QFileInfo(truncated).size() > 1000);
    }

    void oddSize_isRefused()
    {
        // The generated picture cannot be odd-sized: asking for one must not quietly give
        // a smaller picture.
        fixtures::Recording r;
        r.seconds = 1;
        r.width = 101;
        r.height = 51;
        r.audio = false;
        const QString path = fixtures::tempPath("odd.mp4");
        QString error;
        // A refusal has three parts: a false result, a message naming the size asked for, and no
        // file left at the path.
        QVERIFY(!fixtures::make(r, path, &error));
        QVERIFY2(error.contains("101x51"), qPrintable(error));
        QVERIFY(!QFileInfo::exists(path));
    }
};

DASHCAM_TEST_MAIN(TestFixtures)
#include "tst_fixtures.moc"
