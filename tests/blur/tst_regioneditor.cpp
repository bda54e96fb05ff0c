// Marking regions as the window does it, without the window: a box drawn is followed both
// ways through the clip, a correction replaces what came after it, and the regions are kept
// for the recording across a restart and as a file beside it.

#include "blur/RegionEditor.h"
#include "blur/RegionOverlay.h"
#include "blur/RegionStore.h"

#include "fixtures/Fixtures.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

using fixtures::overlap;

// The patch's true box at `t` in the clip below.
QRectF patchAt(double t)
{
    return QRectF(40 + t * 100, 150 + t * 10, 120, 50);
}

QString movingClip()
{
    const QString path = fixtures::tempPath("moving.mp4");
    if (QFile::exists(path))
        return path;
    fixtures::Recording recording;
    recording.seconds = 4;
    recording.audio = false;
    recording.width = 640;
    recording.height = 360;
    recording.videoSource = "color=c=gray:s=640x360:r=30:d=4[bg];testsrc2=s=120x50:r=30:d=4[p];"
                            "[bg][p]overlay=x='40+t*100':y='150+t*10'";
    recording.extraArgs = QStringList{"-g", "30"};
    fixtures::make(recording, path);
    return path;
}

// Two 2 s clips of one trip, the second going on where the first stops: the patch crosses
// the join. Its true box at second `t` of the trip.
QRectF tripPatchAt(double t)
{
    return QRectF(40 + t * 100, 150 + t * 10, 120, 50);
}

QString tripClip(int index)
{
    const QString path = fixtures::tempPath(QStringLiteral("trip%1.mp4").arg(index));
    if (QFile::exists(path))
        return path;
    const double t0 = 2.0 * index;
    fixtures::Recording recording;
    recording.seconds = 2;
    recording.audio = false;
    recording.width = 640;
    recording.height = 360;
    recording.videoSource = QStringLiteral("color=c=gray:s=640x360:r=30:d=2[bg];"
                                           "testsrc2=s=120x50:r=30:d=2[p];"
                                           "[bg][p]overlay=x='%1+t*100':y='%2+t*10'")
                                .arg(40 + t0 * 100)
                                .arg(150 + t0 * 10);
    recording.extraArgs = QStringList{"-g", "30"};
    fixtures::make(recording, path);
    return path;
}

// The share of the region's keys on the patch, `t0` being where its recording starts in the
// trip.
double onPatch(const BlurRegion &region, double t0)
{
    int good = 0;
    for (const RegionKey &key : region.keys)
        good += overlap(key.box, tripPatchAt(t0 + key.t)) >= 0.5;
    return region.keys.empty() ? 0 : double(good) / double(region.keys.size());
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

class RegionEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void markFollowCorrectKeep()
    {
        const QString clip = movingClip();
        {
            RegionEditor editor;
            editor.setRecording(clip);
            QVERIFY(editor.regions().empty());
            editor.addRegion(2.0, patchAt(2.0), BlurRegion::Shape::Rectangle);
            QVERIFY(idle(editor));
            QCOMPARE(editor.regions().size(), size_t(1));
            const BlurRegion &region = editor.regions().front();
            // Followed back to the first picture and on to the last, on the patch.
            QVERIFY(region.keys.front().t < 0.05);
            QVERIFY(region.keys.back().t > 3.9);
            int good = 0, all = 0;
            for (const RegionKey &key : region.keys) {
                ++all;
                good += overlap(key.box, patchAt(key.t)) >= 0.5;
            }
            QVERIFY2(good >= all * 95 / 100, qPrintable(QString("%1 of %2").arg(good).arg(all)));

            // A correction at 3 s: what came after it is followed again from the new box.
            const QRectF moved = patchAt(3.0).translated(4, 2);
            editor.correct(0, 3.0, moved);
            QCOMPARE(*editor.regions().front().boxAt(3.0), moved);
            QVERIFY(idle(editor));
            QVERIFY(editor.regions().front().keys.back().t > 3.9);
            QVERIFY(overlap(*editor.regions().front().boxAt(3.5), patchAt(3.5)) >= 0.5);

            editor.setEnabled(0, false);
            QVERIFY(!editor.regions().front().enabled);
            QString error;
            QVERIFY2(editor.exportTo(fixtures::tempPath("moving.regions.json"), &error),
                     qPrintable(error));
            // Never over the recording itself.
            QVERIFY(!editor.exportTo(clip, &error));
        }
        // A restart: the regions come back with the recording.
        RegionEditor again;
        again.setRecording(clip);
        QCOMPARE(again.regions().size(), size_t(1));
        QVERIFY(!again.regions().front().enabled);
        again.remove(0);
        QVERIFY(again.regions().empty());
        QString error;
        QVERIFY(again.importFrom(fixtures::tempPath("moving.regions.json"), &error));
        QCOMPARE(again.regions().size(), size_t(1));
        QVERIFY(!again.importFrom(fixtures::tempPath("missing.json"), &error));
        again.cut(0, 1, 2);
        QVERIFY(again.regions().front().keys.front().t >= 1);
        QVERIFY(again.regions().front().keys.back().t <= 2);
    }

    // A box is followed over the range when one is set; a region cut too short is followed
    // on from its last box and back from its first, to the range's ends, and stays on the
    // patch.
    void rangeBoundsTheFollowing_andACutSpanExtends()
    {
        const QString clip = movingClip();
        RegionEditor editor;
        editor.setRecording(clip);
        while (!editor.regions().empty())
            editor.remove(0);
        editor.setRange(1.0, 3.0);
        editor.addRegion(2.0, patchAt(2.0), BlurRegion::Shape::Rectangle);
        QVERIFY(idle(editor));
        const std::vector<RegionKey> *keys = &editor.regions().front().keys;
        QVERIFY2(std::fabs(keys->front().t - 1.0) < 0.02 && std::fabs(keys->back().t - 3.0) < 0.02,
                 qPrintable(QString("%1 to %2").arg(keys->front().t).arg(keys->back().t)));

        editor.cut(0, 1.8, 2.2);
        editor.extend(0, true);
        QVERIFY(idle(editor));
        editor.extend(0, false);
        QVERIFY(idle(editor));
        keys = &editor.regions().front().keys;
        QVERIFY2(std::fabs(keys->front().t - 1.0) < 0.02 && std::fabs(keys->back().t - 3.0) < 0.02,
                 qPrintable(QString("%1 to %2").arg(keys->front().t).arg(keys->back().t)));
        int good = 0;
        for (const RegionKey &key : *keys)
            good += overlap(key.box, patchAt(key.t)) >= 0.5;
        QVERIFY(good >= int(keys->size()) * 95 / 100);
        // At the range's end already: a span further, to the end of the recording.
        editor.extend(0, true);
        QVERIFY(idle(editor));
        QVERIFY(editor.regions().front().keys.back().t > 3.9);
        // Kept as they came.
        RegionEditor again;
        again.setRecording(clip);
        QCOMPARE(again.regions().front().keys.size(), editor.regions().front().keys.size());
    }

    // A box still on the patch at its clip's end goes on in the trip's next clip, from its
    // first picture, kept in that clip's store; backward likewise into the clip before. Never
    // past the range, nor past the trip's clips.
    void regionGoesOnAcrossTheTripsJoin()
    {
        const QString first = tripClip(0), second = tripClip(1);
        const NeighbourLookup trip = [&](const QString &recording,
                                         bool forward) -> std::optional<NeighbourRecording> {
            if (recording == first && forward)
                return NeighbourRecording{second, 2.0};
            if (recording == second && !forward)
                return NeighbourRecording{first, -2.0};
            return std::nullopt;
        };
        auto clear = [&] {
            QString error;
            QVERIFY(RegionStore().save(first, {}, &error));
            QVERIFY(RegionStore().save(second, {}, &error));
        };
        struct Case
        {
            const char *name;
            bool fromFirst;  // marked on the first clip (near its end), else the second
            double from, to; // the range, in seconds of the clip marked; to < 0: none
            bool goesOn;
        } cases[] = {
            {"forward, no range", true, 0, -1, true},
            {"forward, range past the join", true, 1.0, 3.5, true},
            {"forward, range ends before the join", true, 1.0, 1.8, false},
            {"backward, no range", false, 0, -1, true},
            {"backward, range before the join", false, -1.0, 1.5, true},
            {"backward, range starts after the join", false, 0.2, 1.5, false},
        };
        for (const Case &c : cases) {
            clear();
            RegionEditor editor;
            editor.setNeighbours(trip);
            editor.setRecording(c.fromFirst ? first : second);
            editor.setRange(c.from, c.to);
            const double at = c.fromFirst ? 1.6 : 0.4;
            const double t0 = c.fromFirst ? 0 : 2;
            editor.addRegion(at, tripPatchAt(t0 + at), BlurRegion::Shape::Ellipse);
            QVERIFY2(idle(editor), c.name);
            QVERIFY2(onPatch(editor.regions().front(), t0) >= 0.9, c.name);

            const QString other = c.fromFirst ? second : first;
            const std::vector<BlurRegion> stored = RegionStore().load(other);
            if (!c.goesOn) {
                QVERIFY2(stored.empty(), c.name);
                continue;
            }
            QVERIFY2(stored.size() == 1, c.name);
            const BlurRegion &region = stored.front();
            QVERIFY2(region.shape == BlurRegion::Shape::Ellipse && region.enabled, c.name);
            const double otherT0 = c.fromFirst ? 2 : 0;
            const double share = onPatch(region, otherT0);
            QVERIFY2(share >= 0.8, qPrintable(QString("%1: %2").arg(c.name).arg(share)));
            if (c.fromFirst) {
                // From the second clip's first picture, to the range's end or the trip's.
                QVERIFY2(region.keys.front().t < 0.02, c.name);
                const double end = c.to < 0 ? 1.95 : c.to - 2.0;
                QVERIFY2(
                    std::fabs(region.keys.back().t - end) < 0.05,
                    qPrintable(QString("%1: ends at %2").arg(c.name).arg(region.keys.back().t)));
            } else {
                // Back to the first clip's last picture, and on to the range's start or the
                // trip's.
                QVERIFY2(region.keys.back().t > 1.95, c.name);
                const double start = c.to < 0 ? 0 : 2.0 + c.from;
                QVERIFY2(
                    std::fabs(region.keys.front().t - start) < 0.05,
                    qPrintable(QString("%1: starts at %2").arg(c.name).arg(region.keys.front().t)));
            }
        }
        // A region turned off and followed on again goes on turned off; followed on once more
        // (a correction near the end), what the next clip has already is not doubled.
        clear();
        RegionEditor editor;
        editor.setNeighbours(trip);
        editor.setRecording(first);
        editor.setRange(0, 1.0);
        editor.addRegion(0.8, tripPatchAt(0.8), BlurRegion::Shape::Rectangle);
        QVERIFY(idle(editor));
        QVERIFY(RegionStore().load(second).empty());
        editor.setEnabled(0, false);
        editor.setRange(0, -1);
        editor.extend(0, true);
        QVERIFY(idle(editor));
        std::vector<BlurRegion> stored = RegionStore().load(second);
        QCOMPARE(stored.size(), size_t(1));
        QVERIFY(!stored.front().enabled && stored.front().shape == BlurRegion::Shape::Rectangle);
        editor.correct(0, 1.7, *editor.regions().front().boxAt(1.7));
        QVERIFY(idle(editor));
        QCOMPARE(RegionStore().load(second).size(), size_t(1));
    }

    // A second box marked while the first is followed waits its turn: both are followed
    // through, neither cut short.
    void twoBoxesMarkedAtOnce_areBothFollowed()
    {
        const QString clip = movingClip();
        RegionEditor editor;
        editor.setRecording(clip);
        while (!editor.regions().empty())
            editor.remove(0);
        editor.addRegion(2.0, patchAt(2.0), BlurRegion::Shape::Rectangle);
        editor.addRegion(1.0, patchAt(1.0), BlurRegion::Shape::Ellipse);
        QVERIFY(editor.busy());
        QVERIFY(idle(editor));
        QCOMPARE(editor.regions().size(), size_t(2));
        for (const BlurRegion &region : editor.regions()) {
            QVERIFY2(region.keys.front().t < 0.05 && region.keys.back().t > 3.9,
                     qPrintable(
                         QString("%1 to %2").arg(region.keys.front().t).arg(region.keys.back().t)));
        }
    }

    // The overlay turns a drag on the shown picture into a box in the picture's pixels.
    void overlayDrawsInSourcePixels()
    {
        RegionOverlay overlay;
        overlay.resize(800, 500);
        // A 1600 x 900 picture drawn at half size with bands above and below.
        overlay.setPicture(QSize(1600, 900), QRectF(0, 25, 800, 450));
        overlay.setMarking(true);
        overlay.show();
        QSignalSpy drawn(&overlay, &RegionOverlay::boxDrawn);
        QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(100, 125));
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 175), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&overlay, &move);
        QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 175));
        QCOMPARE(drawn.count(), 1);
        QCOMPARE(drawn.at(0).at(0).toRectF(), QRectF(200, 200, 200, 100));
        QVERIFY(drawn.at(0).at(1).toBool()); // Shift: an ellipse
        // A side camera's picture is shown mirrored: the box is where the source has it.
        overlay.setMirrored(true);
        QCOMPARE(overlay.toSource(QRectF(100, 125, 100, 50)), QRectF(1200, 200, 200, 100));
        QCOMPARE(overlay.toWidget(QRectF(1200, 200, 200, 100)), QRectF(100, 125, 100, 50));
        // Not marking: the mouse goes to the picture below.
        overlay.setMarking(false);
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

DASHCAM_TEST_MAIN(RegionEditorTest)
#include "tst_regioneditor.moc"
