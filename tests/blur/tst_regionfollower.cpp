// Following a region: a plate-like patch moving over a background, also behind an occluder,
// as pictures in memory and through a generated recording.

#include "blur/FollowRegion.h"
#include "blur/RegionFollower.h"

#include "fixtures/Fixtures.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/TestMain.h"

#include <opencv2/imgproc.hpp>

#include <QtTest>

namespace {

using fixtures::overlap;

// A plate: dark strokes on a light field, fixed by the seed.
cv::Mat plate(int width, int height)
{
    cv::Mat patch(height, width, CV_8UC1, cv::Scalar(220));
    // The fixed seed makes each call with the same size return the same strokes, so a test can
    // build the patch once and compare runs.
    cv::RNG rng(7);
    for (int i = 0; i < 12; ++i) {
        // The upper bound is exclusive: x is at most width - 9 and a stroke at most 5 wide, so
        // strokes end inside the patch. This needs a width above 10 and a height above 8.
        const int x = rng.uniform(2, width - 8);
        cv::rectangle(patch, cv::Rect(x, 4, rng.uniform(2, 6), height - 8), cv::Scalar(30),
                      cv::FILLED);
    }
    return patch;
}

// What `picture` needs to draw any picture of a sequence from its index alone; the defaults are
// the open road case.
struct Scene
{
    cv::Size size{1280, 720};
    QRectF start{100, 300, 120, 40};
    QPointF step{6, 1}; // pixels a picture
    QRectF occluder;    // drawn over the patch; empty: none
};

// Paints back to front: background, patch, then occluder. `truth` gets the patch's full box even
// where the occluder covers it, so a follower is also judged while the patch is partly hidden.
cv::Mat picture(const Scene &scene, const cv::Mat &patch, int index, QRectF *truth)
{
    cv::Mat frame(scene.size, CV_8UC1);
    // A smooth background with some texture of its own, like a road.
    for (int y = 0; y < frame.rows; ++y)
        frame.row(y).setTo(cv::Scalar(60 + (y * 80) / frame.rows));
    // Seeded anew on each call, so the blobs stay put from picture to picture and only the patch
    // moves.
    cv::RNG rng(11);
    for (int i = 0; i < 200; ++i) {
        cv::circle(frame, cv::Point(rng.uniform(0, frame.cols), rng.uniform(0, frame.rows)),
                   rng.uniform(2, 9), cv::Scalar(rng.uniform(40, 160)), cv::FILLED);
    }
    *truth = scene.start.translated(scene.step * index);
    // Fractions are cut off here but kept in `truth`; the steps used in these tests are whole
    // pixels, so the two agree.
    const cv::Rect at(int(truth->x()), int(truth->y()), patch.cols, patch.rows);
    patch.copyTo(frame(at & cv::Rect(0, 0, frame.cols, frame.rows)));
    if (!scene.occluder.isEmpty()) {
        const QRectF &o = scene.occluder;
        cv::rectangle(frame, cv::Rect(int(o.x()), int(o.y()), int(o.width()), int(o.height())),
                      cv::Scalar(90), cv::FILLED);
    }
    return frame;
}

} // namespace

class RegionFollowerTest : public QObject
{
    Q_OBJECT

private slots:
    void followsThePatch_data()
    {
        QTest::addColumn<QRectF>("occluder");
        QTest::addColumn<QPointF>("step");
        QTest::newRow("open road") << QRectF() << QPointF(6, 1);
        QTest::newRow("slow") << QRectF() << QPointF(1, 0);
        // The patch is 120 wide and the post 30, so at most a quarter of its width is hidden. Its
        // right edge passes x = 500 at picture 47 and its left edge clears 530 at picture 72.
        QTest::newRow("behind a post") << QRectF(500, 250, 30, 140) << QPointF(6, 1);
    }
    void followsThePatch()
    {
        QFETCH(QRectF, occluder);
        QFETCH(QPointF, step);
        Scene scene;
        scene.occluder = occluder;
        scene.step = step;
        const cv::Mat patch = plate(int(scene.start.width()), int(scene.start.height()));
        RegionFollower follower;
        QRectF truth;
        QVERIFY(follower.start(picture(scene, patch, 0, &truth), truth));
        // At the fastest step, picture 150 puts the patch at (1000, 450), still wholly inside 1280
        // x 720.
        const int count = 150;
        int good = 0;
        for (int i = 1; i <= count; ++i) {
            const cv::Mat frame = picture(scene, patch, i, &truth);
            const std::optional<QRectF> box = follower.follow(frame);
            if (box && overlap(*box, truth) >= 0.5)
                ++good;
        }
        // Integer arithmetic gives 142 of 150, so eight pictures may be missed, whether by no box
        // or by one too far off.
        QVERIFY2(good >= count * 95 / 100, qPrintable(QString("%1 of %2").arg(good).arg(count)));
    }

    // A user's correction starts the following again from the corrected box.
    void correctionResumes()
    {
        Scene scene;
        const cv::Mat patch = plate(120, 40);
        RegionFollower follower;
        QRectF truth;
        const cv::Mat first = picture(scene, patch, 0, &truth);
        // A box on the background only: nothing of the patch to follow.
        QVERIFY(follower.start(first, QRectF(900, 100, 120, 40)));
        // The results are ignored: this only puts the follower in a running state, on the wrong
        // spot, before it is started again.
        for (int i = 1; i <= 10; ++i)
            follower.follow(picture(scene, patch, i, &truth));
        // The same follower is restarted without a reset, on picture 10, where the patch is at
        // (160, 310).
        QVERIFY(follower.start(picture(scene, patch, 10, &truth), truth));
        int good = 0;
        for (int i = 11; i <= 60; ++i) {
            const std::optional<QRectF> box = follower.follow(picture(scene, patch, i, &truth));
            // `box` is tested first, so a lost patch counts as a miss and is never dereferenced.
            good += box && overlap(*box, truth) >= 0.5;
        }
        QVERIFY(good >= 48);
    }

    void refusesBoxesWithoutArea()
    {
        RegionFollower follower;
        const cv::Mat frame(240, 320, CV_8UC1, cv::Scalar(0));
        QVERIFY(!follower.start(frame, QRectF(10, 10, 0, 20)));
        QVERIFY(!follower.start(frame, QRectF(400, 300, 50, 50))); // outside
        QVERIFY(!follower.start(cv::Mat(), QRectF(10, 10, 20, 20)));
        // The three refused starts above must also leave the follower with nothing to follow.
        QVERIFY(!follower.follow(frame)); // never started
    }

    // Through a recording: every picture from the start time on, boxes near the patch.
    void followsThroughARecording()
    {
        fixtures::Recording recording;
        recording.seconds = 3;
        recording.audio = false;
        recording.width = 640;
        recording.height = 360;
        // The overlay's position formulas are repeated in `truth` below; change both together. At
        // 1.0 s they give (140, 160), the box the following starts from.
        recording.videoSource = "color=c=gray:s=640x360:r=30:d=3[bg];testsrc2=s=120x50:r=30:d=3[p];"
                                "[bg][p]overlay=x='40+t*100':y='150+t*10'";
        recording.extraArgs = QStringList{"-g", "30"};
        const QString path = fixtures::tempPath("moving.mp4");
        QString error;
        QVERIFY2(fixtures::make(recording, path, &error), qPrintable(error));
        int pictures = 0;
        int good = 0;
        // Negative until the first picture arrives, as no picture here has a time below zero.
        double first = -1;
        QVERIFY(followRegion(
            path, 1.0, QRectF(140, 160, 120, 50), 2.5,
            [&](double t, const QRectF &box) {
                if (first < 0)
                    first = t;
                ++pictures;
                const QRectF truth(40 + t * 100, 150 + t * 10, 120, 50);
                good += overlap(box, truth) >= 0.5;
                return true;
            },
            &error));
        // 1.5 s holds 45 steps between pictures, and both ends count.
        QCOMPARE(pictures, 46); // 1.0 to 2.5 s at 30 pictures a second
        // Pictures are about 0.033 s apart, so starting one picture early or late fails.
        QVERIFY(qAbs(first - 1.0) < 0.02);
        QVERIFY(good >= 44);

        QVERIFY(!followRegion(
            fixtures::standard(fixtures::Standard::NotMedia), 0, QRectF(0, 0, 10, 10), -1,
            [](double, const QRectF &) { return true; }, &error));
        QVERIFY(!error.isEmpty());
        // The clip lasts 3 s, so a start at 30 s has no picture to begin on and must be refused.
        QVERIFY(!followRegion(
            path, 30, QRectF(0, 0, 10, 10), -1, [](double, const QRectF &) { return true; },
            &error));
    }
};

DASHCAM_TEST_MAIN(RegionFollowerTest)
#include "tst_regionfollower.moc"
