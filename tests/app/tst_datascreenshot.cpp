// The screenshot with data: the band's texts for a fix, a gap and a track without clock, and
// the band under the picture.
#include "app/DataScreenshot.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"

#include <QImageReader>

namespace {

// Checks two steps: dataBandFields turns a track, a position and a file name into strings, and
// writeDataScreenshot draws such strings into a band added below a JPEG. The track built here has
// samples at 0, 10 and 20 s, the middle one without a fix, so one track serves both the fix rows
// and the gap row. English is loaded before the tests because the expected strings are compared
// literally.
Track twoFixes()
{
    Track t;
    for (int i = 0; i < 3; ++i) {
        TrackSample s;
        s.valid = i != 1;
        s.latitude = -33.8688197;
        s.longitude = 151.2092957;
        s.speedKmh = 72.4;
        s.time = 10.0 * i;
        s.clock = TrackClock::Utc;
        // The clock runs in step with the sample time, 10000 ms for each 10 s, so position 20
        // reads 12:00:20.
        s.clockMs =
            QDateTime(QDate(2017, 5, 12), QTime(12, 0, 0), Qt::UTC).toMSecsSinceEpoch() + i * 10000;
        t.samples << s;
    }
    return t;
}

} // namespace

class TestDataScreenshot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
    }

    void fields_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<bool>("miles");
        QTest::addColumn<QStringList>("fields");
        // Half a second in still reads 12:00:00, and -33.8688197 becomes 33.868820 with S in place
        // of the sign.
        QTest::newRow("a fix, km/h")
            << 0.5 << false
            << QStringList{"2017-05-12 12:00:00 UTC", "33.868820° S  151.209296° E", "72 km/h"};
        // 72.4 km/h / 1.609344 is 44.99, shown as 45.
        QTest::newRow("a fix, mph")
            << 20.0 << true
            << QStringList{"2017-05-12 12:00:20 UTC", "33.868820° S  151.209296° E", "45 mph"};
        // 12 s lies between the sample without a fix at 10 s and the fix at 20 s: the clock still
        // counts on, but place and speed are dropped.
        QTest::newRow("no fix: the date only")
            << 12.0 << false << QStringList{"2017-05-12 12:00:12 UTC"};
    }
    void fields()
    {
        QFETCH(double, current);
        QFETCH(bool, miles);
        QFETCH(QStringList, fields);
        QCOMPARE(dataBandFields(twoFixes(), current, 30, QString(), TimeDisplay::Utc, miles),
                 fields);
    }

    void noTrack_nameDate_andNothing()
    {
        // The name gives the start, 14:30:12, and the position of 61 s is added to it: 14:31:13.
        QCOMPARE(
            dataBandFields(Track(), 61, 120, "/x/20240518_143012_F.MP4", TimeDisplay::Utc, false),
            QStringList{"2024-05-18 14:31:13 (from file name)"});
        QVERIFY(dataBandFields(Track(), 0, 0, QString(), TimeDisplay::Utc, false).isEmpty());
    }

    void band_underThePicture()
    {
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString plain = fixtures::tempPath("plain.jpg");
        const QString data = fixtures::tempPath("plain_data.jpg");
        QVERIFY(picture.save(plain, "JPEG"));
        QVERIFY(writeDataScreenshot(plain, data, {"2017-05-12 12:00:00 UTC", "72 km/h"}));
        const QImage out(data);
        QCOMPARE(out.size(), QSize(640, 360 + 25));
        // White text in the band, the picture above it untouched.
        int light = 0;
        // Counting starts at row 360, the first one below the picture, so only band pixels can add
        // to the sum.
        for (int y = 360; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                light += qGray(out.pixel(x, y)) > 200;
        QVERIFY2(light > 100, qPrintable(QString::number(light)));
        // Qt::darkGreen is (0, 128, 0); JPEG is lossy, so the channels are held to bounds instead
        // of exact values.
        QVERIFY(qGreen(out.pixel(320, 100)) > 100 && qRed(out.pixel(320, 100)) < 40);
        // Never over the picture it reads; a failed write keeps what was there.
        QVERIFY(!writeDataScreenshot(plain, plain, {"x"}));
        QCOMPARE(QImage(plain).size(), QSize(640, 360));
        {
            fixtures::FileSizeLimit full(64);
            QVERIFY(!writeDataScreenshot(plain, data, {"x"}));
        }
        // The height of 385 shows that the file from the first, successful write is still there
        // and readable.
        QCOMPARE(QImage(data).size(), QSize(640, 360 + 25));
        // Nothing to read: nothing written.
        QVERIFY(!writeDataScreenshot(fixtures::tempPath("absent.jpg"), data + "2", {}));
        QVERIFY(!QFile::exists(data + "2"));
        QVERIFY(withDataBand(QImage(), {"x"}).isNull());
    }
};

DASHCAM_TEST_MAIN(TestDataScreenshot)
#include "tst_datascreenshot.moc"
