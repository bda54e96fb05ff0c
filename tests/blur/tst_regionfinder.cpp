// Finding plates and faces over a range: generated clips with a plate drawn in the way of a
// real one, and a face drawn in grey shades (no photograph of a person is at hand), moving
// across a plain picture; what the finder proposes in the editor, less what is marked already.

#include "blur/RegionEditor.h"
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

// A face drawn as the detectors see one: a light oval under dark hair, dark eyes and brows, a
// light nose bridge, nostrils and a mouth, softened; 200 x 240 before it is scaled.
const char kDrawnFace[] =
    "color=c=black:s=200x240:r=30:d=3,format=gray,geq=lum='"
    "if(lte(pow((X-100)/78\\,2)+pow((Y-125)/105\\,2)\\,1)\\,"
    "if(lt(Y\\,55)\\,60\\,"
    "if(lte(pow((X-68)/17\\,2)+pow((Y-102)/8\\,2)\\,1)+"
    "lte(pow((X-132)/17\\,2)+pow((Y-102)/8\\,2)\\,1)\\,35\\,"
    "if(between(Y\\,82\\,88)*(between(X\\,46\\,88)+between(X\\,112\\,154))\\,70\\,"
    "if(lte(pow((X-90)/6\\,2)+pow((Y-152)/4\\,2)\\,1)+"
    "lte(pow((X-110)/6\\,2)+pow((Y-152)/4\\,2)\\,1)\\,80\\,"
    "if(lte(pow((X-100)/28\\,2)+pow((Y-182)/7\\,2)\\,1)\\,70\\,"
    "200-50*pow((X-100)/78\\,2))))))\\,120)',gblur=sigma=2.5";

// The drawn face's oval at `t` in the clip below (the face is scaled to half).
QRectF faceAt(double t)
{
    return QRectF(200 + t * 40 + 11, 100 + 10, 78, 105);
}

QString faceClip()
{
    fixtures::Recording recording;
    recording.seconds = 3;
    recording.audio = false;
    recording.width = 640;
    recording.height = 360;
    recording.videoSource = QString(kDrawnFace) + ",scale=100:120,format=yuv420p[f];"
                                                  "color=c=0x5a6472:s=640x360:r=30:d=3[bg];"
                                                  "[bg][f]overlay=x='200+t*40':y=100";
    recording.extraArgs = QStringList{"-g", "30"};
    const QString path = fixtures::tempPath("face.mp4");
    QString error;
    if (!QFileInfo::exists(path) && !fixtures::make(recording, path, &error))
        qWarning() << error;
    return path;
}

bool idle(RegionEditor &editor)
{
    QElapsedTimer timer;
    timer.start();
    while (editor.busy() && timer.elapsed() < 60000)
        QTest::qWait(20);
    QTest::qWait(50); // the last queued results
    return !editor.busy();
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

    // The drawn face is found and followed; how often it is hidden is printed for the README.
    void findsADrawnFace()
    {
        RegionFinder finder(RegionFinder::Kind::Faces);
        if (!finder.ready())
            QSKIP("the detector's data is not installed");
        std::vector<BlurRegion> found;
        QString error;
        QVERIFY2(finder.find(faceClip(), 0, -1, {}, &found, &error), qPrintable(error));
        int covered = 0, pictures = 0;
        for (double t = 0; t < 2.99; t += 1.0 / 30, ++pictures) {
            for (const BlurRegion &region : found) {
                const std::optional<QRectF> box = region.boxAt(t, 0.02);
                if (box && hides(*box, faceAt(t))) {
                    ++covered;
                    break;
                }
            }
        }
        qInfo("faces: %zu regions, the drawn face hidden on %d of %d pictures", found.size(),
              covered, pictures);
        QVERIFY(covered >= pictures * 8 / 10);
    }

    // In the editor, finding proposes what is not marked yet: a plate marked by hand is not
    // proposed a second time.
    void editorFind_leavesOutWhatIsMarked()
    {
        if (!RegionFinder(RegionFinder::Kind::Plates).ready())
            QSKIP("the detector's data is not installed");
        RegionEditor editor;
        editor.setRecording(plateClip());
        while (!editor.regions().empty())
            editor.remove(0);
        editor.find(RegionFinder::Kind::Plates, 0.5, 3.5);
        QVERIFY(idle(editor));
        const size_t proposed = editor.regions().size();
        QVERIFY(proposed >= 1);
        QCOMPARE(editor.regions().front().name, QString("plate 1"));
        while (!editor.regions().empty())
            editor.remove(0);
        editor.setRange(0, 4);
        editor.addRegion(0.5, plateAt(0.5), BlurRegion::Shape::Rectangle);
        QVERIFY(idle(editor));
        editor.find(RegionFinder::Kind::Plates, 0.5, 3.5);
        QVERIFY(idle(editor));
        QCOMPARE(editor.regions().size(), size_t(1));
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
