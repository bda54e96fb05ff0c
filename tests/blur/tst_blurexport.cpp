// Regions hidden in a re-encoded export: the pixels inside lose their detail, the rest of the
// picture stays as the source had it, and a copy refuses to blur.

#include "blur/LumaReader.h"
#include "blur/RegionFile.h"
#include "export/ClipExport.h"

#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <opencv2/core.hpp>

#include <QFile>
#include <QtTest>

#include <cmath>

namespace {

double variance(const cv::Mat &area)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(area, mean, deviation);
    return deviation[0] * deviation[0];
}

// Peak signal to noise ratio of `b` against `a` where `mask` is set.
double psnr(const cv::Mat &a, const cv::Mat &b, const cv::Mat &mask)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    diff.convertTo(diff, CV_64F);
    diff = diff.mul(diff);
    const double mse = cv::mean(diff, mask)[0];
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

cv::Mat pictureAt(const QString &path, double t)
{
    LumaReader reader;
    QString error;
    double at = 0;
    cv::Mat luma;
    if (!reader.open(path, &error) || !reader.seek(t) || !reader.next(&at, &luma))
        return cv::Mat();
    return luma;
}

} // namespace

class BlurExportTest : public QObject
{
    Q_OBJECT

private slots:
    void exportHidesTheRegions()
    {
        fixtures::Recording recording;
        recording.seconds = 3;
        recording.width = 640;
        recording.height = 360;
        recording.extraArgs = QStringList{"-g", "30", "-crf", "12"};
        const QString clip = fixtures::tempPath("source.mp4");
        QString error;
        QVERIFY2(fixtures::make(recording, clip, &error), qPrintable(error));

        ClipExportRequest request;
        request.drive.clips.append(DriveClip());
        request.drive.clips[0].path = clip;
        request.drive.clips[0].duration = 3;
        request.from = 0.5;
        request.to = 2.5;
        request.gpmd = false;
        request.reencode = true;
        request.quality = 2;
        request.output = fixtures::tempPath("hidden.mp4");
        // A region moving right; its times are the drive's.
        BlurRegion plate;
        plate.setKey(0.5, QRectF(100, 100, 160, 60));
        plate.setKey(2.5, QRectF(300, 100, 160, 60));
        request.blur = {plate};
        ClipExportResult result;
        QVERIFY2(ClipExport::run(request, result, {}, nullptr, &error), qPrintable(error));

        for (const double t : {1.0, 2.0}) {
            const cv::Mat source = pictureAt(clip, t);
            const cv::Mat output = pictureAt(request.output, t - request.from);
            QVERIFY(!source.empty() && !output.empty());
            QCOMPARE(output.size(), source.size());
            const QRectF box = *plate.boxAt(t);
            const cv::Rect inside(int(box.x()) + 8, int(box.y()) + 8, int(box.width()) - 16,
                                  int(box.height()) - 16);
            QVERIFY2(variance(output(inside)) < 0.1 * variance(source(inside)),
                     qPrintable(QString("at %1 s: %2 against %3")
                                    .arg(t)
                                    .arg(variance(output(inside)))
                                    .arg(variance(source(inside)))));
            cv::Mat outside(source.size(), CV_8UC1, cv::Scalar(255));
            // A margin around the box for the encoder's blocks that straddle its edge.
            outside(cv::Rect(int(box.x()) - 16, int(box.y()) - 16, int(box.width()) + 32,
                             int(box.height()) + 32) &
                    cv::Rect(0, 0, source.cols, source.rows))
                .setTo(0);
            QVERIFY2(psnr(source, output, outside) > 40,
                     qPrintable(QString("PSNR %1 dB").arg(psnr(source, output, outside))));
        }

        // A copy cannot blur, and says so.
        request.reencode = false;
        request.output = fixtures::tempPath("copied.mp4");
        QVERIFY(!ClipExport::run(request, result, {}, nullptr, &error));
        QVERIFY(error.contains("re-encode"));
        QVERIFY(!QFile::exists(request.output));
    }
};

DASHCAM_TEST_MAIN(BlurExportTest)
#include "tst_blurexport.moc"
