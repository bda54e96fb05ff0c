// The playlist row: its texts, its thumbnail and its layout.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "library/VcVideoItemWidget.h"

#include <QImage>
#include <limits>

namespace {

// Name and path are the same for each file made here, so a test with two videos can tell them
// apart only by size, rate, duration and dimensions.
VcVideoFile file(double size, double fps = 0, double duration = 0, int width = 0, int height = 0)
{
    VcVideoFile v;
    v.name = "FILE0001.MP4";
    v.path = "/DCIM/FILE0001.MP4";
    v.size = size;
    v.fps = fps;
    v.duration = duration;
    v.width = width;
    v.height = height;
    return v;
}

VcVideoInfo record(const QVector<VcVideoFile> &videos)
{
    VcVideoInfo info;
    info.name = "FILE0001";
    info.videos = videos;
    return info;
}

QStringList texts(VcVideoItemWidget &row)
{
    return row.texts();
}

// Pixels of the row as painted near a colour.
int pixelsNear(VcVideoItemWidget &row, const QColor &colour)
{
    const QImage image = row.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) +
                    qAbs(c.blue() - colour.blue()) <
                30)
                ++n;
        }
    return n;
}

} // namespace

class TestVideoItemWidget : public QObject
{
    Q_OBJECT
private slots:
    void freshRecord_showsZerosAndSize()
    {
        VcVideoItemWidget row(nullptr);
        row.setVideoInfo(record({file(104857600)}));
        QCOMPARE(texts(row), (QStringList{"", "", "", ""})); // nothing until updateContent
        row.updateContent();
        QCOMPARE(texts(row), (QStringList{"FILE0001", "0x0 0fps", "00:00:00", "100MB"}));
        QVERIFY(row.thumbnail().isNull());
        // The texts are painted in #111111.
        row.resize(300, 60);
        QVERIFY(pixelsNear(row, QColor("#111111")) > 50);
    }

    void sizeText_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0B";
        QTest::newRow("1023") << 1023.0 << "1023B";
        QTest::newRow("1023.9 truncated") << 1023.9 << "1023B";
        QTest::newRow("1024") << 1024.0 << "1KB";
        QTest::newRow("1048575") << 1048575.0 << "1023KB";
        QTest::newRow("1048576") << 1048576.0 << "1MB";
        QTest::newRow("104858000 as stored") << 104858000.0 << "100MB";
        QTest::newRow("1073741823") << 1073741823.0 << "1023MB";
        QTest::newRow("1073741824") << 1073741824.0 << "1.00G";
        QTest::newRow("1610612736") << 1610612736.0 << "1.50G";
        QTest::newRow("3221225472") << 3221225472.0 << "3.00G";
        // Whatever a playlist file holds must not reach an undefined conversion.
        QTest::newRow("huge") << 1e300 << "0B";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0B";
        QTest::newRow("negative") << -5.0 << "-5B";
    }
    void sizeText()
    {
        QFETCH(double, size);
        QFETCH(QString, text);
        VcVideoItemWidget row(nullptr);
        row.setVideoInfo(record({file(size)}));
        row.updateContent();
        QCOMPARE(row.texts().at(3), text);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("time");
        QTest::newRow("29.97 fps, 3725.4 s") << 29.97 << 3725.4 << "640x360 30fps"
                                             << "01:02:05";
        QTest::newRow("25 fps, 59.5 s") << 25.0 << 59.5 << "640x360 25fps"
                                        << "00:01:00";
        QTest::newRow("24.49 fps, 59.49 s") << 24.49 << 59.49 << "640x360 24fps"
                                            << "00:00:59";
        QTest::newRow("a day and more") << 30.0 << 90061.0 << "640x360 30fps"
                                        << "25:01:01";
        QTest::newRow("out of range")
            << 1e300 << std::numeric_limits<double>::infinity() << "640x360 0fps"
            << "00:00:00";
    }
    void rounding()
    {
        QFETCH(double, fps);
        QFETCH(double, duration);
        QFETCH(QString, format);
        QFETCH(QString, time);
        VcVideoItemWidget row(nullptr);
        row.setVideoInfo(record({file(10, fps, duration, 640, 360)}));
        row.updateContent();
        QCOMPARE(row.texts().at(1), format);
        QCOMPARE(row.texts().at(2), time);
    }

    void twoVideos_showBothFormats_andTheFirstDurationAndSize()
    {
        VcVideoItemWidget row(nullptr);
        // The second video differs in each value, so its hour or its 1.00G would show up if the
        // row took duration or size from the wrong one.
        row.setVideoInfo(
            record({file(2048, 30, 61, 1920, 1080), file(1073741824, 25, 3600, 1280, 720)}));
        row.updateContent();
        QCOMPARE(texts(row),
                 (QStringList{"FILE0001", "1920x1080 30fps+1280x720 25fps", "00:01:01", "2KB"}));
    }

    void noVideos_showsOnlyTheName()
    {
        VcVideoItemWidget row(nullptr);
        // The row is filled first, so the checks below prove that old texts are cleared and not
        // merely that a new row starts empty.
        row.setVideoInfo(record({file(5, 25, 5, 2, 2)}));
        row.updateContent();
        VcVideoInfo empty;
        empty.name = "broken";
        row.setVideoInfo(empty);
        row.updateContent();
        QCOMPARE(texts(row), (QStringList{"broken", "", "", ""}));
        row.setVideoInfo(VcVideoInfo());
        row.updateContent();
        QCOMPARE(texts(row), (QStringList{"", "", "", ""}));
    }

    void thumbnail_fitsWithin106x60()
    {
        const QString jpeg = fixtures::tempPath("big.jpg");
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(jpeg, "JPG"));
        VcVideoFile v = file(10, 30, 1, 1920, 1080);
        v.thumb = jpeg;

        VcVideoItemWidget row(nullptr);
        row.resize(280, 60);
        row.show(); // a hidden widget gets its resize event when shown
        row.setVideoInfo(record({v}));
        row.updateContent();
        QCOMPARE(row.thumbnail().size(), QSize(106, 60));
        QCOMPARE(row.partRect(VcVideoItemWidget::Thumb), QRect(1, 1, 103, 58));
        // Painted inside its place only.
        const QImage shot = row.grab().toImage();
        // (JPEG moves a colour a little.)
        auto cyan = [&](int x, int y) {
            const QColor c = shot.pixelColor(x, y);
            return c.red() < 10 && qAbs(c.green() - 128) < 10 && qAbs(c.blue() - 128) < 10;
        };
        QVERIFY(cyan(50, 30));
        QVERIFY(!cyan(106, 30));

        // A file that is not an image, or none at all, clears the picture.
        const QString junk = fixtures::tempPath("junk.jpg");
        QVERIFY(fixtures::writeFile(junk, "not a picture"));
        row.videoInfo().videos[0].thumb = junk;
        row.updateContent();
        QVERIFY(row.thumbnail().isNull());
        row.videoInfo().videos[0].thumb = jpeg;
        row.updateContent();
        QVERIFY(!row.thumbnail().isNull());
        row.videoInfo().videos[0].thumb.clear();
        row.updateContent();
        QVERIFY(row.thumbnail().isNull());
        // A picture written later (by the loader) is shown once the row is filled in again.
        QImage later(160, 120, QImage::Format_RGB32);
        later.fill(Qt::darkRed);
        QVERIFY(later.save(junk, "JPG"));
        row.videoInfo().videos[0].thumb = junk;
        row.updateContent();
        QCOMPARE(row.thumbnail().size(), QSize(80, 60));
    }

    void layout_forARowOf60()
    {
        VcVideoItemWidget row(nullptr);
        row.resize(300, 60);
        row.show();
        QCOMPARE(row.partRect(VcVideoItemWidget::Thumb), QRect(1, 1, 103, 58));
        QCOMPARE(row.partRect(VcVideoItemWidget::Name), QRect(108, 1, 200, 19));
        QCOMPARE(row.partRect(VcVideoItemWidget::Format), QRect(108, 20, 200, 19));
        QCOMPARE(row.partRect(VcVideoItemWidget::Duration), QRect(108, 39, 58, 19));
        QCOMPARE(row.partRect(VcVideoItemWidget::Size), QRect(169, 39, 45, 19));
        // A row has no child widgets: thousands of rows cost only their records and texts.
        QVERIFY(row.findChildren<QWidget *>().isEmpty());
    }
};

DASHCAM_TEST_MAIN(TestVideoItemWidget)
#include "tst_videoitemwidget.moc"
