// The car's telemetry burned into a re-encoded export: the overlay's line, drawn only where a
// sample has the car's state, and a generated Tesla clip exported with it, its corner changed
// and the rest of the picture as the source's; a clip without telemetry gets nothing there.
// test-timeout: 240
#include "export/OverlayPainter.h"
#include "fixtures/Fixtures.h"
#include "fixtures/TeslaFixtures.h"
#include "fixtures/TestMain.h"

#include <QFile>
#include <QProcess>

#include <cmath>

namespace {

constexpr int kWidth = 320, kHeight = 240;

TrackSample carSample()
{
    TrackSample s;
    s.valid = true;
    s.latitude = 37.77;
    s.longitude = -122.42;
    s.time = 0;
    s.setGear(CarGear::Drive);
    s.setCarSwitch(BlinkerLeft, 1);
    s.setCarSwitch(BlinkerRight, 0);
    s.setCarSwitch(Brake, 1);
    s.setPedal(0.25f);
    s.steeringDeg = -12.4;
    s.setAutopilot(CarAutopilot::Tacc);
    return s;
}

// The first picture of a file as grey levels, kWidth × kHeight.
QByteArray firstPicture(const QString &path)
{
    QByteArray out, err;
    if (fixtures::runTool(fixtures::ffmpegTool(),
                          {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "gray", "-"},
                          &out, &err) != 0)
        qWarning("%s", err.constData());
    return out;
}

// The mean difference of two pictures over a box.
double difference(const QByteArray &a, const QByteArray &b, const QRect &box)
{
    if (a.size() != kWidth * kHeight || b.size() != a.size())
        return -1;
    double sum = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            sum += std::abs(int(quint8(a[y * kWidth + x])) - int(quint8(b[y * kWidth + x])));
    return sum / (box.width() * box.height());
}

// The program itself, with the test's environment (its sanitizer preloads included, which
// the tools' runner leaves out).
int exportClip(const QString &clip, const QString &out, QByteArray *err)
{
    QProcess process;
    process.start(DASHCAM_BINARY_DIR "/dashcam-player",
                  {"--export-clip", out, "--from", "0", "--to", "0.5", "--reencode", "--overlay",
                   "telemetry", clip});
    if (!process.waitForFinished(120000))
        return -1;
    *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestTelemetryOverlay : public QObject
{
    Q_OBJECT
private slots:
    void list_namesTheItem()
    {
        OverlayOptions options;
        QString error;
        QVERIFY(parseOverlayList("telemetry", options, &error));
        QCOMPARE(options.items.size(), 1);
        QCOMPARE(options.items[0].kind, OverlayItem::Telemetry);
        QCOMPARE(options.items[0].corner, Corner::BottomLeft);
        QVERIFY(parseOverlayList("speed,telemetry:tr", options, &error));
        QCOMPARE(options.items[1].corner, Corner::TopRight);
        QVERIFY(!parseOverlayList("telemetrie", options, &error));
        QVERIFY2(error.contains("telemetry,"), qPrintable(error));
    }

    // The line says what the car said and nothing it did not; a sample without the car's state
    // draws nothing at all.
    void line_andWhereItIsDrawn()
    {
        const TrackSample car = carSample();
        QCOMPARE(OverlayPainter::telemetryText(car),
                 QString::fromUtf8("D   ◀ ▷   pedal 25 %   BRAKE   wheel -12°   TACC"));
        TrackSample some = carSample();
        some.setCarSwitch(Brake, 0);
        some.setCarSwitch(BlinkerLeft, -1);
        some.setCarSwitch(BlinkerRight, -1);
        some.setPedal(std::nanf(""));
        some.setAutopilot(CarAutopilot(9));
        QCOMPARE(OverlayPainter::telemetryText(some),
                 QString::fromUtf8("D   wheel -12°   Autopilot 9"));
        TrackSample plain;
        plain.valid = true;
        QCOMPARE(OverlayPainter::telemetryText(plain), QString());

        OverlayOptions options;
        QVERIFY(parseOverlayList("telemetry:br", options, nullptr));
        const OverlayPainter painter(options, {});
        QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        OverlayMoment moment;
        moment.fix = &plain;
        QVERIFY(painter.paint(picture, moment).isEmpty());
        moment.fix = nullptr;
        QVERIFY(painter.paint(picture, moment).isEmpty());
        moment.fix = &car;
        const QVector<QRect> drawn = painter.paint(picture, moment);
        QCOMPARE(drawn.size(), 1);
        QVERIFY(drawn[0].right() < kWidth && drawn[0].bottom() < kHeight);
        QVERIFY(drawn[0].center().x() > kWidth / 2 && drawn[0].center().y() > kHeight / 2);
        QVERIFY(qAlpha(picture.pixel(drawn[0].center())) > 0);
    }

    // A Tesla clip exported with the overlay: its bottom left corner carries the line, the
    // middle of the picture is the source's. The same clip without telemetry keeps its corner.
    void export_burnsTheTelemetryIn()
    {
        teslafixtures::Clip clip;
        clip.width = kWidth;
        clip.height = kHeight;
        clip.pictures = 36;
        teslafixtures::Clip none = clip;
        none.payloadOf = [](int) { return QByteArray(); };
        const QString tesla = fixtures::tempPath("2026-11-01_20-20-00-front.mp4");
        const QString plain = fixtures::tempPath("2026-11-01_20-21-00-front.mp4");
        QString why;
        QVERIFY2(teslafixtures::makeClip(clip, tesla, &why), qPrintable(why));
        QVERIFY2(teslafixtures::makeClip(none, plain, &why), qPrintable(why));

        const QRect corner(6, kHeight - 16, 120, 10); // where the line's first words are
        const QRect middle(60, 80, 200, 80);
        QByteArray err;
        const QString withOut = fixtures::tempPath("tesla-telemetry.mp4");
        QVERIFY2(exportClip(tesla, withOut, &err) == 0, err.constData());
        const QByteArray source = firstPicture(tesla), burned = firstPicture(withOut);
        QVERIFY2(difference(source, burned, corner) > 20,
                 qPrintable(QString::number(difference(source, burned, corner))));
        QVERIFY2(difference(source, burned, middle) < 8,
                 qPrintable(QString::number(difference(source, burned, middle))));

        const QString plainOut = fixtures::tempPath("plain-telemetry.mp4");
        QVERIFY2(exportClip(plain, plainOut, &err) == 0, err.constData());
        const QByteArray plainSource = firstPicture(plain), untouched = firstPicture(plainOut);
        QVERIFY2(difference(plainSource, untouched, corner) < 8,
                 qPrintable(QString::number(difference(plainSource, untouched, corner))));
        // For a look: DASHCAM_SCREENSHOTS names a folder to keep the picture in.
        const QString keep = qEnvironmentVariable("DASHCAM_SCREENSHOTS");
        if (!keep.isEmpty())
            fixtures::runTool(fixtures::ffmpegTool(),
                              {"-v", "error", "-y", "-i", withOut, "-frames:v", "1",
                               keep + "/telemetry-overlay.png"});
    }
};

DASHCAM_TEST_MAIN(TestTelemetryOverlay)
#include "tst_telemetryoverlay.moc"
