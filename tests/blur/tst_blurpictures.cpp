// Hiding regions on a picture's planes, and the regions' times and file form.

#include "blur/BlurPictures.h"
#include "blur/BlurStyleSetting.h"
#include "blur/RegionFile.h"
#include "blur/RegionStore.h"

#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "config/VcFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// Tests the blurring of regions on in-memory YUV planes, then the region data that drives it.
// Picture supplies noisy planes and hands them to blurPlanes, and the tests compare the result
// with a deep copy taken beforehand, using variance as the measure of detail left. The remaining
// tests cover style names, interpolation between keys, reading and writing JSON, and the store
// that keeps regions per recording. The store test writes real files under the data folder, and
// its steps depend on each other in order.
double variance(const cv::Mat &area)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(area, mean, deviation);
    return deviation[0] * deviation[0];
}

// A busy YUV 4:2:0 picture: noise in every plane.
struct Picture
{
    cv::Mat y, u, v;
    // Chroma sizes round up, so 641 x 361 luma gets 321 x 181 chroma and the last odd column and
    // row still have a sample. The fixed seed gives the same noise on every run, and the upper
    // bound 256 is exclusive.
    explicit Picture(int width, int height)
        : y(height, width, CV_8UC1), u((height + 1) / 2, (width + 1) / 2, CV_8UC1),
          v((height + 1) / 2, (width + 1) / 2, CV_8UC1)
    {
        cv::RNG rng(3);
        rng.fill(y, cv::RNG::UNIFORM, 0, 256);
        rng.fill(u, cv::RNG::UNIFORM, 0, 256);
        rng.fill(v, cv::RNG::UNIFORM, 0, 256);
    }
    // cv::Mat copies share their pixels; this one does not.
    Picture copy() const
    {
        Picture other(*this);
        // After the copy constructor the planes still point at this picture's pixels; each one
        // needs its clone, or a later blur would alter the reference as well.
        other.y = y.clone();
        other.u = u.clone();
        other.v = v.clone();
        return other;
    }
    // Blurs in place: blurPlanes gets raw pointers to these planes and their strides in bytes,
    // while width and height are those of the luma plane.
    void blur(const std::vector<BlurBox> &boxes, const BlurStyle &style)
    {
        uint8_t *planes[] = {y.data, u.data, v.data};
        const int lines[] = {int(y.step), int(u.step), int(v.step)};
        blurPlanes(planes, lines, 3, y.cols, y.rows, boxes, style);
    }
};

} // namespace

// Qt Test runs each private slot as a test; one with a matching _data slot runs once per row, and
// QFETCH reads that row's columns by name.
class BlurPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void hidesOnlyTheRegion_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("shape");
        QTest::newRow("gaussian box")
            << int(BlurMethod::Gaussian) << int(BlurRegion::Shape::Rectangle);
        QTest::newRow("pixelate box")
            << int(BlurMethod::Pixelate) << int(BlurRegion::Shape::Rectangle);
        QTest::newRow("gaussian ellipse")
            << int(BlurMethod::Gaussian) << int(BlurRegion::Shape::Ellipse);
    }
    void hidesOnlyTheRegion()
    {
        QFETCH(int, method);
        QFETCH(int, shape);
        Picture picture(641, 361); // odd: the chroma planes round up
        const Picture before = picture.copy();
        const cv::Mat original = before.y.clone();
        // The half-pixel origin makes the edges fall inside pixels: the box spans x 200.5 to 360.5
        // and y 100.5 to 160.5, so a rounding mistake shows up in the bounds checked below.
        const QRectF box(200.5, 100.5, 160, 60);
        BlurStyle style;
        style.method = BlurMethod(method);
        picture.blur({{box, BlurRegion::Shape(shape)}}, style);

        // The middle of the region (inside the ellipse too) has lost its detail.
        const cv::Rect middle(240, 115, 80, 30);
        // Uniform noise over 0 to 255 has a variance near 5461, so the blurred middle must fall
        // below roughly 546. The rectangle's corners lie well within the ellipse, whose half axes
        // are 80 and 30 around (280.5, 130.5).
        QVERIFY(variance(picture.y(middle)) < 0.1 * variance(original(middle)));
        const cv::Rect chromaMiddle(middle.x / 2, middle.y / 2, middle.width / 2,
                                    middle.height / 2);
        QVERIFY(variance(picture.u(chromaMiddle)) < 0.1 * variance(before.u(chromaMiddle)));
        // Outside the region's bounds nothing changed, in any plane.
        cv::Mat changed;
        // The mask is 255 wherever a pixel differs. Clearing the region's bounds leaves only
        // changes outside them, so a single stray pixel fails the count.
        cv::compare(picture.y, original, changed, cv::CMP_NE);
        const cv::Rect bounds(200, 100, 162, 62);
        changed(bounds).setTo(0);
        QCOMPARE(cv::countNonZero(changed), 0);
        cv::compare(picture.v, before.v, changed, cv::CMP_NE);
        // The luma bounds halved: the box covers chroma x 100.25 to 180.25 and y 50.25 to 80.25,
        // which fits in columns 100 to 181 and rows 50 to 81.
        changed(cv::Rect(100, 50, 82, 32)).setTo(0);
        QCOMPARE(cv::countNonZero(changed), 0);
    }

    // How the command line names a blur; anything else is refused.
    void blurStyleNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("strength");
        const int g = int(BlurMethod::Gaussian), p = int(BlurMethod::Pixelate);
        // A name without a strength must yield 6, not keep the strength the style had before.
        QTest::newRow("gaussian") << "gaussian" << true << g << 6;
        QTest::newRow("pixelate strength") << "pixelate:3" << true << p << 3;
        QTest::newRow("upper case, strongest") << "GAUSSIAN:10" << true << g << 10;
        QTest::newRow("unknown") << "blur" << false << 0 << 0;
        // With the accepted 10 above, these two rows pin both ends of the range: 0 is too low and
        // 11 too high, and neither is clamped.
        QTest::newRow("strength 0") << "pixelate:0" << false << 0 << 0;
        QTest::newRow("strength 11") << "pixelate:11" << false << 0 << 0;
        QTest::newRow("strength text") << "gaussian:x" << false << 0 << 0;
        QTest::newRow("two strengths") << "gaussian:3:4" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }
    void blurStyleNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        BlurStyle style;
        // 2 matches no expected strength in the rows, so an accepted name shows that it wrote the
        // value and a refused one that it did not.
        style.strength = 2;
        QCOMPARE(parseBlurStyle(text, &style), ok);
        if (ok) {
            QFETCH(int, method);
            QFETCH(int, strength);
            QCOMPARE(int(style.method), method);
            QCOMPARE(style.strength, strength);
        } else {
            QCOMPARE(style.strength, 2); // left as it was
        }
    }

    void boxesOutsideOrTinyChangeNothing()
    {
        Picture picture(320, 240);
        const cv::Mat original = picture.y.clone();
        // The boxes lie off the top left, off the right, within less than one pixel, and across
        // the bottom right corner. The last is clipped to the 10 x 10 pixels from (310, 230).
        picture.blur({{QRectF(-500, -500, 100, 100)},
                      {QRectF(1000, 10, 50, 50)},
                      {QRectF(10, 10, 0.5, 0.5)},
                      {QRectF(310, 230, 1000, 1000)}},
                     BlurStyle());
        cv::Mat changed;
        cv::compare(picture.y, original, changed, cv::CMP_NE);
        // Only the last box has an area inside the picture: its clipped corner.
        QVERIFY(cv::countNonZero(changed(cv::Rect(0, 0, 310, 230))) == 0);
    }

    void boxesBetweenKeys()
    {
        BlurRegion region;
        // Keys are set out of time order on purpose; boxAt needs them sorted to find the pair
        // around a time.
        region.setKey(2.0, QRectF(100, 0, 10, 10));
        region.setKey(1.0, QRectF(0, 0, 10, 10));
        region.setKey(1.0, QRectF(0, 0, 20, 20)); // a correction replaces its key
        QCOMPARE(region.keys.size(), size_t(2));
        // Halfway between the keys, position and size are both averaged: x from 0 and 100 gives
        // 50, width from 20 and 10 gives 15.
        QCOMPARE(*region.boxAt(1.5), QRectF(50, 0, 15, 15));
        QCOMPARE(*region.boxAt(1.0), QRectF(0, 0, 20, 20));
        // A region exists only from its first key to its last; outside that span, and for a time
        // that is not a number, there is no box instead of the nearest one.
        QVERIFY(!region.boxAt(0.9));
        QVERIFY(!region.boxAt(2.1));
        QVERIFY(!region.boxAt(qQNaN()));
        region.enabled = false;
        QVERIFY(boxesAt({region}, 1.5).empty());
        region.enabled = true;
        // The cut keeps the key at 2.0 and drops the one at 1.0, without adding an interpolated
        // key at 1.5.
        region.cut(1.5, 3);
        QCOMPARE(region.keys.size(), size_t(1));
    }

    void fileRoundTrip()
    {
        BlurRegion plate;
        plate.name = "plate";
        plate.setKey(0.5, QRectF(1, 2, 30, 10));
        // About one picture at 30 per second after the first key; the times must keep enough
        // precision in the file for the two to stay separate.
        plate.setKey(0.533333, QRectF(2, 2, 30, 10));
        BlurRegion face;
        face.name = "face";
        face.enabled = false;
        face.shape = BlurRegion::Shape::Ellipse;
        face.setKey(3, QRectF(100, 100, 40, 50));
        std::vector<BlurRegion> back;
        QString error;
        QVERIFY(regionsFromJson(regionsToJson({plate, face}), &back, &error));
        QCOMPARE(back.size(), size_t(2));
        QCOMPARE(back[0].name, QString("plate"));
        QCOMPARE(back[0].keys.size(), size_t(2));
        QCOMPARE(back[0].keys[1].box, QRectF(2, 2, 30, 10));
        QVERIFY(!back[1].enabled);
        QCOMPARE(back[1].shape, BlurRegion::Shape::Ellipse);
    }

    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("keys"); // of the first region; -1: no region
        QTest::newRow("empty") << QByteArray() << false << -1;
        QTest::newRow("not json") << QByteArray("{\"regions\": [") << false << -1;
        QTest::newRow("no list") << QByteArray("{\"regions\": 3}") << false << -1;
        QTest::newRow("bare array of key lists")
            << QByteArray("[[{\"t\": 1, \"box\": [0, 0, 5, 5]}]]") << true << 1;
        // Well-formed JSON still counts as read when its content is unusable: the bad key is
        // dropped, and a region left without keys goes with it.
        QTest::newRow("strings for numbers")
            << QByteArray("[[{\"t\": \"1\", \"box\": [\"0\", 0, 5, 5]}]]") << true << -1;
        // Only the key at 4 survives: the others have zero width, an x of 1e300, and three numbers
        // instead of four.
        QTest::newRow("no area, huge, short")
            << QByteArray(
                   "[[{\"t\": 1, \"box\": [0, 0, 0, 5]}, {\"t\": 2, \"box\": [1e300, 0, 5, "
                   "5]}, {\"t\": 3, \"box\": [0, 0, 5]}, {\"t\": 4, \"box\": [0, 0, 5, 5]}]]")
            << true << 1;
        QTest::newRow("repeated and unordered times")
            << QByteArray("[[{\"t\": 2, \"box\": [0, 0, 5, 5]}, {\"t\": 1, \"box\": [0, 0, 5, "
                          "5]}, {\"t\": 2, \"box\": [9, 9, 5, 5]}]]")
            << true << 2;
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << false << -1;
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(int, keys);
        std::vector<BlurRegion> regions;
        QString error;
        QCOMPARE(regionsFromJson(json, &regions, &error), read);
        // The error text must be set exactly when reading fails, so a caller can rely on either
        // signal.
        QCOMPARE(error.isEmpty(), read);
        QCOMPARE(regions.empty() ? -1 : int(regions[0].keys.size()), keys);
        if (regions.size() == 1 && regions[0].keys.size() == 2)
            QVERIFY(regions[0].keys[0].t < regions[0].keys[1].t);
    }

    void filesThatAreNoRegularFile()
    {
        std::vector<BlurRegion> regions;
        QString error;
        QVERIFY(!readRegionFile(fixtures::tempPath("missing.json"), &regions, &error));
        QVERIFY(error.contains("no such file"));
        QVERIFY(!readRegionFile(fixtures::tempDir(), &regions, &error));
        QVERIFY(error.contains("not a regular file"));
    }

    // Regions come back for the same recording under another name, not for another recording
    // under the old name, and survive a new store (a restart).
    void storeKeysByContent()
    {
        const QString clip = fixtures::standard(fixtures::Standard::Mp4Gps);
        const QString copy = fixtures::tempPath("renamed.mp4");
        QVERIFY(QFile::copy(clip, copy));
        BlurRegion plate;
        plate.setKey(1, QRectF(1, 2, 3, 4));
        QString error;
        QVERIFY2(RegionStore().save(clip, {plate}, &error), qPrintable(error));
        // A fresh RegionStore is made for every call, so the regions have to come from disk, and
        // the copy finds them because its bytes equal the clip's.
        QCOMPARE(RegionStore().load(copy).size(), size_t(1));
        QVERIFY(RegionStore().load(fixtures::standard(fixtures::Standard::Mp4NoGps)).empty());
        // A damaged stored file reads as none.
        const QString stored = QDir(VcFileUtils::dataFolder() + "/regions")
                                   .filePath(RegionStore::recordingKey(clip) + ".json");
        QVERIFY(fixtures::writeFile(stored, "{\"regions\": ["));
        // This also proves that the path built above is the store's own file: had the damage
        // landed elsewhere, the saved region would still load.
        QVERIFY(RegionStore().load(clip).empty());
        // Saving an empty list removes the file instead of writing an empty one, even when the
        // file there is damaged.
        QVERIFY(RegionStore().save(clip, {}, &error));
        QVERIFY(!QFileInfo::exists(stored));
        // A recording that cannot be read has no content to key by, so its key is empty.
        QVERIFY(RegionStore::recordingKey(fixtures::tempPath("missing.mp4")).isEmpty());
    }
};

DASHCAM_TEST_MAIN(BlurPicturesTest)
#include "tst_blurpictures.moc"
