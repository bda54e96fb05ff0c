// The picture view, each way it draws (OpenGL under Mesa's software renderer, and the CPU
// image), read back from what it drew: limited-range levels, colours against ffmpeg's own
// conversion, aspect fitting, the cleared state, ownership of delivered pictures, screenshots and a
// change of GL context.
#include "fixtures/Fixtures.h"
#include "fixtures/TestMain.h"
#include "video/VcVideoView.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// Shared by all the tests in this file, so a test that counts sets it to 0 first; pictures from
// earlier tests have already added to it.
int destroyedPictures = 0;

// Counts its destruction, so the test sees which pictures the view has released.
class CountedPicture : public VcYUV420P
{
public:
    using VcYUV420P::VcYUV420P;
    ~CountedPicture() { ++destroyedPictures; }
};

// A picture of one colour, or with the given planes.
PicturePtr makePicture(int width, int height, uint8_t y, uint8_t u, uint8_t v)
{
    const QByteArray yPlane(width * height, char(y));
    const QByteArray uPlane((width / 2) * (height / 2), char(u));
    const QByteArray vPlane((width / 2) * (height / 2), char(v));
    return PicturePtr(new CountedPicture(reinterpret_cast<const uint8_t *>(yPlane.constData()),
                                         reinterpret_cast<const uint8_t *>(uPlane.constData()),
                                         reinterpret_cast<const uint8_t *>(vPlane.constData()),
                                         width, height, width, width / 2, width / 2));
}

// The view in a window of its own, shown, at a fixed size.
struct Shown
{
    explicit Shown(int width, int height)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the view fills the window, so a grabbed image has exactly the size asked
        // for and the tests can work out pixel positions from it.
        layout->setContentsMargins(0, 0, 0, 0);
        view = new VcVideoView(window.get());
        layout->addWidget(view);
        window->resize(width, height);
        window->show();
        // Kept as a flag because a QVERIFY in a constructor would only leave the constructor, not
        // the test. Each test checks it before grabbing.
        ok = QTest::qWaitForWindowExposed(window.get());
    }
    QImage grab() { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB888); }

    // The window owns the view as its child, so `view` is a plain pointer and goes with the window
    // unless a test moves it elsewhere.
    std::unique_ptr<QWidget> window;
    VcVideoView *view = nullptr;
    bool ok = false;
};

// Peak signal to noise ratio of `a` against `b` (same size), in dB over the three channels.
double psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += d * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// One picture of ffmpeg's moving test pattern as raw 4:2:0 planes, and ffmpeg's own RGB of
// its part `crop` enlarged to the whole size (empty `crop`: the whole picture).
struct Pattern
{
    bool make(int width, int height)
    {
        w = width;
        h = height;
        const QString path = fixtures::tempPath(QString("pattern%1x%2.yuv").arg(w).arg(h));
        QByteArray err;
        if (fixtures::runTool(fixtures::ffmpegTool(),
                              {"-v", "error", "-y", "-f", "lavfi", "-i",
                               QString("testsrc2=size=%1x%2:rate=1").arg(w).arg(h), "-frames:v",
                               "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", path},
                              nullptr, &err) != 0)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        yuv = file.readAll();
        raw = path;
        return yuv.size() == w * h * 3 / 2;
    }
    PicturePtr picture() const
    {
        const auto *p = reinterpret_cast<const uint8_t *>(yuv.constData());
        return PicturePtr(
            new VcYUV420P(p, p + w * h, p + w * h + (w / 2) * (h / 2), w, h, w, w / 2, w / 2));
    }
    QImage reference(const QRect &crop) const
    {
        QByteArray rgb, err;
        const QString filter =
            QString("crop=%1:%2:%3:%4,scale=%5:%6:in_color_matrix=bt709:in_range=tv,format=rgb24")
                .arg(crop.width())
                .arg(crop.height())
                .arg(crop.x())
                .arg(crop.y())
                .arg(w)
                .arg(h);
        if (fixtures::runTool(fixtures::ffmpegTool(),
                              {"-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                               QString("%1x%2").arg(w).arg(h), "-i", raw, "-sws_flags",
                               "bilinear+accurate_rnd+full_chroma_int", "-vf", filter, "-f",
                               "rawvideo", "-"},
                              &rgb, &err) != 0 ||
            rgb.size() != w * h * 3)
            return QImage();
        return QImage(reinterpret_cast<const uchar *>(rgb.constData()), w, h, w * 3,
                      QImage::Format_RGB888)
            .copy();
    }
    int w = 0, h = 0;
    QByteArray yuv;
    QString raw;
};

void sendMouse(QWidget *to, QEvent::Type type, const QPointF &at, Qt::MouseButton button,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, at, to->mapToGlobal(at.toPoint()), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

int channelError(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)),
                qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

} // namespace

class TestVcVideoView : public QObject
{
    Q_OBJECT

private slots:
    void fitQuad_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSizeF>("quad");
        // The quad is the part of the widget that the picture covers, as a fraction of each side.
        // At 800 wide the picture is 800 * 1080 / 1920 = 450 high, and 450 / 600 = 0.75.
        QTest::newRow("1080p in 800x600: bands above and below")
            << QSize(1920, 1080) << QSize(800, 600) << QSizeF(1, 0.75);
        // At full height the picture is 1080 * 640 / 480 = 1440 wide, and 1440 / 1920 = 0.75.
        QTest::newRow("640x480 in 1080p: bands left and right")
            << QSize(640, 480) << QSize(1920, 1080) << QSizeF(0.75, 1);
        QTest::newRow("same aspect ratio: no bands")
            << QSize(1280, 720) << QSize(640, 360) << QSizeF(1, 1);
        // 980 x 480 is wider than 16:9, so the picture fills the height.
        QTest::newRow("1080p in 980x480: bands left and right")
            << QSize(1920, 1080) << QSize(980, 480) << QSizeF(1920.0 * 480 / 1080 / 980, 1);
        // The same width with more height turns the bands round: the picture is 551.25 high, which
        // is 0.91875 of 600.
        QTest::newRow("1080p in 980x600: bands above and below")
            << QSize(1920, 1080) << QSize(980, 600) << QSizeF(1, 1080.0 * 980 / 1920 / 600);
        // A widget without a size would mean dividing by zero, so the full quad is expected
        // instead.
        QTest::newRow("empty widget") << QSize(1920, 1080) << QSize(0, 0) << QSizeF(1, 1);
    }
    void fitQuad()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, widget);
        QFETCH(QSizeF, quad);
        const QSizeF fitted = VcVideoView::fitQuad(picture.width(), picture.height(),
                                                   widget.width(), widget.height());
        QVERIFY2(qAbs(fitted.width() - quad.width()) < 1e-6 &&
                     qAbs(fitted.height() - quad.height()) < 1e-6,
                 qPrintable(QString("%1 x %2").arg(fitted.width()).arg(fitted.height())));
    }

    void limitedRangeLevels_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("expected");
        QTest::newRow("black Y 16") << 16 << 0;
        QTest::newRow("white Y 235") << 235 << 255;
        // Limited range maps Y to (Y - 16) * 255 / 219, and (126 - 16) * 255 / 219 is 128.08.
        QTest::newRow("mid grey Y 126") << 126 << 128;
    }
    void limitedRangeLevels()
    {
        QFETCH(int, y);
        QFETCH(int, expected);
        Shown shown(320, 240);
        QVERIFY(shown.ok);
        // Chroma of 128 adds no colour, so all three channels must come out at the level of Y
        // alone. The picture has the size of the view, so no band gets into the samples.
        shown.view->updateYUV420P(makePicture(320, 240, uint8_t(y), 128, 128));
        const QImage image = shown.grab();
        QCOMPARE(image.size(), QSize(320, 240));
        int worst = 0;
        // Every seventh pixel in each direction is enough for a picture of one colour and keeps
        // the test quick.
        for (int row = 0; row < image.height(); row += 7)
            for (int col = 0; col < image.width(); col += 7)
                worst = qMax(
                    worst, channelError(image.pixel(col, row), qRgb(expected, expected, expected)));
        QVERIFY2(worst <= 2, qPrintable(QString("off by %1").arg(worst)));
    }

    void colourBars_matchFfmpegsConversion()
    {
        const int w = 640, h = 360;
        const QString yuvPath = fixtures::tempPath("bars.yuv");
        QByteArray err;
        QCOMPARE(
            fixtures::runTool(fixtures::ffmpegTool(),
                              {"-v", "error", "-y", "-f", "lavfi", "-i",
                               QString("smptehdbars=size=%1x%2:rate=1").arg(w).arg(h), "-frames:v",
                               "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", yuvPath},
                              nullptr, &err),
            0);
        QFile yuvFile(yuvPath);
        QVERIFY(yuvFile.open(QIODevice::ReadOnly));
        const QByteArray yuv = yuvFile.readAll();
        QCOMPARE(yuv.size(), w * h * 3 / 2);
        // ffmpeg's own conversion of the same frame, with the matrix and range the view uses.
        QByteArray rgb;
        QCOMPARE(fixtures::runTool(fixtures::ffmpegTool(),
                                   {"-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                    QString("%1x%2").arg(w).arg(h), "-i", yuvPath, "-sws_flags",
                                    "bilinear+accurate_rnd+full_chroma_int", "-vf",
                                    "scale=in_color_matrix=bt709:in_range=tv,format=rgb24", "-f",
                                    "rawvideo", "-"},
                                   &rgb, &err),
                 0);
        QCOMPARE(rgb.size(), w * h * 3);
        const QImage reference(reinterpret_cast<const uchar *>(rgb.constData()), w, h, w * 3,
                               QImage::Format_RGB888);

        Shown shown(w, h);
        QVERIFY(shown.ok);
        const auto *planes = reinterpret_cast<const uint8_t *>(yuv.constData());
        shown.view->updateYUV420P(PicturePtr(new VcYUV420P(
            planes, planes + w * h, planes + w * h + (w / 2) * (h / 2), w, h, w, w / 2, w / 2)));
        const QImage image = shown.grab();
        QCOMPARE(image.size(), QSize(w, h));

        // Inside each bar, away from the edges where the two ways of upsampling chroma differ.
        int compared = 0, worst = 0;
        for (int row = 3; row < h - 3; ++row) {
            for (int col = 3; col < w - 3; ++col) {
                const QRgb ref = reference.pixel(col, row);
                bool flat = true;
                for (int dy = -3; dy <= 3 && flat; ++dy)
                    for (int dx = -3; dx <= 3 && flat; ++dx)
                        flat = channelError(reference.pixel(col + dx, row + dy), ref) <= 1;
                if (!flat)
                    continue;
                ++compared;
                worst = qMax(worst, channelError(image.pixel(col, row), ref));
            }
        }
        qInfo("colour bars: %d pixels compared, largest difference %d of 255", compared, worst);
        QVERIFY(compared > w * h / 2);
        QVERIFY2(worst <= 3, qPrintable(QString("off by %1").arg(worst)));
    }

    void picture_isUprightAndNotMirrored()
    {
        const int w = 64, h = 32;
        QByteArray y(w * h, char(16));
        for (int row = 0; row < h / 2; ++row)
            for (int col = 0; col < w / 2; ++col)
                y[row * w + col] = char(235); // top-left quarter white
        const QByteArray chroma((w / 2) * (h / 2), char(128));
        const auto *c = reinterpret_cast<const uint8_t *>(chroma.constData());
        Shown shown(w * 4, h * 4);
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(PicturePtr(new VcYUV420P(
            reinterpret_cast<const uint8_t *>(y.constData()), c, c, w, h, w, w / 2, w / 2)));
        const QImage image = shown.grab();
        QVERIFY(qGray(image.pixel(20, 20)) > 250);
        QVERIFY(qGray(image.pixel(image.width() - 20, 20)) < 5);
        QVERIFY(qGray(image.pixel(20, image.height() - 20)) < 5);
    }

    // A side camera's view drawn as a side mirror shows it: left and right swapped, top stays.
    void mirrored_swapsLeftAndRight()
    {
        const int w = 64, h = 32;
        QByteArray y(w * h, char(16));
        for (int row = 0; row < h / 2; ++row)
            for (int col = 0; col < w / 2; ++col)
                y[row * w + col] = char(235); // top-left quarter white
        const QByteArray chroma((w / 2) * (h / 2), char(128));
        const auto *c = reinterpret_cast<const uint8_t *>(chroma.constData());
        Shown shown(w * 4, h * 4);
        QVERIFY(shown.ok);
        shown.view->setMirrored(true);
        shown.view->updateYUV420P(PicturePtr(new VcYUV420P(
            reinterpret_cast<const uint8_t *>(y.constData()), c, c, w, h, w, w / 2, w / 2)));
        QImage image = shown.grab();
        QVERIFY(qGray(image.pixel(image.width() - 20, 20)) > 250);
        QVERIFY(qGray(image.pixel(20, 20)) < 5);
        QVERIFY(qGray(image.pixel(image.width() - 20, image.height() - 20)) < 5);
        shown.view->setMirrored(false);
        image = shown.grab();
        QVERIFY(qGray(image.pixel(20, 20)) > 250);
    }

    void oddSize_isReadRowByRow()
    {
        // 101 x 51: Y rows of 101 bytes, chroma planes of 50 x 25. Rows read with any other
        // length than the plane's width would slant the picture.
        const int w = 101, h = 51;
        QByteArray y(w * h, char(16));
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w / 2; ++col)
                y[row * w + col] = char(235); // left half white
        const QByteArray chroma((w / 2) * (h / 2), char(128));
        const auto *c = reinterpret_cast<const uint8_t *>(chroma.constData());
        static QStringList glErrors;
        glErrors.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
                if (text.startsWith("glGetError"))
                    glErrors << text;
            });
        Shown shown(w * 3, h * 3);
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(PicturePtr(new VcYUV420P(
            reinterpret_cast<const uint8_t *>(y.constData()), c, c, w, h, w, w / 2, w / 2)));
        const QImage image = shown.grab();
        qInstallMessageHandler(previous);
        QVERIFY2(glErrors.isEmpty(), qPrintable(glErrors.join(", ")));
        for (int row : {3, image.height() / 2, image.height() - 4}) {
            QVERIFY(qGray(image.pixel(image.width() / 4, row)) > 250);
            QVERIFY(qGray(image.pixel(image.width() * 3 / 4, row)) < 5);
        }
    }

    // The CPU drawing's converter works in whole vectors: with no room for them at a row's
    // end it leaves that row's last pixels unwritten, and past the last row it would write
    // past the image. A picture as wide as the window reaches its last column.
    void pictureAsWideAsTheWindow_reachesItsLastColumn_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("widget");
        // Neither 854 nor 322 is a multiple of 16: they leave 6 and 2 pixels over, the part of a
        // row that whole vectors don't cover.
        QTest::newRow("854x480 filling it") << QSize(854, 480) << QSize(854, 480);
        QTest::newRow("322x182 filling it") << QSize(322, 182) << QSize(322, 182);
        QTest::newRow("854x400 in 854x600: bands above and below")
            << QSize(854, 400) << QSize(854, 600);
    }
    void pictureAsWideAsTheWindow_reachesItsLastColumn()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, widget);
        Shown shown(widget.width(), widget.height());
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(makePicture(picture.width(), picture.height(), 235, 128, 128));
        const QImage image = shown.grab();
        QCOMPARE(image.size(), widget);
        // The first row of the picture itself. For 854 x 400 in 854 x 600 the quad is two thirds
        // high, so `top` is 100 and the rows checked are 100, 300 and 499.
        const int top = qRound((1 - shown.view->quadExtent().height()) / 2 * widget.height());
        for (int row : {top, widget.height() / 2, widget.height() - top - 1}) {
            // The last column is the one at risk; the first, checked below, shows that the picture
            // wasn't just moved sideways to reach it.
            QVERIFY(qGray(image.pixel(widget.width() - 1, row)) > 250);
            QVERIFY(qGray(image.pixel(0, row)) > 250);
        }
    }

    void bands_areBlack_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<bool>("bandsAboveAndBelow");
        QTest::newRow("980x480: left and right") << QSize(980, 480) << false;
        QTest::newRow("800x600: above and below") << QSize(800, 600) << true;
    }
    void bands_areBlack()
    {
        QFETCH(QSize, widget);
        QFETCH(bool, bandsAboveAndBelow);
        Shown shown(widget.width(), widget.height());
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(makePicture(1920, 1080, 235, 128, 128));
        const QImage image = shown.grab();
        QCOMPARE(image.size(), widget);
        const QSizeF quad = VcVideoView::fitQuad(1920, 1080, widget.width(), widget.height());
        QCOMPARE(shown.view->quadExtent(), quad);
        // Picture edges in pixels, and a pixel either side of each.
        const int left = qRound((1 - quad.width()) / 2 * widget.width());
        const int top = qRound((1 - quad.height()) / 2 * widget.height());
        QCOMPARE(left == 0, bandsAboveAndBelow);
        QCOMPARE(top == 0, !bandsAboveAndBelow);
        const int midX = widget.width() / 2, midY = widget.height() / 2;
        QVERIFY(qGray(image.pixel(midX, midY)) > 250);
        if (bandsAboveAndBelow) {
            // The pixels right at the edge are skipped because scaling may blend them. With `top`
            // at 75, rows 73 and 526 must be black and rows 77 and 522 white.
            QVERIFY(qGray(image.pixel(midX, top - 2)) < 3);
            QVERIFY(qGray(image.pixel(midX, top + 2)) > 250);
            QVERIFY(qGray(image.pixel(midX, widget.height() - top + 1)) < 3);
            QVERIFY(qGray(image.pixel(midX, widget.height() - top - 3)) > 250);
        } else {
            QVERIFY(qGray(image.pixel(left - 2, midY)) < 3);
            QVERIFY(qGray(image.pixel(left + 2, midY)) > 250);
            QVERIFY(qGray(image.pixel(widget.width() - left + 1, midY)) < 3);
            QVERIFY(qGray(image.pixel(widget.width() - left - 3, midY)) > 250);
        }
        // Saves the picture for viewing only when the variable names a folder; the checks above
        // don't depend on it.
        if (!qEnvironmentVariableIsEmpty("DASHCAM_SCREENSHOT_DIR"))
            image.save(qEnvironmentVariable("DASHCAM_SCREENSHOT_DIR") + "/bands-" +
                       QString::number(widget.width()) + ".png");
    }

    void clearedState_drawsBlack_andKeepsOnlyTheLatestPicture()
    {
        Shown shown(160, 120);
        QVERIFY(shown.ok);
        // Nothing held yet: black.
        QVERIFY(qGray(shown.grab().pixel(80, 60)) < 3);
        destroyedPictures = 0;
        shown.view->updateYUV420P(makePicture(160, 120, 235, 128, 128));
        QVERIFY(qGray(shown.grab().pixel(80, 60)) > 250);
        shown.view->clearPicture();
        // Clearing releases the held picture at once instead of waiting for the next one.
        QCOMPARE(destroyedPictures, 1);
        QVERIFY(qGray(shown.grab().pixel(80, 60)) < 3);
        QVERIFY(!shown.view->saveJpeg(fixtures::tempPath("cleared.jpg")));
        QVERIFY(!QFile::exists(fixtures::tempPath("cleared.jpg")));
        // Delivered while cleared: held, not drawn, each replacing the one before.
        shown.view->updateYUV420P(makePicture(160, 120, 50, 128, 128));
        // The first of these two is dark grey and the second white, so the grab after resuming
        // shows which of them was kept. The count of 2 is the cleared picture and the grey one.
        shown.view->updateYUV420P(makePicture(160, 120, 235, 128, 128));
        QCOMPARE(destroyedPictures, 2);
        // Delivery alone must not end the cleared state; only resumePicture does.
        QVERIFY(qGray(shown.grab().pixel(80, 60)) < 3);
        shown.view->resumePicture();
        QVERIFY(qGray(shown.grab().pixel(80, 60)) > 250);
        // A null picture leaves none held.
        shown.view->updateYUV420P(nullptr);
        QCOMPARE(destroyedPictures, 3);
        QVERIFY(qGray(shown.grab().pixel(80, 60)) < 3);
    }

    void saveJpeg_writesTheHeldPicture()
    {
        // This view is never shown, so the still has to come from the picture it holds and not
        // from anything drawn in a window.
        VcVideoView view;
        const QString path = fixtures::tempPath("shot.jpg");
        QFile::remove(path); // written by the run for the other drawing
        QVERIFY(!view.saveJpeg(path));
        QVERIFY(!QFile::exists(path));
        view.updateYUV420P(makePicture(101, 51, 235, 128, 128));
        QVERIFY(view.saveJpeg(path));
        QImage shot(path);
        // The still has the picture's own size, whatever the size of the view.
        QCOMPARE(shot.size(), QSize(101, 51));
        QVERIFY(qGray(shot.pixel(50, 25)) > 240);
    }

    // Zoomed in, the view draws only the part shown, enlarged into the picture's place, and its
    // screenshot is that part at the picture's own size: both against ffmpeg's crop and scale.
    void zoomed_drawsThePartShown_andTheScreenshotTakesIt()
    {
        // 4× around three quarters across and down: a crop of whole pixels at (360, 216).
        const int w = 640, h = 384;
        Pattern pattern;
        QVERIFY(pattern.make(w, h));
        const QRect crop(360, 216, 160, 96);
        const QImage reference = pattern.reference(crop);
        QVERIFY(!reference.isNull());
        Shown shown(w, h);
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(pattern.picture());
        const double whole = psnr(shown.grab(), reference);
        QSignalSpy changed(shown.view, &VcVideoView::zoomChanged);
        shown.view->zoomBy(4, QPointF(w * 0.75, h * 0.75));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(shown.view->zoom().visible(), QRectF(0.5625, 0.5625, 0.25, 0.25));
        // The whole picture lies four times as large, its crop's corner at the view's corner.
        QCOMPARE(shown.view->pictureRect(), QRectF(-360 * 4, -216 * 4, w * 4, h * 4));
        const QImage zoomed = shown.grab();
        const double part = psnr(zoomed, reference);
        qInfo("zoomed view against ffmpeg's crop: %.1f dB (the whole picture: %.1f dB)", part,
              whole);
        QVERIFY2(part > 28 && part > whole + 10, qPrintable(QString::number(part)));

        const QString path = fixtures::tempPath("zoomed.jpg");
        QFile::remove(path);
        QVERIFY(shown.view->saveJpeg(path));
        const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(shot.size(), QSize(w, h));
        const double shotPsnr = psnr(shot, reference);
        qInfo("zoomed screenshot against ffmpeg's crop: %.1f dB", shotPsnr);
        QVERIFY2(shotPsnr > 28, qPrintable(QString::number(shotPsnr)));

        // Never over the recording it shows: refused, and the recording left whole.
        QVERIFY(!shown.view->saveJpeg(pattern.raw, {pattern.raw}));
        QFile raw(pattern.raw);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.readAll(), pattern.yuv);

        // Held through new pictures; reset draws the whole picture again.
        shown.view->updateYUV420P(pattern.picture());
        QCOMPARE(shown.view->zoom().scale(), 4.0);
        shown.view->resetZoom();
        const double reset = psnr(shown.grab(), pattern.reference(QRect(0, 0, w, h)));
        QVERIFY2(reset > 25, qPrintable(QString::number(reset)));
    }

    // Pictures of a few pixels, and odd sizes, at 8× in each corner: drawn inside the window
    // (the sanitizers watch the reads and writes) with a bounded converter.
    void zoomed_tinyAndOddPictures_drawWithinBounds_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("2 x 2") << QSize(2, 2);
        QTest::newRow("3 x 3") << QSize(3, 3);
        QTest::newRow("5 x 1") << QSize(5, 1);
        QTest::newRow("101 x 51") << QSize(101, 51);
        QTest::newRow("1918 x 1082 in a small window") << QSize(1918, 1082);
    }
    void zoomed_tinyAndOddPictures_drawWithinBounds()
    {
        QFETCH(QSize, picture);
        Shown shown(320, 200);
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(makePicture(picture.width(), picture.height(), 235, 128, 128));
        for (const QPointF corner : {QPointF(0, 0), QPointF(320, 0), QPointF(0, 200),
                                     QPointF(320, 200), QPointF(160, 100)}) {
            shown.view->resetZoom();
            shown.view->zoomBy(8, corner);
            const QImage image = shown.grab();
            QCOMPARE(image.size(), QSize(320, 200));
            // A picture to draw from (2 pixels at least each way) is white where it is shown.
            if (picture.width() >= 2 && picture.height() >= 2)
                QVERIFY(qGray(image.pixel(160, 100)) > 240);
        }
    }

    // The wheel zooms around the pointer; a drag pans once zoomed (the middle button always),
    // a click without movement does not.
    void wheelAndDrag_zoomAndPan()
    {
        const int w = 640, h = 360;
        Shown shown(w, h);
        QVERIFY(shown.ok);
        VcVideoView *view = shown.view;
        view->updateYUV420P(makePicture(w, h, 120, 128, 128));
        const QPointF at(100, 250);
        auto pictureAt = [&](const QPointF &p) {
            const QRectF r = view->pictureRect();
            return QPointF((p.x() - r.x()) / r.width(), (p.y() - r.y()) / r.height());
        };
        const QPointF before = pictureAt(at);
        QWheelEvent wheel(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
        const double scale = PictureZoom::kStep * PictureZoom::kStep;
        QVERIFY(qAbs(view->zoom().scale() - scale) < 1e-9);
        const QPointF after = pictureAt(at);
        QVERIFY(qAbs(after.x() - before.x()) < 1e-9 && qAbs(after.y() - before.y()) < 1e-9);

        // A click: no pan.
        const QRectF still = view->zoom().visible();
        sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(view->zoom().visible(), still);
        // A drag of 50 pixels to the right: the picture follows the pointer.
        sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        for (int dx = 10; dx <= 50; dx += 10)
            sendMouse(view, QEvent::MouseMove, at + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at + QPointF(50, 0), Qt::LeftButton,
                  Qt::NoButton);
        const double moved = (still.left() - view->zoom().visible().left()) * w * scale;
        QVERIFY2(qAbs(moved - 50) < 1e-6, qPrintable(QString::number(moved)));
        // The middle button pans up and down too.
        const double top = view->zoom().visible().top();
        sendMouse(view, QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
        sendMouse(view, QEvent::MouseMove, at + QPointF(0, -30), Qt::NoButton, Qt::MiddleButton);
        sendMouse(view, QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton);
        QVERIFY(view->zoom().visible().top() > top);
        // Out again, past 1×: the whole picture; a drag then pans nothing.
        QWheelEvent out(at, view->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -1200),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &out);
        QCOMPARE(view->zoom().visible(), QRectF(0, 0, 1, 1));
    }

    // Brightness, contrast and gamma in each way of drawing; black without a picture stays
    // black however bright.
    void colourAdjust_isDrawn_data()
    {
        QTest::addColumn<double>("brightness");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<double>("gamma");
        QTest::newRow("neutral") << 0.0 << 1.0 << 1.0;
        QTest::newRow("brighter") << 0.2 << 1.0 << 1.0;
        QTest::newRow("more contrast") << 0.0 << 1.8 << 1.0;
        QTest::newRow("gamma for a night clip") << 0.05 << 1.2 << 2.2;
        QTest::newRow("darker and flatter") << -0.2 << 0.6 << 1.0;
        QTest::newRow("every control at its end") << 0.5 << 2.0 << 0.5;
    }
    void colourAdjust_isDrawn()
    {
        QFETCH(double, brightness);
        QFETCH(double, contrast);
        QFETCH(double, gamma);
        const ColourAdjust adjust{brightness, contrast, gamma};
        Shown shown(320, 180);
        QVERIFY(shown.ok);
        shown.view->setColourAdjust(adjust);
        QVERIFY(qGray(shown.grab().pixel(160, 90)) == 0);
        // Dark and mid grey, and two colours well inside what RGB holds: each channel as drawn
        // at neutral, through the adjustment's formula.
        // A step of rounding at neutral grows by the curve's steepest slope.
        const int tolerance = qMax(3, qCeil(1.5 * contrast / qMin(gamma, 1.0)));
        const int colours[][3] = {
            {40, 128, 128}, {126, 128, 128}, {100, 110, 150}, {180, 150, 100}};
        for (const auto &c : colours) {
            shown.view->updateYUV420P(
                makePicture(320, 180, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])));
            shown.view->setColourAdjust(ColourAdjust());
            const QRgb plain = shown.grab().pixel(160, 90);
            shown.view->setColourAdjust(adjust);
            const QRgb got = shown.grab().pixel(160, 90);
            auto expect = [&](int v) { return qRound(adjust.apply(v / 255.0) * 255); };
            const QRgb expected =
                qRgb(expect(qRed(plain)), expect(qGreen(plain)), expect(qBlue(plain)));
            QVERIFY2(channelError(got, expected) <= tolerance,
                     qPrintable(QString("YUV %1 %2 %3: %4, expected %5")
                                    .arg(c[0])
                                    .arg(c[1])
                                    .arg(c[2])
                                    .arg(got, 0, 16)
                                    .arg(expected, 0, 16)));
        }
        shown.view->updateYUV420P(makePicture(320, 180, 126, 128, 128));
        // The screenshot is adjusted as shown.
        const QString path = fixtures::tempPath("adjusted.jpg");
        QFile::remove(path);
        QVERIFY(shown.view->saveJpeg(path));
        const int expected = qRound(adjust.apply(128 / 255.0) * 255);
        QVERIFY(qAbs(qGray(QImage(path).pixel(160, 90)) - expected) <= 3);
    }

    // Pictures handed over from another thread faster than the GUI thread takes them: only
    // the latest is kept (those it replaced are freed at once), drawn at the GUI thread's
    // turn, and none leaks when the view goes before its turn comes.
    void pictures_crossFromAnotherThread_onlyTheLatest_andNoneLeaks()
    {
        destroyedPictures = 0;
        {
            Shown shown(160, 120);
            QVERIFY(shown.ok);
            std::thread presenter([&] {
                for (int i = 0; i < 9; ++i)
                    shown.view->showPicture(makePicture(160, 120, 16, 128, 128));
                shown.view->showPicture(makePicture(160, 120, 235, 128, 128));
            });
            presenter.join();
            QCOMPARE(destroyedPictures, 9); // replaced before the GUI thread ran
            QTRY_VERIFY(qGray(shown.grab().pixel(80, 60)) > 250);
            QCOMPARE(destroyedPictures, 9);
            // Handed over, then the view goes before the GUI thread takes it.
            std::thread late([&] { shown.view->showPicture(makePicture(160, 120, 16, 128, 128)); });
            late.join();
        }
        QCOMPARE(destroyedPictures, 11);
    }

    void newContext_rebuildsTheGLObjects()
    {
        Shown shown(160, 120);
        QVERIFY(shown.ok);
        shown.view->updateYUV420P(makePicture(160, 120, 235, 128, 128));
        QVERIFY(qGray(shown.grab().pixel(80, 60)) > 250);
        // Moving the view into another window, as a full-screen switch does, gives it a new
        // context where windows do not share one; the old one's objects go with it.
        const char *lateAttribute = "Attribute Qt::AA_ShareOpenGLContexts must be set before "
                                    "QCoreApplication is created.";
        // Has to come before setAttribute, which prints the warning because the application
        // already exists.
        QTest::ignoreMessage(QtWarningMsg, lateAttribute);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
        // A guard puts the attribute back even when a check below fails and returns. The message
        // is announced again because each announcement covers only one warning.
        const auto restore = qScopeGuard([lateAttribute] {
            QTest::ignoreMessage(QtWarningMsg, lateAttribute);
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
        });
        QWidget other;
        other.resize(160, 120);
        auto *layout = new QVBoxLayout(&other);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to this layout makes `other` its parent, so the first window no longer
        // owns it while `shown.view` still points to it.
        layout->addWidget(shown.view);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // No picture has been delivered since the move, so the white one must be drawn again from
        // what the view holds.
        QVERIFY(qGray(shown.view->grabFramebuffer().pixel(80, 60)) > 250);
        // A dark picture after the move shows that the new context also takes fresh pictures and
        // isn't just repeating the old one.
        shown.view->updateYUV420P(makePicture(160, 120, 16, 128, 128));
        QVERIFY(qGray(shown.view->grabFramebuffer().pixel(80, 60)) < 3);
        // Deleting a child widget takes it out of its parent, so `other` won't delete it a second
        // time. If a check above returns early, `other` deletes it instead.
        delete shown.view;
    }
};

DASHCAM_TEST_MAIN_EACH_DRAWING(TestVcVideoView)
#include "tst_vcvideoview.moc"
