// Finding plates over a range: a generated clip with a plate drawn in the way of a real one
// moving across a road-like picture.

#include "blur/RegionFinder.h"

#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"

#include <QtTest>

namespace {

// Whether `box` hides the plate: covers nearly all of it, and is not much larger.
bool hides(const QRectF &box, const QRectF &plate)
{
    const QRectF both = box.intersected(plate);
    const double common = both.isValid() ? both.width() * both.height() : 0;
    const double area = plate.width() * plate.height();
    return common >= 0.9 * area && box.width() * box.height() <= 3 * area;
}

// The plate's true box at `t` in the clip below.
QRectF plateAt(double t)
{
    return QRectF(100 + t * 60, 300, 220, 48);
}

QString plateClip()
{
    fixtures::Recording recording;
    recording.seconds = 4;
    recording.audio = false;
    recording.width = 960;
    recording.height = 540;
    // Black characters on a white plate with a dark rim, like a European plate.
    recording.videoSource =
        "color=c=white:s=220x48:r=30:d=4,drawbox=x=0:y=0:w=220:h=48:color=black:t=3,"
        "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:"
        "text='A 123 BC 77':fontsize=30:fontcolor=black:x=14:y=9[p];"
        "color=c=0x505a50:s=960x540:r=30:d=4[bg];[bg][p]overlay=x='100+t*60':y=300";
    recording.extraArgs = QStringList{"-g", "30"};
    const QString path = fixtures::tempPath("plate.mp4");
    QString error;
    if (!QFileInfo::exists(path) && !fixtures::make(recording, path, &error))
        qWarning() << error;
    return path;
}

} // namespace

class RegionFinderTest : public QObject
{
    Q_OBJECT

private slots:
    void findsAndFollowsPlates()
    {
        RegionFinder finder(RegionFinder::Kind::Plates);
        if (!finder.ready())
            QSKIP("the detector's data is not installed");
        std::vector<BlurRegion> found;
        QString error;
        double last = -1;
        bool rising = true;
        QVERIFY2(finder.find(
                     plateClip(), 0.5, 3.5,
                     [&](double share) {
                         rising = rising && share >= last;
                         last = share;
                         return true;
                     },
                     &found, &error),
                 qPrintable(error));
        QVERIFY(rising);
        QVERIFY(last > 0.95);
        // How many pictures of the range a found region hides the plate on.
        int covered = 0, pictures = 0;
        for (double t = 0.5; t <= 3.5; t += 1.0 / 30, ++pictures) {
            for (const BlurRegion &region : found) {
                const std::optional<QRectF> box = region.boxAt(t, 0.02);
                if (box && hides(*box, plateAt(t))) {
                    ++covered;
                    break;
                }
            }
        }
        qInfo("plates: %zu regions, the plate covered on %d of %d pictures", found.size(), covered,
              pictures);
        QVERIFY(covered >= pictures * 8 / 10);
    }

    void stopsAndRefuses()
    {
        RegionFinder finder(RegionFinder::Kind::Faces);
        if (!finder.ready())
            QSKIP("the detector's data is not installed");
        std::vector<BlurRegion> found;
        QString error;
        int calls = 0;
        QVERIFY(finder.find(
            plateClip(), 0, -1, [&](double) { return ++calls < 3; }, &found, &error));
        QCOMPARE(calls, 3);
        QVERIFY(!finder.find(fixtures::standard(fixtures::Standard::NotMedia), 0, -1, {}, &found,
                             &error));
        QVERIFY(!error.isEmpty());
    }
};

DASHCAM_TEST_MAIN(RegionFinderTest)
#include "tst_regionfinder.moc"
