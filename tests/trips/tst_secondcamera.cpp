// test-timeout: 240
// A moment of three cameras on the front engine: every picture each view gets is the camera it
// should show and the frame of its time, the rear and interior stay in step with the front
// through play, steps, seeks and swaps, the layouts place them, and front only decodes nothing
// but the front. Also where each layout puts two to five pictures.
#include "fixtures/CardFixtures.h"
#include "fixtures/Fixtures.h"
#include "fixtures/SimulatedClock.h"
#include "fixtures/TestMain.h"
#include "media/VcFFPlayer.h"
#include "media/VcYUV420P.h"
#include "settings/VcLanguage.h"
#include "trips/CameraLayout.h"
#include "trips/CameraStream.h"
#include "trips/SecondCamera.h"
#include "video/LxVideoView.h"
#include "video/VcVideoView.h"

#include <QLabel>
#include <QMutex>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_METATYPE(Camera)

namespace {

// A picture as it reached a view: which camera (by its width), its frame (by its luma), its
// time.
struct Seen
{
    int width = 0;
    int frame = -1;
    double pts = -1;
};

// What each watched view was handed, from the presentation and decode threads.
class Watch
{
public:
    void watch(VcVideoView *view)
    {
        const int index = views.size();
        views << view;
        QMutexLocker lock(&mutex);
        seen.append(QVector<Seen>());
        QObject::connect(
            view, &VcVideoView::updateYUV420PSignal, view,
            [this, index](const PicturePtr &p) {
                const int luma =
                    p->planes[0][size_t(p->height / 2) * size_t(p->strides[0]) + p->width / 2];
                QMutexLocker lock(&mutex);
                seen[index].append({p->width, cardfixtures::threeCameraFrame(luma), p->pts});
            },
            Qt::DirectConnection);
    }
    int index(VcVideoView *view) const { return views.indexOf(view); }
    Seen last(VcVideoView *view)
    {
        QMutexLocker lock(&mutex);
        const QVector<Seen> &s = seen.value(index(view));
        return s.isEmpty() ? Seen() : s.last();
    }
    int count(VcVideoView *view)
    {
        QMutexLocker lock(&mutex);
        return seen.value(index(view)).size();
    }
    QVector<QVector<Seen>> all()
    {
        QMutexLocker lock(&mutex);
        return seen;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        for (QVector<Seen> &s : seen)
            s.clear();
    }

private:
    QVector<VcVideoView *> views;
    QMutex mutex;
    QVector<QVector<Seen>> seen;
};

constexpr int kFront = 160, kRear = 96, kInterior = 64;

QRect intersection(const QRect &a, const QRect &b)
{
    return a.intersected(b);
}

} // namespace

class TestSecondCamera : public QObject
{
    Q_OBJECT
    QString card;
    QWidget *window = nullptr;
    LxVideoView *area = nullptr;
    SecondCamera *cameras = nullptr;
    VcFFPlayer *player = nullptr;
    Watch *watch = nullptr;

    QString clip(const char *letter) const
    {
        return QString("%1/2024_0315_142530_0001%2.MP4").arg(card, letter);
    }
    QVector<OtherCamera> rearAndInterior() const
    {
        return {{clip("R"), 0, Camera::Rear}, {clip("I"), 0, Camera::Interior}};
    }
    // The view showing each camera has that camera's picture of frame `frame`.
    bool allAt(int frame, const QVector<int> &widths = {kFront, kRear, kInterior})
    {
        return QTest::qWaitFor(
            [&] {
                for (int camera = 0; camera < widths.size(); ++camera) {
                    const Seen s = watch->last(cameras->viewShowing(camera));
                    if (s.width != widths.at(camera) || s.frame != frame)
                        return false;
                }
                return true;
            },
            5000);
    }
    QString describe()
    {
        QStringList parts;
        for (int camera = 0; camera < 3; ++camera) {
            VcVideoView *view = cameras->viewShowing(camera);
            const Seen s = view ? watch->last(view) : Seen();
            parts << QString("camera %1: width %2 frame %3").arg(camera).arg(s.width).arg(s.frame);
        }
        return parts.join(", ");
    }
    void step(int frame)
    {
        player->stepForward();
        QVERIFY2(allAt(frame), qPrintable(describe()));
    }

private slots:
    void initTestCase()
    {
        card = cardfixtures::threeCameraCard();
        QVERIFY(!card.isEmpty());
    }
    void init()
    {
        window = new QWidget;
        window->resize(640, 400);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QWidget(window);
        bar->setFixedHeight(24);
        area = new LxVideoView(window);
        layout->addWidget(bar);
        layout->addWidget(area, 1);
        cameras = new SecondCamera(area, bar, window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Faster than real time: what is checked is which pictures come, not when.
        player = new VcFFPlayer(std::make_shared<SimulatedClock>(4));
        player->setPictureSink(cameras);
        watch = new Watch;
        watch->watch(area->videoView());
    }
    void cleanup()
    {
        delete player;
        delete window;
        delete watch;
    }

    void threeCameras_playInStep_throughStepsSeeksAndSwaps()
    {
        cameras->setClips(rearAndInterior());
        // Opened off this thread, the streams are placed once all have opened.
        QVERIFY(cameras->isOpening());
        QCOMPARE(cameras->streamCount(), 0);
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        QCOMPARE(cameras->streamCount(), 2);
        QCOMPARE(cameras->viewCount(), 2);
        watch->watch(cameras->view(0));
        watch->watch(cameras->view(1));
        QVERIFY(player->open(clip("F").toUtf8().constData()) >= 0);
        QVERIFY(QTest::qWaitFor([&] { return watch->last(area->videoView()).frame >= 15; }, 10000));
        player->pause();
        QTest::qWait(100); // the last pictures of play reach the views
        // While playing: each view had only its camera's pictures, each the frame of its time,
        // and no other camera ran ahead of the front.
        const QVector<QVector<Seen>> played = watch->all();
        const int widths[] = {kFront, kRear, kInterior};
        for (int v = 0; v < 3; ++v) {
            QVERIFY2(played[v].size() >= 5, qPrintable(QString::number(played[v].size())));
            for (const Seen &s : played[v]) {
                QCOMPARE(s.width, widths[v]);
                QCOMPARE(s.frame, int(std::lround(s.pts * 10)));
            }
        }
        for (int i = 0; i < 2; ++i) {
            QVERIFY(cameras->stream(i)->stats().worstLead <= 0.002);
            QVERIFY(cameras->stream(i)->stats().shown >= 5);
        }
        QVERIFY(cameras->view(0)->isVisible());
        QVERIFY(cameras->view(1)->isVisible());

        // Paused, the others wait for the front's next picture, then show their own of it.
        const int at = watch->last(area->videoView()).frame;
        QVERIFY2(allAt(at), qPrintable(describe()));
        step(at + 1);
        step(at + 2);
        player->stepBack();
        QVERIFY2(allAt(at + 1), qPrintable(describe()));
        player->seekExact(4.0);
        QVERIFY2(allAt(40), qPrintable(describe()));
        player->seekExact(0.5);
        QVERIFY2(allAt(5), qPrintable(describe()));

        // A click on the interior's small picture puts it big and the front in its corner.
        const QRect interiorPlace = cameras->view(1)->geometry();
        QTest::mouseClick(cameras->view(1), Qt::LeftButton);
        QVERIFY(cameras->isSwapped());
        QCOMPARE(cameras->viewShowing(0), cameras->view(1));
        QCOMPARE(cameras->viewShowing(2), area->videoView());
        QCOMPARE(cameras->view(1)->geometry(), interiorPlace);
        // Paused: at once, not at the next picture.
        QVERIFY2(allAt(5), qPrintable(describe()));
        step(6);
        // Then the rear's: the rear big, the interior where the rear was.
        QTest::mouseClick(cameras->view(0), Qt::LeftButton);
        QCOMPARE(cameras->viewShowing(1), area->videoView());
        QCOMPARE(cameras->viewShowing(2), cameras->view(0));
        QCOMPARE(cameras->viewShowing(0), cameras->view(1));
        QVERIFY2(allAt(6), qPrintable(describe()));
        step(7);
        player->seekExact(2.0);
        QVERIFY2(allAt(20), qPrintable(describe()));

        // Played on from there, swapped, still in step and never ahead.
        watch->clear();
        player->play();
        QVERIFY(QTest::qWaitFor([&] { return watch->last(cameras->view(1)).frame >= 30; }, 10000));
        player->pause();
        QTest::qWait(100);
        const QVector<QVector<Seen>> swapped = watch->all();
        const int swappedWidths[] = {kRear, kInterior, kFront}; // main, view 0, view 1
        for (int v = 0; v < 3; ++v)
            for (const Seen &s : swapped[v]) {
                QCOMPARE(s.width, swappedWidths[v]);
                QCOMPARE(s.frame, int(std::lround(s.pts * 10)));
            }
        const int frontAt = watch->last(cameras->view(1)).frame;
        QVERIFY2(allAt(frontAt), qPrintable(describe()));
        // Front only takes the front back into the big view, also while paused.
        cameras->setLayout(CameraLayout::FrontOnly);
        QVERIFY(!cameras->isSwapped());
        QVERIFY2(allAt(frontAt, {kFront}), qPrintable(describe()));
    }

    void layouts_placeAndFrontOnlyStopsTheOthers()
    {
        cameras->setClips(rearAndInterior());
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        watch->watch(cameras->view(0));
        watch->watch(cameras->view(1));
        QVERIFY(player->open(clip("F").toUtf8().constData()) >= 0);
        QVERIFY(QTest::qWaitFor([&] { return watch->last(area->videoView()).frame >= 5; }, 10000));
        player->pause();
        QTest::qWait(50);
        QVERIFY(cameras->button()->isVisible());
        const QSize size = area->size();
        const QVector<Camera> others{Camera::Rear, Camera::Interior};
        QCOMPARE(cameras->layout(), CameraLayout::PictureInPicture);
        // Each small place in the shape of its picture, once the picture is there.
        const QVector<QSize> pictures{cameras->view(0)->pictureSize(),
                                      cameras->view(1)->pictureSize()};
        QVERIFY(!pictures[0].isEmpty() && !pictures[1].isEmpty());
        QVector<QRect> places =
            cameraPlaces(CameraLayout::PictureInPicture, size, others, pictures);
        QCOMPARE(area->videoView()->geometry(), places[0]);
        QTRY_COMPARE(cameras->view(0)->geometry(), places[1]);
        QCOMPARE(cameras->view(1)->geometry(), places[2]);

        cameras->nextLayout();
        QCOMPARE(cameras->layout(), CameraLayout::SideBySide);
        places = cameraPlaces(CameraLayout::SideBySide, size, others);
        QCOMPARE(area->videoView()->geometry(), places[0]);
        QCOMPARE(cameras->view(0)->geometry(), places[1]);
        QCOMPARE(cameras->view(1)->geometry(), places[2]);
        // Side by side takes no clicks for swapping.
        QTest::mouseClick(cameras->view(0), Qt::LeftButton);
        QVERIFY(!cameras->isSwapped());
        int at = watch->last(area->videoView()).frame;
        step(at + 1);

        // Front only: the streams are closed, so the steps bring front pictures only.
        cameras->nextLayout();
        QCOMPARE(cameras->layout(), CameraLayout::FrontOnly);
        QCOMPARE(cameras->streamCount(), 0);
        QVERIFY(!cameras->view(0)->isVisible());
        QVERIFY(!cameras->view(1)->isVisible());
        QCOMPARE(area->videoView()->geometry(), QRect(QPoint(0, 0), size));
        const int rearBefore = watch->count(cameras->view(0));
        const int interiorBefore = watch->count(cameras->view(1));
        player->stepForward();
        QVERIFY(
            QTest::qWaitFor([&] { return watch->last(area->videoView()).frame == at + 2; }, 5000));
        player->seekExact(3.0);
        QVERIFY(QTest::qWaitFor([&] { return watch->last(area->videoView()).frame == 30; }, 5000));
        QTest::qWait(100);
        QCOMPARE(watch->count(cameras->view(0)), rearBefore);
        QCOMPARE(watch->count(cameras->view(1)), interiorBefore);

        // Back to picture in picture: the others open where the front is, at its next picture.
        cameras->button()->click();
        QCOMPARE(cameras->layout(), CameraLayout::PictureInPicture);
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        QCOMPARE(cameras->streamCount(), 2);
        QVERIFY2(allAt(30), qPrintable(describe()));
        step(31);

        // The next moment has only a rear: one small view, the second hidden.
        cameras->setClip(clip("R"));
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        QCOMPARE(cameras->streamCount(), 1);
        QVERIFY(cameras->view(0)->isVisible());
        QVERIFY(!cameras->view(1)->isVisible());
        QTRY_COMPARE(cameras->view(0)->geometry(),
                     cameraPlaces(CameraLayout::PictureInPicture, size, {Camera::Rear},
                                  {cameras->view(0)->pictureSize()})[1]);
        player->stepForward();
        QVERIFY2(allAt(32, {kFront, kRear}), qPrintable(describe()));
        cameras->stop();
        QVERIFY(!cameras->view(0)->isVisible());
        QVERIFY(!cameras->button()->isVisible());
    }

    // Each camera keeps its own zoom: a drag on a zoomed small picture pans it and swaps
    // nothing, a click swaps it with the big one and its zoom goes with it, and the next clip
    // of the moment (the streams opened again in their order) finds each zoom on its camera.
    void zoom_goesWithItsCamera_andADragIsNoClick()
    {
        cameras->setClips(rearAndInterior());
        QVERIFY(player->open(clip("F").toUtf8().constData()) >= 0);
        QVERIFY(QTest::qWaitFor([&] { return watch->last(area->videoView()).frame >= 3; }, 10000));
        player->pause();
        VcVideoView *rear = cameras->view(0);
        VcVideoView *big = area->videoView();
        rear->zoomBy(2);
        const QRectF zoomed = rear->zoom().visible();
        const QPoint from = rear->rect().center();
        auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons held) {
            QMouseEvent event(type, at, rear->mapToGlobal(at), Qt::LeftButton, held,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(rear, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(15, 0), Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(30, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(30, 0), Qt::NoButton);
        QVERIFY(!cameras->isSwapped());
        QVERIFY(rear->zoom().visible().left() < zoomed.left());
        const PictureZoom rearZoom = rear->zoom();

        QTest::mouseClick(rear, Qt::LeftButton);
        QVERIFY(cameras->isSwapped());
        QCOMPARE(cameras->viewShowing(1), big);
        QCOMPARE(big->zoom(), rearZoom);
        QCOMPARE(rear->zoom(), PictureZoom());

        cameras->setClips(rearAndInterior());
        QVERIFY(!cameras->isSwapped());
        QCOMPARE(big->zoom(), PictureZoom());
        QCOMPARE(cameras->view(0)->zoom(), rearZoom);
    }

    // A camera's clip that does not open is left out; the others play.
    void unreadableClip_isLeftOut()
    {
        cameras->setClips({{fixtures::standard(fixtures::Standard::NotMedia), 0, Camera::Rear},
                           {clip("I"), 0, Camera::Interior},
                           {fixtures::tempPath("no-such-left.mp4"), 0, Camera::Left}});
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        QCOMPARE(cameras->streamCount(), 1);
        QCOMPARE(cameras->stream(0)->path(), clip("I"));
        QVERIFY(cameras->view(0)->isVisible());
        QVERIFY(!cameras->view(1) || !cameras->view(1)->isVisible());
        watch->watch(cameras->view(0));
        QVERIFY(player->open(clip("F").toUtf8().constData()) >= 0);
        QVERIFY(QTest::qWaitFor([&] { return watch->last(area->videoView()).frame >= 5; }, 10000));
        player->pause();
        const int at = watch->last(area->videoView()).frame;
        QVERIFY2(allAt(at, {kFront, kInterior}), qPrintable(describe()));
    }

    // Where the pictures go for every count of other cameras a moment can have.
    // A car's six cameras play in step in the 3 x 2 grid; a minute without one of them keeps
    // its cell black with the camera's name; a click makes a camera the big one.
    void carGrid_sixCamerasInStep_andAMissingOneKeepsItsPlace()
    {
        const QVector<OtherCamera> five{{clip("R"), 0, Camera::LeftPillar},
                                        {clip("I"), 0, Camera::RightPillar},
                                        {clip("R"), 0, Camera::Left},
                                        {clip("I"), 0, Camera::Rear},
                                        {clip("R"), 0, Camera::Right}};
        cameras->setClips(five);
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        for (int i = 0; i < 5; ++i)
            watch->watch(cameras->view(i));
        QVERIFY(player->open(clip("F").toUtf8().constData()) >= 0);
        QVERIFY(QTest::qWaitFor([&] { return watch->last(area->videoView()).frame >= 5; }, 10000));
        player->pause();
        cameras->setLayout(CameraLayout::SideBySide);
        cameras->nextLayout();
        QCOMPARE(cameras->layout(), CameraLayout::CarGrid);
        QCOMPARE(cameras->streamCount(), 5);
        const int at = watch->last(area->videoView()).frame;
        QVERIFY2(allAt(at, {kFront, kRear, kInterior, kRear, kInterior, kRear}),
                 qPrintable(describe()));
        QTest::qWait(50);
        const QSize size = area->size();
        const QVector<Camera> cams{Camera::LeftPillar, Camera::RightPillar, Camera::Left,
                                   Camera::Rear, Camera::Right};
        const QVector<QRect> places = cameraPlaces(CameraLayout::CarGrid, size, cams);
        QCOMPARE(area->videoView()->geometry(), places[0]);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(cameras->view(i)->geometry(), places[i + 1]);
        step(at + 1);
        QVERIFY2(allAt(at + 1, {kFront, kRear, kInterior, kRear, kInterior, kRear}),
                 qPrintable(describe()));
        // The repeaters as in side mirrors; the front, the pillars and the back as they are.
        const bool mirrored[6] = {false, false, false, true, false, true};
        for (int v = 0; v < 6; ++v)
            QCOMPARE(cameras->viewShowing(v)->isMirrored(), mirrored[v]);
        cameras->setMirrorSides(false);
        QVERIFY(!cameras->viewShowing(3)->isMirrored());
        cameras->setMirrorSides(true);

        // The next minute lacks the left pillar: its cell stays, named.
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        cameras->setClips(five.mid(1));
        QVERIFY(QTest::qWaitFor([&] { return !cameras->isOpening(); }, 5000));
        QTest::qWait(50);
        const auto *missing = area->findChild<QLabel *>("missingCamera0");
        QVERIFY(missing && missing->isVisible());
        QCOMPARE(missing->geometry(), QRect(0, 0, size.width() / 3, size.height() / 2));
        QCOMPARE(missing->text(), QString("left pillar"));

        // A click on the left repeater makes it the big one.
        QTest::mouseClick(cameras->view(1), Qt::LeftButton);
        QCOMPARE(cameras->layout(), CameraLayout::PictureInPicture);
        QVERIFY(cameras->isSwapped());
        QVERIFY(!missing->isVisible());
        // The mirror goes with the camera, not with the view.
        QVERIFY(area->videoView()->isMirrored());
        QVERIFY(!cameras->view(1)->isMirrored());
    }

    void carGrid_places_data()
    {
        QTest::addColumn<QVector<Camera>>("others");
        QTest::addColumn<QVector<int>>("cells"); // per picture, front first; -1 none
        QTest::addColumn<QVector<int>>("empty");
        using C = Camera;
        QTest::newRow("six") << QVector<C>{C::Rear, C::Left, C::Right, C::LeftPillar,
                                           C::RightPillar}
                             << QVector<int>{1, 4, 3, 5, 0, 2} << QVector<int>{};
        QTest::newRow("no pillars") << QVector<C>{C::Rear, C::Left, C::Right}
                                    << QVector<int>{1, 4, 3, 5} << QVector<int>{0, 2};
        // A camera of no place of its own takes a free cell, not another camera's.
        QTest::newRow("fisheye") << QVector<C>{C::Other, C::Rear} << QVector<int>{1, 0, 4}
                                 << QVector<int>{2, 3, 5};
        QTest::newRow("too many") << QVector<C>{C::Rear,       C::Left,        C::Right,
                                                C::LeftPillar, C::RightPillar, C::Interior}
                                  << QVector<int>{1, 4, 3, 5, 0, 2, -1} << QVector<int>{};
    }
    void carGrid_places()
    {
        QFETCH(QVector<Camera>, others);
        QFETCH(QVector<int>, cells);
        QFETCH(QVector<int>, empty);
        const QSize size(960, 720);
        auto cell = [&](int c) {
            return c < 0 ? QRect() : QRect((c % 3) * 320, (c / 3) * 360, 320, 360);
        };
        const QVector<QRect> places = cameraPlaces(CameraLayout::CarGrid, size, others);
        QCOMPARE(places.size(), cells.size());
        for (int i = 0; i < cells.size(); ++i)
            QCOMPARE(places[i], cell(cells[i]));
        const QVector<QPair<Camera, QRect>> blank = emptyCarGridCells(size, others);
        QCOMPARE(blank.size(), empty.size());
        for (int i = 0; i < empty.size(); ++i)
            QCOMPARE(blank[i].second, cell(empty[i]));
    }

    void places_data()
    {
        QTest::addColumn<QVector<Camera>>("others");
        QTest::newRow("rear") << QVector<Camera>{Camera::Rear};
        QTest::newRow("left only") << QVector<Camera>{Camera::Left};
        QTest::newRow("rear, interior") << QVector<Camera>{Camera::Rear, Camera::Interior};
        QTest::newRow("rear, left, right")
            << QVector<Camera>{Camera::Rear, Camera::Left, Camera::Right};
        QTest::newRow("all four") << QVector<Camera>{Camera::Rear, Camera::Interior, Camera::Left,
                                                     Camera::Right};
    }
    void places()
    {
        QFETCH(QVector<Camera>, others);
        const QSize size(960, 541);
        const QRect whole(QPoint(0, 0), size);
        const int n = others.size();

        const QVector<QRect> front = cameraPlaces(CameraLayout::FrontOnly, size, others);
        QCOMPARE(front.size(), n + 1);
        QCOMPARE(front[0], whole);
        for (int i = 1; i <= n; ++i)
            QVERIFY(front[i].isEmpty());

        // Picture in picture: the big one whole, each other inside it at a quarter of the area
        // at most, none over another, the side cameras on their side.
        const QVector<QRect> pip = cameraPlaces(CameraLayout::PictureInPicture, size, others);
        QCOMPARE(pip.size(), n + 1);
        QCOMPARE(pip[0], whole);
        for (int i = 1; i <= n; ++i) {
            QVERIFY(whole.contains(pip[i]));
            QVERIFY(pip[i].width() * pip[i].height() * 4 <= size.width() * size.height());
            QVERIFY(pip[i].width() >= size.width() / 3 && pip[i].height() >= size.height() / 3);
            for (int j = 1; j < i; ++j)
                QVERIFY(intersection(pip[i], pip[j]).isEmpty());
            if (others[i - 1] == Camera::Left)
                QVERIFY(pip[i].center().x() < size.width() / 2);
            if (others[i - 1] == Camera::Right)
                QVERIFY(pip[i].center().x() > size.width() / 2);
        }
        if (others == QVector<Camera>{Camera::Rear})
            QCOMPARE(pip[1], QRect(960 - 480 - 8, 541 - 270 - 8, 480, 270));
        if (n == 2) // the rear where it is with two cameras, the next one beside it
            QCOMPARE(pip[1].bottomRight(), QPoint(960 - 8 - 1, 541 - 8 - 1));

        // Side by side: halves for two, else a grid of equal cells; all inside, none over
        // another, nothing left of the area but the cells' rounding and a short last row.
        const QVector<QRect> sbs = cameraPlaces(CameraLayout::SideBySide, size, others);
        QCOMPARE(sbs.size(), n + 1);
        int covered = 0;
        for (int i = 0; i <= n; ++i) {
            QVERIFY(whole.contains(sbs[i]));
            covered += sbs[i].width() * sbs[i].height();
            for (int j = 0; j < i; ++j)
                QVERIFY(intersection(sbs[i], sbs[j]).isEmpty());
        }
        if (n == 1) {
            QCOMPARE(sbs[0], QRect(0, 0, 480, 541));
            QCOMPARE(sbs[1], QRect(480, 0, 480, 541));
        } else {
            const int columns = n + 1 <= 4 ? 2 : 3;
            for (int i = 0; i <= n; ++i)
                QCOMPARE(sbs[i].size(), QSize(960 / columns, 541 / 2));
            // The last row centred.
            const QRect &last = sbs[n];
            const int inLastRow = (n + 1) - columns;
            QCOMPARE(last.right() + 1 + sbs[n + 1 - inLastRow].left(), 960);
        }
        QVERIFY(covered <= size.width() * size.height());
    }

    // With the pictures' sizes known, a small place has its picture's shape, within the place
    // it had and in the same corner: no black border of it lies over the big picture. A size
    // not known keeps the place as it was.
    void pictureInPicture_placesTakeTheirPicturesShape()
    {
        const QSize size(980, 380); // a wide area: the chart below the picture
        const QVector<Camera> others{Camera::Rear, Camera::Left, Camera::Right, Camera::LeftPillar};
        const QVector<QRect> plain = cameraPlaces(CameraLayout::PictureInPicture, size, others);
        const QVector<QSize> pictures{QSize(1280, 960), QSize(1280, 960), QSize(), QSize(64, 64)};
        const QVector<QRect> shaped =
            cameraPlaces(CameraLayout::PictureInPicture, size, others, pictures);
        QCOMPARE(shaped.size(), plain.size());
        QCOMPARE(shaped[0], plain[0]);
        for (int i = 1; i < shaped.size(); ++i) {
            QVERIFY(plain[i].contains(shaped[i]));
            const bool right = plain[i].center().x() > size.width() / 2;
            const bool bottom = plain[i].center().y() > size.height() / 2;
            QCOMPARE(right ? shaped[i].right() : shaped[i].left(),
                     right ? plain[i].right() : plain[i].left());
            QCOMPARE(bottom ? shaped[i].bottom() : shaped[i].top(),
                     bottom ? plain[i].bottom() : plain[i].top());
            const QSize picture = pictures[i - 1];
            if (picture.isEmpty()) {
                QCOMPARE(shaped[i], plain[i]);
                continue;
            }
            QCOMPARE(shaped[i].height(), plain[i].height()); // the height bounds a wide area
            QVERIFY(std::abs(shaped[i].width() * picture.height() -
                             shaped[i].height() * picture.width()) <= picture.height());
        }
    }
};

DASHCAM_TEST_MAIN(TestSecondCamera)
#include "tst_secondcamera.moc"
