// Regions hidden in a re-encoded export: the pixels inside lose their detail, the rest of the
// picture stays as the source had it, and a copy refuses to blur.

#include "app/CommandLineModes.h"
#include "blur/LumaReader.h"
#include "blur/RegionFile.h"
#include "blur/RegionStore.h"
#include "export/ClipExport.h"
#include "export/DriveRegions.h"
#include "exportui/ExportDialog.h"

#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <opencv2/core.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// `box` of `picture` has lost at least 90 % of its variance against `source`'s, a margin in.
bool hidden(const cv::Mat &source, const cv::Mat &picture, const QRectF &box, QString *why)
{
    const cv::Rect inside(int(box.x()) + 8, int(box.y()) + 8, int(box.width()) - 16,
                          int(box.height()) - 16);
    *why = QString("variance %1 against %2")
               .arg(variance(picture(inside)))
               .arg(variance(source(inside)));
    return variance(picture(inside)) < 0.1 * variance(source(inside));
}

// Outside `boxes` (a margin around each for the encoder's blocks that straddle an edge),
// `picture` is `source` to within 40 dB.
bool unchanged(const cv::Mat &source, const cv::Mat &picture, const std::vector<QRectF> &boxes,
               QString *why)
{
    cv::Mat outside(source.size(), CV_8UC1, cv::Scalar(255));
    for (const QRectF &box : boxes)
        outside(cv::Rect(int(box.x()) - 16, int(box.y()) - 16, int(box.width()) + 32,
                         int(box.height()) + 32) &
                cv::Rect(0, 0, source.cols, source.rows))
            .setTo(0);
    const double db = psnr(source, picture, outside);
    *why = QString("PSNR %1 dB").arg(db);
    return db > 40;
}

// A card of one moment, 3 s: a front and a rear camera of 640 x 360, each a detailed
// pattern of its own, the rear starting `rearLate` seconds after the front.
QString twoCameraCard(const QString &name, int rearLate = 0)
{
    const QString root = fixtures::tempPath(name);
    QDir().mkpath(root);
    fixtures::Recording front;
    front.seconds = 3;
    front.width = 640;
    front.height = 360;
    front.audio = false;
    front.extraArgs = QStringList{"-g", "30", "-crf", "12"};
    fixtures::Recording rear = front;
    rear.videoSource = "testsrc2=s=640x360:r=30:d=3,hflip,vflip";
    if (!fixtures::make(front, root + "/2024_0315_142530_0001F.MP4") ||
        !fixtures::make(rear, root + QString("/2024_0315_14253%1_0001R.MP4").arg(rearLate)))
        return QString();
    return root;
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

    // Side by side, each camera's regions hide in its own half: the front's from a file of
    // the first form (a bare list of key lists), the rear's given as rear=FILE; what lies
    // outside them, in either half, is the source's.
    void sideExport_hidesEachCamerasRegionsInItsHalf()
    {
        const QString card = twoCameraCard("side-card");
        QVERIFY(!card.isEmpty());
        const QString frontClip = card + "/2024_0315_142530_0001F.MP4";
        const QString rearClip = card + "/2024_0315_142530_0001R.MP4";
        const QString frontRegions = fixtures::tempPath("front.json");
        const QString rearRegions = fixtures::tempPath("rear.json");
        QVERIFY(writeFile(frontRegions, R"([[{"t": 0.5, "box": [100, 100, 160, 60]},
                                              {"t": 2.5, "box": [300, 100, 160, 60]}]])"));
        QVERIFY(writeFile(rearRegions, R"({"regions": [{"name": "plate", "keys": [
                                              {"t": 0, "box": [360, 220, 160, 60]},
                                              {"t": 3, "box": [360, 220, 160, 60]}]}]})"));
        const QString out = fixtures::tempPath("side-hidden.mp4");
        QCOMPARE(runExportClipMode({out, "--from", "0.5", "--to", "2.5", "--reencode", "--layout",
                                    "side", "--quality", "best", "--gps", "none", "--blur",
                                    frontRegions, "--blur", "rear=" + rearRegions, card}),
                 0);
        std::vector<BlurRegion> front;
        QString why;
        QVERIFY(readRegionFile(frontRegions, &front, &why));
        for (const double t : {1.0, 2.0}) {
            const cv::Mat output = pictureAt(out, t - 0.5);
            QCOMPARE(output.cols, 1280);
            const cv::Mat left = output(cv::Rect(0, 0, 640, 360));
            const cv::Mat right = output(cv::Rect(640, 0, 640, 360));
            const cv::Mat frontSource = pictureAt(frontClip, t);
            const cv::Mat rearSource = pictureAt(rearClip, t);
            const QRectF frontBox = *front.front().boxAt(t), rearBox(360, 220, 160, 60);
            QVERIFY2(hidden(frontSource, left, frontBox, &why), qPrintable(why));
            QVERIFY2(unchanged(frontSource, left, {frontBox}, &why), qPrintable(why));
            QVERIFY2(hidden(rearSource, right, rearBox, &why), qPrintable(why));
            QVERIFY2(unchanged(rearSource, right, {rearBox}, &why), qPrintable(why));
        }
        // Regions for a camera the card does not have (a misspelt name) are refused: what they
        // were to hide would be left in view.
        QCOMPARE(runExportClipMode({fixtures::tempPath("misspelt.mp4"), "--from", "0.5", "--to",
                                    "2.5", "--reencode", "--layout", "side", "--blur",
                                    "raer=" + rearRegions, card}),
                 1);
        QVERIFY(!QFile::exists(fixtures::tempPath("misspelt.mp4")));
        QCOMPARE(runExportClipMode({fixtures::tempPath("style.mp4"), "--from", "0.5", "--to", "2.5",
                                    "--reencode", "--blur", frontRegions, "--blur-style", "smudge",
                                    card}),
                 2);
    }

    // The window's export takes each recording's kept regions, in that recording's own
    // seconds, onto the drive's line: the lead's as they are, another camera's moved by the
    // difference of the two starts, each cut to the part of the drive its clip covers.
    void storedRegions_areTakenOntoTheDrivesLine()
    {
        const QString card = twoCameraCard("stored-card", 1);
        QVERIFY(!card.isEmpty());
        ClipExportRequest request;
        QString error;
        QVERIFY2(driveFromPaths({card}, 1, request.drive, &error), qPrintable(error));
        QCOMPARE(request.drive.clips.size(), 1);
        QCOMPARE(request.drive.clips[0].others.size(), 1);
        const double shift = request.drive.clips[0].others[0].shift;
        QCOMPARE(shift, -1.0);

        const RegionStore store(fixtures::tempPath("regions"));
        BlurRegion plate;
        plate.setKey(0.5, QRectF(10, 10, 50, 20));
        plate.setKey(9, QRectF(10, 10, 50, 20)); // past the clip's end
        BlurRegion face;
        face.setKey(1.0, QRectF(100, 100, 40, 40));
        QVERIFY(store.save(request.drive.clips[0].path, {plate}, &error));
        QVERIFY(store.save(request.drive.clips[0].others[0].path, {face}, &error));
        addStoredRegions(store, request);
        QCOMPARE(request.blur.size(), size_t(1));
        QCOMPARE(request.blur[0].keys.size(), size_t(1));
        QCOMPARE(request.blur[0].keys[0].t, 0.5);
        QCOMPARE(request.cameraBlur.count("rear"), size_t(1));
        const std::vector<BlurRegion> &rear = request.cameraBlur["rear"];
        QCOMPARE(rear.size(), size_t(1));
        // The rear started a second later: its second 1 is the drive's second 2.
        QCOMPARE(rear[0].keys[0].t, 2.0);
    }

    // The export dialog blurs the other cameras' regions with the lead's, and only when
    // blurring is chosen; regions on another camera alone are enough to offer it.
    void dialog_takesEveryCamerasRegions_onlyWhenBlurring()
    {
        const QString card = twoCameraCard("dialog-card");
        QVERIFY(!card.isEmpty());
        ClipExportRequest base;
        QString error;
        QVERIFY2(driveFromPaths({card}, 1, base.drive, &error), qPrintable(error));
        base.from = 0.5;
        base.to = 2.5;
        BlurRegion plate;
        plate.setKey(1, QRectF(360, 220, 160, 60));
        base.cameraBlur["rear"] = {plate};
        ExportDialog dialog(base, 2);
        QVERIFY(dialog.blurBox()->isEnabled());
        QVERIFY(dialog.request().cameraBlur.empty());
        dialog.blurBox()->setChecked(true);
        const ClipExportRequest blurred = dialog.request();
        QVERIFY(blurred.reencode);
        QCOMPARE(blurred.cameraBlur.at("rear").size(), size_t(1));
        dialog.blurBox()->setChecked(false);
        dialog.modeBox()->setCurrentIndex(ExportDialog::Copy);
        QVERIFY(dialog.request().cameraBlur.empty());
    }
};

DASHCAM_TEST_MAIN(BlurExportTest)
#include "tst_blurexport.moc"
