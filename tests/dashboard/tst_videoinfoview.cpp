// The information panel: time texts, slider position, seeking by drag, click and release,
// the ignored wheel, the layout, and the drive readouts (statistics, position, speed unit,
// language change).
#include "config/VcConfigure.h"
#include "dashboard/QMeter.h"
#include "dashboard/VcSlider.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/TestMain.h"
#include "gps/Geodesy.h"
#include "settings/VcLanguage.h"

#include <QLCDNumber>
#include <QLabel>
#include <QSignalSpy>
#include <QStyleOptionSlider>

namespace {

// The time field is not set, so the position tests below place samples by their index within the
// length, not by a time of their own.
TrackSample sample(double latitude, double longitude, double speed, bool valid = true)
{
    TrackSample s;
    s.valid = valid;
    s.latitude = latitude;
    s.longitude = longitude;
    s.speedKmh = speed;
    return s;
}

Track trackOf(const QVector<TrackSample> &samples)
{
    Track t;
    t.samples = samples;
    return t;
}

// Three samples 0.001 degree of longitude apart at latitude 22.5.
QVector<TrackSample> threeSamples(bool middleValid = true)
{
    return {sample(22.5, 114.000, 10), sample(22.5, 114.001, 20, middleValid),
            sample(22.5, 114.002, 30)};
}

// For a move, button is NoButton and buttons holds what stays pressed; for a release, button is
// the one let go and buttons is empty. sendEvent() delivers synchronously, so a caller can check
// the result on its next line.
void send(QWidget *target, QEvent::Type type, int x, Qt::MouseButton button,
          Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(x, target->height() / 2), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The horizontal centre of the slider's handle, as the style draws it.
int handleCentre(QSlider *slider)
{
    // The option is filled by hand because QSlider's own initStyleOption() is protected. Range and
    // position must be copied, or the style would place the handle for a different value.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center()
        .x();
}

} // namespace

// Tests reach the panel's children by object name, so a renamed child in the panel needs the same
// change here. Each test and each data row starts with a new panel from init().
class TestVideoInfoView : public QObject
{
    Q_OBJECT

    VideoInfoView *panel = nullptr;
    // Records videoTimeChanged, the panel's seek request. It is bound to one panel object and so
    // has to be made anew whenever makePanel() replaces the panel.
    QSignalSpy *seeks = nullptr;

    QLabel *label(const char *name) { return panel->findChild<QLabel *>(name); }
    QLCDNumber *readout(const QString &name)
    {
        return panel->findChild<QLCDNumber *>(name + "Readout");
    }
    QString caption(const QString &name)
    {
        return panel->findChild<QLabel *>(name + "Caption")->text();
    }
    VcSlider *slider() { return panel->findChild<VcSlider *>("slider"); }
    QMeter *gauge() { return panel->findChild<QMeter *>("gauge"); }

    // speedUnit 0 means km/h and 1 mph. The setting is written first because the panel reads it
    // while being constructed. The width decides the slider's pixels: 200 on the left and two
    // labels of 50 go off, so 980 leaves 680 and 520 leaves 220.
    void makePanel(int speedUnit, int width = 980)
    {
        VcConfigure().setInt("Speed", speedUnit);
        // Both pointers may be null on the first call, which delete accepts.
        delete seeks;
        delete panel;
        panel = new VideoInfoView(nullptr);
        panel->resize(width, 200);
        seeks = new QSignalSpy(panel, &VideoInfoView::videoTimeChanged);
    }

private slots:
    // The language is shared static state, and some tests below load real tables. Resetting it
    // here keeps their words out of the next test's captions.
    void init()
    {
        VcLanguage::setRoot(QString());
        VcLanguage::load("none"); // no table: captions show their keys
        makePanel(0);
    }

    void cleanup()
    {
        delete seeks;
        // The pointers must be null again, since the next init() calls makePanel(), which deletes
        // whatever they hold.
        seeks = nullptr;
        delete panel;
        panel = nullptr;
    }

    void timeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        QTest::newRow("0.49") << 0.49 << "00:00";
        // Rounding comes before the split into fields: 59.6 becomes 60 and carries into the
        // minutes, giving 01:00 and not 00:60.
        QTest::newRow("59.6 rounds up") << 59.6 << "01:00";
        QTest::newRow("65.4") << 65.4 << "01:05";
        // 3599.4 rounds to 3599, so the hour field does not appear yet; it does from 3600 on.
        QTest::newRow("3599.4 stays below the hour") << 3599.4 << "59:59";
        QTest::newRow("3600") << 3600.0 << "01:00:00";
        QTest::newRow("3725.2") << 3725.2 << "01:02:05";
        QTest::newRow("100 hours") << 360000.0 << "100:00:00";
    }

    void timeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(VideoInfoView::timeText(seconds), text);
    }

    void updateTime_movesSlider_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("position");
        // The slider position is current * 99 / duration, cut down to a whole number: 100 * 99 /
        // 200 = 49.5 gives 49.
        QTest::newRow("100 of 200 s truncates 49.5") << 100.0 << 200.0 << 49;
        QTest::newRow("end") << 200.0 << 200.0 << 99;
        // Past the end the slider stops at 99, while the current label still shows the time as
        // given, here 05:00.
        QTest::newRow("beyond the end") << 300.0 << 200.0 << 99;
        // Without a length there is nothing to divide by, and the slider stays at 0.
        QTest::newRow("no length") << 5.0 << 0.0 << 0;
    }

    void updateTime_movesSlider()
    {
        QFETCH(double, current);
        QFETCH(double, duration);
        QFETCH(int, position);
        // The scale runs to 99, which is the factor behind the expected positions and seek times
        // throughout these tests.
        QCOMPARE(slider()->maximum(), 99);
        panel->updateTime(current, duration);
        QCOMPARE(slider()->value(), position);
        QCOMPARE(label("currentLabel")->text(), VideoInfoView::timeText(current));
        QCOMPARE(label("totalLabel")->text(), VideoInfoView::timeText(duration));
    }

    void updateTime_ignoresInvalidTimes_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("duration");
        // One bad argument discards the whole update, even if the other one is valid.
        QTest::newRow("negative position") << -1.0 << 200.0;
        QTest::newRow("negative length") << 10.0 << -200.0;
        QTest::newRow("NaN position") << qQNaN() << 200.0;
        QTest::newRow("infinite length") << 10.0 << qInf();
    }

    void updateTime_ignoresInvalidTimes()
    {
        QFETCH(double, current);
        QFETCH(double, duration);
        // A single sample covers the whole length, so the gauge shows 50 after the valid update
        // and any change comes from the bad one.
        panel->setCameraTrack(trackOf({sample(39.9, 116.4, 50)}));
        // This sets the state that must survive: 30 * 99 / 60 = 49.5 puts the slider at 49.
        panel->updateTime(30, 60);
        panel->updateTime(current, duration);
        QCOMPARE(label("currentLabel")->text(), QString("00:30"));
        QCOMPARE(label("totalLabel")->text(), QString("01:00"));
        QCOMPARE(slider()->value(), 49);
        QCOMPARE(gauge()->value(), 50.0);
    }

    void drag_changesLabelsAndSeeksOnlyOnRelease()
    {
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->updateTime(100, 200);
        QCOMPARE(slider()->value(), 49);
        QSignalSpy pressed(slider(), &QSlider::sliderPressed);

        // The press has to hit the handle itself to begin a drag; a press far from it jumps
        // instead and emits no sliderPressed. The centre is asked of the style because handle
        // sizes differ between styles.
        const int x = handleCentre(slider());
        send(slider(), QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);

        // While held, position updates change the labels but not the slider.
        panel->updateTime(150, 200);
        // Without the hold, 150 * 99 / 200 = 74.25 would have moved the slider to 74 and torn the
        // handle from the pointer.
        QCOMPARE(slider()->value(), 49);
        QCOMPARE(label("currentLabel")->text(), QString("02:30"));

        send(slider(), QEvent::MouseMove, x + 100, Qt::NoButton, Qt::LeftButton);
        const int dragged = slider()->value();
        // 100 pixels of a 680 pixel slider are about 14 positions, so the value should end up
        // above 60. The exact number depends on the handle's width in the current style, hence the
        // loose bound.
        QVERIFY(dragged > 55);
        // During the drag the label previews the time under the handle: position 63, for example,
        // is 63 * 200 / 99 = 127.3 s, shown as 02:07.
        QCOMPARE(label("currentLabel")->text(), VideoInfoView::timeText(dragged * 200.0 / 99));
        QCOMPARE(seeks->count(), 0);

        send(slider(), QEvent::MouseButtonRelease, x + 100, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(seeks->count(), 1);
        // The seek carries the time computed from the slider position, not the pointer's exact
        // place, so it falls on one of the 100 steps.
        QCOMPARE(seeks->at(0).at(0).toDouble(), 200.0 * dragged / 99);
        QVERIFY(!slider()->isSliderDown());

        // Released: updates move the slider again and the label shows the real time.
        panel->updateTime(100, 200);
        QCOMPARE(slider()->value(), 49);
        QCOMPARE(label("currentLabel")->text(), QString("01:40"));
    }

    void click_farFromHandle_jumpsAndReleaseSeeks()
    {
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // The slider starts at 0, so the click at position 30 is well away from the handle.
        panel->updateTime(0, 200);
        QSignalSpy pressed(slider(), &QSlider::sliderPressed);
        const int width = slider()->width();
        // The pixel arithmetic below holds for this width alone, so a changed layout is reported
        // here first.
        QCOMPARE(width, 680);

        const int x = 207; // 207 * 99 / 680 = 30.1
        send(slider(), QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(slider()->value(), 30);
        // The jump sets the value without the framework's own press, so sliderPressed stays
        // silent, and the seek waits for the release.
        QCOMPARE(pressed.count(), 0);
        QCOMPARE(seeks->count(), 0);
        send(slider(), QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(seeks->count(), 1);
        QCOMPARE(seeks->at(0).at(0).toDouble(), 200.0 * 30 / 99);
    }

    void click_farOutside_jumpsToTheNearerEnd()
    {
        // Positions no pointer can have still land on an end of the scale.
        const struct
        {
            // A double, because QPointF can carry values that do not fit an int; converting them
            // to a position without a limit first would be undefined behaviour.
            double x;
            int value;
        } cases[] = {{1e30, 99}, {-1e30, 0}, {qInf(), 99}, {qQNaN(), 50}};
        for (const auto &c : cases) {
            // 101.1 * 99 / 200 = 50.04 gives 50, where a plain 100 would give 49. Starting each
            // round in the middle makes a jump to either end visible, and the NaN row expects this
            // same 50.
            panel->updateTime(101.1, 200); // slider at 50
            // The event is built here because send() takes an int x.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.x, 10), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider(), &press);
            QVERIFY2(slider()->value() == c.value, qPrintable(QString::number(c.x)));
            // The release ends the press, so that the next round's updateTime() can move the
            // slider again.
            send(slider(), QEvent::MouseButtonRelease, 0, Qt::LeftButton, Qt::NoButton);
        }
    }

    void click_nearHandle_isAnOrdinaryPress()
    {
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->updateTime(101.1, 200); // slider at 50
        QCOMPARE(slider()->value(), 50);

        // 10 positions away (60 * 680 / 99 = 412.1): the framework's press runs, here a page
        // step on the groove; it must stop with the release, not run on to the end.
        const int x = 413;
        // Guards the choice of x: 413 * 99 / 680 = 60.1 is position 60, ten from the handle,
        // whereas 412 would give 59.
        QCOMPARE(qint64(x) * 99 / 680 - 50, qint64(10));
        send(slider(), QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
        const int afterPress = slider()->value();
        // How far a press on the groove moves is up to the style, so the test accepts anything
        // from no move to the clicked position.
        QVERIFY(afterPress >= 50 && afterPress <= 60);
        send(slider(), QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton);
        // The framework's press also ends in a single seek on release, like the jump of a distant
        // click.
        QCOMPARE(seeks->count(), 1);
        QTest::qWait(800); // longer than the framework's auto-repeat delay
        // A repeat timer left running after the release would have moved the value during the wait
        // and perhaps sent further seeks.
        QCOMPARE(slider()->value(), afterPress);
        QCOMPARE(seeks->count(), 1);
    }

    // An angle delta of 120 is one notch of an ordinary wheel. Leaving the event unaccepted lets
    // Qt pass it on to the parent widget.
    void wheel_neverMovesSlider()
    {
        panel->updateTime(100, 200);
        QWheelEvent wheel(QPointF(100, 10), QPointF(100, 10), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider(), &wheel);
        QCOMPARE(slider()->value(), 49);
        QVERIFY(!wheel.isAccepted());
    }

    // No updateTime() came before, so the length is 0. Whatever position the click gives, position
    // * 0 / 99 is 0, and the seek must be a real 0 rather than NaN.
    void releaseWithoutLength_seeksToZero()
    {
        send(slider(), QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton);
        send(slider(), QEvent::MouseButtonRelease, 400, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(seeks->count(), 1);
        QCOMPARE(seeks->at(0).at(0).toDouble(), 0.0);
        QCOMPARE(label("currentLabel")->text(), QString("00:00"));
    }

    void layout520()
    {
        makePanel(0, 520);
        // Rectangles are x, y, width, height. The gauge is a square of 190 with a margin of 5 in
        // the 200 pixel height; the three readout columns start at 200, 310 and 420, each 100 wide
        // with a gap of 10. The slider takes what the two time labels leave: 520 - 200 - 50 - 50 =
        // 220.
        const QHash<QString, QRect> expected = {
            {"gauge", {5, 5, 190, 190}},
            {"latitudeCaption", {200, 0, 100, 30}},
            {"latitudeReadout", {200, 30, 100, 50}},
            {"longitudeCaption", {310, 0, 100, 30}},
            {"longitudeReadout", {310, 30, 100, 50}},
            {"distanceCaption", {420, 0, 100, 30}},
            {"distanceReadout", {420, 30, 100, 50}},
            {"speedCaption", {200, 80, 100, 30}},
            {"speedReadout", {200, 110, 100, 50}},
            {"maxSpeedCaption", {310, 80, 100, 30}},
            {"maxSpeedReadout", {310, 110, 100, 50}},
            {"averageSpeedCaption", {420, 80, 100, 30}},
            {"averageSpeedReadout", {420, 110, 100, 50}},
            {"currentLabel", {200, 170, 50, 30}},
            {"slider", {250, 170, 220, 30}},
            {"totalLabel", {470, 170, 50, 30}},
        };
        // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is
        // compared after that.
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            auto *child = panel->findChild<QWidget *>(it.key());
            QVERIFY2(child, qPrintable(it.key()));
            QCOMPARE(child->geometry(), it.value());
        }
        // QRect::right() is left + width - 1, so 250 + 220 - 1 = 469, one less than where
        // totalLabel begins.
        QCOMPARE(slider()->geometry().right(), 469);
    }

    void construction_configuresReadoutsAndGauge()
    {
        // The two arrays belong together by index, so an entry added to one needs its partner in
        // the other and a larger loop bound.
        const int digits[] = {10, 10, 4, 4, 4, 5};
        const char *names[] = {"latitude", "longitude",    "speed",
                               "maxSpeed", "averageSpeed", "distance"};
        for (int i = 0; i < 6; ++i) {
            QLCDNumber *lcd = readout(names[i]);
            QCOMPARE(lcd->digitCount(), digits[i]);
            // The colour is set for all three palette groups; otherwise the digits would change
            // colour when the window loses focus or is disabled.
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                QCOMPARE(lcd->palette().color(group, QPalette::WindowText),
                         QColor(0, 150, 214, 255));
        }
        // Scaled to the unit: 0-260 km/h (0-160 mph).
        QCOMPARE(gauge()->maxValue(), 260.0);
        QCOMPARE(gauge()->foreground(), QColor(Qt::black));
        QCOMPARE(gauge()->background(), QColor(Qt::white));
        QCOMPARE(gauge()->font().pointSize(), 5);
        QCOMPARE(gauge()->units(), VcLanguage::translate("KM/H"));
        QCOMPARE(gauge()->label(), VcLanguage::translate("current_speed"));
        QCOMPARE(gauge()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(gauge()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // init() loaded no language table, so the captions are the bare keys, and the unit is
        // appended to the distance key outside the translation.
        QCOMPARE(caption("latitude"), QString("current_latitude"));
        QCOMPARE(caption("longitude"), QString("current_longitude"));
        QCOMPARE(caption("speed"), QString("current_speed"));
        QCOMPARE(caption("maxSpeed"), QString("max_speed"));
        QCOMPARE(caption("averageSpeed"), QString("average_speed"));
        QCOMPARE(caption("distance"), QString("total_distance (Km)"));
    }

    void speedSetting_missingOrNotANumber_meansMph()
    {
        {
            // The block ends this VcConfigure object's life before the panel is built and reads
            // the setting.
            VcConfigure config;
            config.setString("Speed", "fast");
        }
        delete panel;
        // Built directly and not by makePanel(), which would overwrite the text "fast" with a
        // number.
        panel = new VideoInfoView(nullptr);
        QCOMPARE(gauge()->units(), VcLanguage::translate("MPH"));
        QCOMPARE(gauge()->maxValue(), 160.0);
        QCOMPARE(caption("distance"), QString("total_distance (mile)"));
    }

    void statistics_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("middleValid");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("distance");
        // Two legs are added because the distance follows the samples one by one, not the straight
        // line from first to last.
        const double km = distanceKm(sample(22.5, 114.000, 0), sample(22.5, 114.001, 0)) +
                          distanceKm(sample(22.5, 114.001, 0), sample(22.5, 114.002, 0));
        QTest::newRow("km/h") << 0 << true << 30.0 << 20.0 << km;
        // Speeds and distance use the same factor: 30 * 0.6213712 = 18.641136 and 20 * 0.6213712 =
        // 12.427424.
        QTest::newRow("mph") << 1 << true << 18.641136 << 12.427424 << km * 0.6213712;
        // The one distance along a track bridges a no-fix row: the car drove on.
        QTest::newRow("invalid middle is bridged")
            << 0 << false << 30.0 << 20.0
            << distanceKm(sample(22.5, 114.000, 0), sample(22.5, 114.002, 0));
    }

    void statistics()
    {
        QFETCH(int, unit);
        QFETCH(bool, middleValid);
        QFETCH(double, maximum);
        QFETCH(double, average);
        QFETCH(double, distance);
        makePanel(unit);
        // No updateTime() is needed: maximum, average and distance belong to the whole track and
        // appear as soon as it is set.
        panel->setCameraTrack(trackOf(threeSamples(middleValid)));
        QCOMPARE(readout("maxSpeed")->value(), maximum);
        QCOMPARE(readout("averageSpeed")->value(), average);
        QCOMPARE(readout("distance")->value(), distance);
        // The expected distance comes from distanceKm() itself, so this checks it against a figure
        // worked out separately: 0.002 degree * 111.2 km * cos(22.5°) is about 0.2055 km.
        QVERIFY(qAbs(distance - 0.2055 * (unit == 1 ? 0.6213712 : 1)) < 0.0005);
    }

    // One sample has no leg, so its distance is 0 while maximum and average equal its speed. An
    // empty track must replace those numbers with zeros, with no division by the sample count of
    // 0.
    void statistics_oneSampleAndEmpty()
    {
        panel->setCameraTrack(trackOf({sample(22.5, 114.0, 42)}));
        QCOMPARE(readout("maxSpeed")->value(), 42.0);
        QCOMPARE(readout("averageSpeed")->value(), 42.0);
        QCOMPARE(readout("distance")->value(), 0.0);

        panel->setCameraTrack(trackOf({}));
        QCOMPARE(readout("maxSpeed")->value(), 0.0);
        QCOMPARE(readout("averageSpeed")->value(), 0.0);
        QCOMPARE(readout("distance")->value(), 0.0);
    }

    void position_showsSampleOfTime_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("index");
        // The index is current * 3 / duration, cut down: 10 * 3 / 30 = 1, and 19.99 * 3 / 30 =
        // 1.999 is still 1.
        QTest::newRow("start") << 0.0 << 30.0 << 0;
        QTest::newRow("middle") << 10.0 << 30.0 << 1;
        QTest::newRow("just before the last third") << 19.99 << 30.0 << 1;
        // At the very end the formula gives 3, one past the last sample, so it has to be held at
        // 2. A position beyond the length is held the same way.
        QTest::newRow("current equals duration") << 30.0 << 30.0 << 2;
        QTest::newRow("beyond the end") << 45.0 << 30.0 << 2;
        QTest::newRow("no length") << 12.0 << 0.0 << 0;
    }

    void position_showsSampleOfTime()
    {
        QFETCH(double, current);
        QFETCH(double, duration);
        QFETCH(int, index);
        // The last sample has negative coordinates to show that the readouts keep the sign for
        // south and west.
        const QVector<TrackSample> track = {sample(22.1, 114.1, 10), sample(22.2, 114.2, 20),
                                            sample(-22.3, -114.3, 30)};
        panel->setCameraTrack(trackOf(track));
        panel->updateTime(current, duration);
        QCOMPARE(readout("latitude")->value(), track[index].latitude);
        QCOMPARE(readout("longitude")->value(), track[index].longitude);
        QCOMPARE(readout("speed")->value(), track[index].speedKmh);
        QCOMPARE(gauge()->value(), track[index].speedKmh);
    }

    void position_invalidSample_zeroesReadoutsKeepsGauge()
    {
        panel->setCameraTrack(trackOf(threeSamples(false)));
        // The first sample is valid and puts 10 on the gauge, so the next step can tell a kept
        // needle from one that fell to 0.
        panel->updateTime(0, 30);
        QCOMPARE(gauge()->value(), 10.0);
        // 10 * 3 / 30 = 1 selects the sample without a fix. Its speed of 20 must not reach the
        // gauge either.
        panel->updateTime(10, 30);
        QCOMPARE(readout("latitude")->value(), 0.0);
        QCOMPARE(readout("longitude")->value(), 0.0);
        QCOMPARE(readout("speed")->value(), 0.0);
        QCOMPARE(gauge()->value(), 10.0);
    }

    void position_inMph()
    {
        makePanel(1);
        panel->setCameraTrack(trackOf(threeSamples()));
        // 29 * 3 / 30 = 2.9 selects the last sample, 30 km/h, which is about 18.64 mph on both
        // readout and gauge.
        panel->updateTime(29, 30);
        QCOMPARE(readout("speed")->value(), 30 * 0.6213712);
        QCOMPARE(gauge()->value(), 30 * 0.6213712);
    }

    void hostileTrack_neverBreaksTheReadouts()
    {
        // Numbers a broken or hostile subtitle text can put into a sample.
        const double nan = qQNaN();
        const double inf = qInf();
        panel->setCameraTrack(trackOf({sample(nan, nan, nan), sample(inf, -inf, inf),
                                       sample(1e308, 1e308, -1e308), sample(91, 181, -5)}));
        // With four samples in 4 s, the times 0 to 3 visit each bad sample once. 1e-300 comes with
        // a length of 1e-310, whose quotient is 1e10, and 1e300 goes far beyond any index; both
        // must be limited before they become an integer.
        for (double t : {0.0, 1.0, 2.0, 3.0, 1e-300, 1e300})
            panel->updateTime(t, t == 1e-300 ? 1e-310 : 4.0);
        // A comparison with NaN is false, so these two checks also fail if NaN has reached the
        // gauge.
        QVERIFY(gauge()->value() >= gauge()->minValue());
        QVERIFY(gauge()->value() <= gauge()->maxValue());
        // grab() makes the gauge paint itself, so the drawing code runs with the value these
        // samples left behind.
        QVERIFY(!gauge()->grab().isNull());
        // 1e15 s are 277777777777 full hours with 2800 s left over, which is 46:40. The hours
        // exceed 32 bits, so a narrower integer would overflow.
        panel->updateTime(1e15, 1e15);
        // The label's own text may be shortened to fit its width; the fullText property keeps the
        // whole string.
        const QString total = label("totalLabel")->property("fullText").toString();
        QCOMPARE(total, QString("277777777777:46:40"));
    }

    void reset_clearsEverything()
    {
        panel->setCameraTrack(trackOf(threeSamples()));
        // Fills labels, slider, gauge and readouts with values other than zero, so that the checks
        // after reset() prove something.
        panel->updateTime(100, 200);
        panel->reset();
        QCOMPARE(label("currentLabel")->text(), QString("00:00"));
        QCOMPARE(label("totalLabel")->text(), QString("00:00"));
        QCOMPARE(slider()->value(), 0);
        for (const char *name :
             {"latitude", "longitude", "speed", "maxSpeed", "averageSpeed", "distance"})
            QCOMPARE(readout(name)->value(), 0.0);
        QCOMPARE(gauge()->value(), 0.0);
        // The track is gone: a position update changes nothing.
        panel->updateTime(100, 200);
        QCOMPARE(gauge()->value(), 0.0);
        QCOMPARE(readout("latitude")->value(), 0.0);
    }

    // A card event's time is a tick under the seek bar at its share of the time line, placed
    // again when the length changes; times outside it are left out, a reset removes them.
    void eventMarks_followTheLengthAndAreDrawn()
    {
        panel->show();
        // The times are in seconds and are kept until a length arrives. Of the four, -5 lies
        // before the start, 400 after the end of 120 s, and NaN has no place, so 30 alone becomes
        // a mark.
        panel->setEventMarks({30, -5, 400, std::nan("")});
        QVERIFY(slider()->marks().isEmpty()); // no length yet
        panel->updateTime(0, 120);
        // 30 / 120 = 0.25. When the length falls to 60, the same stored time gives 0.5.
        QCOMPARE(slider()->marks(), QVector<double>{0.25});
        panel->updateTime(10, 60);
        QCOMPARE(slider()->marks(), QVector<double>{0.5});

        // Drawn in the flag's colour, near its place and nowhere else.
        const QImage image = slider()->grab().toImage();
        QVector<int> columns;
        // Scans a single pixel row, the second from the bottom, over the whole width, and collects
        // every column in the exact colour of a tick.
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, image.height() - 2) == QColor(250, 210, 60))
                columns << x;
        QVERIFY(!columns.isEmpty());
        // First and last column must both lie within 15 pixels of the middle, which rules out a
        // second tick elsewhere. The tolerance leaves room for the slider's margins.
        QVERIFY2(std::abs(columns.first() - image.width() / 2) < 15 &&
                     std::abs(columns.last() - image.width() / 2) < 15,
                 qPrintable(QString("ticks at %1..%2 of %3")
                                .arg(columns.first())
                                .arg(columns.last())
                                .arg(image.width())));

        panel->reset();
        QVERIFY(slider()->marks().isEmpty());
        // A new length would bring the marks back if reset() had cleared the slider's marks but
        // kept the stored times.
        panel->updateTime(0, 120);
        QVERIFY(slider()->marks().isEmpty());
    }

    // A Shift-drag marks a range in seconds and never seeks; the range is shaded and placed
    // again when the length changes.
    void shiftDrag_marksAnExportRange_withoutSeeking()
    {
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->updateTime(50, 200);
        const int value = slider()->value();
        QSignalSpy ranges(panel, &VideoInfoView::exportRangeDragged);
        // placeAt() turns a pixel into a share of the time line, so share * 200 is the expected
        // time in seconds. The drag runs from right to left, which makes from the larger of the
        // two.
        const double from = slider()->placeAt(500), to = slider()->placeAt(170);
        QVERIFY(from > to && to > 0);
        // A separate helper, because send() always passes NoModifier and Shift is what separates
        // marking a range from seeking.
        auto shifted = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(x, slider()->height() / 2), Qt::LeftButton, buttons,
                              Qt::ShiftModifier);
            QApplication::sendEvent(slider(), &event);
        };
        shifted(QEvent::MouseButtonPress, 500, Qt::LeftButton);
        shifted(QEvent::MouseMove, 300, Qt::LeftButton);
        shifted(QEvent::MouseButtonRelease, 170, Qt::NoButton);
        QCOMPARE(seeks->count(), 0);
        QCOMPARE(slider()->value(), value);
        QCOMPARE(ranges.count(), 2); // the move and the release
        // The signal gives the earlier time first whatever the direction of the drag, so to, at
        // pixel 170, is expected before from, at 500.
        QCOMPARE(ranges.last().at(0).toDouble(), to * 200);
        QCOMPARE(ranges.last().at(1).toDouble(), from * 200);

        panel->setExportRange(50, 100);
        // With the length still at 200, 50 s is at 0.25. After the length becomes 100, the same
        // range covers 0.5 to 1.0, because the panel keeps it in seconds.
        QCOMPARE(slider()->exportRangeFrom(), 0.25);
        panel->updateTime(0, 100);
        QCOMPARE(slider()->exportRangeTo(), 1.0);
        const QImage image = slider()->grab().toImage();
        // 0.75 lies inside the new range of 0.5 to 1.0, and the 0.2 checked below lies outside it.
        const int inside = int(slider()->width() * 0.75);
        auto shadedAt = [&](int x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // The shading is recognised by green standing more than 40 above both red and
                // blue, not by an exact colour, so it may be blended with what lies below it.
                if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                    return true;
            }
            return false;
        };
        QVERIFY(shadedAt(inside));
        QVERIFY(!shadedAt(int(slider()->width() * 0.2)));
        // Negative times remove the range, and the slider reports -1 for a range that is not set.
        panel->setExportRange(-1, -1);
        QCOMPARE(slider()->exportRangeFrom(), -1.0);
        // An ordinary press still seeks.
        send(slider(), QEvent::MouseButtonPress, 207, Qt::LeftButton, Qt::LeftButton);
        send(slider(), QEvent::MouseButtonRelease, 207, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(seeks->count(), 1);
    }

    void applySpeedUnit_switchesSummaryAndCurrentSpeedAtOnce()
    {
        panel->setCameraTrack(trackOf(threeSamples()));
        panel->updateTime(29, 30);
        QCOMPARE(readout("speed")->value(), 30.0);

        // applySpeedUnit() takes no argument and reads the setting itself, so the new unit has to
        // be stored before the call.
        VcConfigure().setInt("Speed", 1);
        panel->applySpeedUnit();
        QCOMPARE(gauge()->units(), VcLanguage::translate("MPH"));
        QCOMPARE(caption("distance"), QString("total_distance (mile)"));
        QCOMPARE(readout("maxSpeed")->value(), 18.641136);
        QCOMPARE(readout("averageSpeed")->value(), 12.427424);
        // Paused no position update comes: the current speed follows at once too.
        QCOMPARE(readout("speed")->value(), 18.641136);
        QVERIFY(std::fabs(gauge()->value() - 18.641136) < 1e-6);

        // The next ordinary update must give the same number: converting twice would show about
        // 11.58.
        panel->updateTime(29, 30);
        QCOMPARE(readout("speed")->value(), 18.641136);
    }

    void retranslate_relabelsOnly()
    {
        panel->setCameraTrack(trackOf(threeSamples()));
        panel->updateTime(29, 30);
        // Taken while the panel is in km/h, so a conversion caused by retranslate() would show as
        // 18.64 against this 30.
        const double maximum = readout("maxSpeed")->value();

        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("english");
        VcConfigure().setInt("Speed", 1); // re-read for the caption, not for the numbers
        panel->retranslate();
        QCOMPARE(caption("latitude"), VcLanguage::translate("current_latitude"));
        // translate() returns the key when no table is loaded, and the comparison above would then
        // hold as well. This line proves that the English table was found.
        QVERIFY(caption("latitude") != "current_latitude");
        QCOMPARE(caption("averageSpeed"), VcLanguage::translate("average_speed"));
        QCOMPARE(caption("distance"),
                 QString("%1 (mile)").arg(VcLanguage::translate("total_distance")));
        // The gauge's words are translated too.
        QCOMPARE(gauge()->units(), QString("mph"));
        QCOMPARE(gauge()->label(), QString("Speed"));
        QCOMPARE(readout("maxSpeed")->value(), maximum);
        // The number stays at 30 although the gauge now reads mph: converting values is the work
        // of applySpeedUnit(), not of retranslate().
        QCOMPARE(readout("speed")->value(), 30.0);
    }

    void narrowPanel_shrinksThenShortensLongCaptions()
    {
        VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language");
        VcLanguage::load("german");
        // Called after the language is loaded, so the panel is built with the German words. At 520
        // pixels a caption has 100 pixels to fit into.
        makePanel(0, 520);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        auto *average = label("averageSpeedCaption");
        const QString full = VcLanguage::translate("average_speed");
        // Shrinking the font comes first; the text is cut when the smaller font is still not
        // enough.
        QVERIFY(average->font().pointSize() < 10);
        // Whether a cut is needed depends on the fonts of the machine, so both outcomes are
        // accepted. If the text was cut, it must end in an ellipsis and the tooltip must give the
        // full wording.
        if (average->text() != full) {
            QVERIFY(average->text().endsWith(QChar(0x2026)));
            QCOMPARE(average->toolTip(), full);
        }
        // Holds in either case: the text as finally shown fits the caption's width in the font
        // finally chosen.
        QVERIFY(QFontMetrics(average->font()).horizontalAdvance(average->text()) <=
                average->width());
    }
};

DASHCAM_TEST_MAIN(TestVideoInfoView)
#include "tst_videoinfoview.moc"
