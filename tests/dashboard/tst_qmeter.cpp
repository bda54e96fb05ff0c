// The gauge: clamping and error codes, the threshold alarm, the scale labels, the needle
// angle, the read-out text, the spring movement, repaint rules and the label-shrinking rule.
#include "dashboard/QMeter.h"
#include "fixtures/TestMain.h"

#include <QImage>
#include <QSignalSpy>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // Left public so that a test can set it back to zero once the paints caused by showing the
    // window are over.
    int paints = 0;

protected:
    // Returning false passes every event on to the widget, so counting paints does not stop them
    // from happening.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Each test works on a fresh, parentless meter and two spies on its signals, all made in init()
// and freed in cleanup(). A slot named with the suffix _data supplies the rows for the test of the
// same name.
class TestQMeter : public QObject
{
    Q_OBJECT

    QMeter *meter = nullptr;
    // Records each errorSignal; argument 0 of an entry is the error code.
    QSignalSpy *errors = nullptr;
    // Records each thresholdAlarm; argument 0 is true when the alarm goes on and false when it
    // goes off.
    QSignalSpy *alarms = nullptr;

private slots:
    // Qt Test calls this before every test function and again for every data row, so signal counts
    // start at zero and no setting carries over from one row to the next.
    void init()
    {
        meter = new QMeter(nullptr);
        errors = new QSignalSpy(meter, &QMeter::errorSignal);
        alarms = new QSignalSpy(meter, &QMeter::thresholdAlarm);
    }

    void cleanup()
    {
        // The meter has no parent to free it, so it is deleted here, after the spies that are
        // connected to it.
        delete errors;
        delete alarms;
        delete meter;
    }

    // Other tests build on these defaults without setting them, above all the range 0 to 100, the
    // threshold 80, the 10 steps and the angles 225 to -45.
    void defaults_areReadableThroughProperties()
    {
        QCOMPARE(meter->property("value").toDouble(), 0.0);
        QCOMPARE(meter->property("minValue").toDouble(), 0.0);
        QCOMPARE(meter->property("maxValue").toDouble(), 100.0);
        QCOMPARE(meter->property("threshold").toDouble(), 80.0);
        QCOMPARE(meter->property("precision").toInt(), 0);
        QCOMPARE(meter->property("units").toString(), QString("Km/h"));
        QCOMPARE(meter->property("label").toString(), QString("Speed"));
        QCOMPARE(meter->property("steps").toInt(), 10);
        QCOMPARE(meter->property("startAngle").toDouble(), 225.0);
        QCOMPARE(meter->property("endAngle").toDouble(), -45.0);
        QCOMPARE(meter->property("foreground").value<QColor>(), QColor("#ffff00"));
        QCOMPARE(meter->property("background").value<QColor>(), QColor("#000000"));
        QCOMPARE(meter->property("enableThreshold").toBool(), true);
        QCOMPARE(meter->property("enableNumericIndicator").toBool(), true);
        QCOMPARE(meter->property("enableValidWindow").toBool(), false);
        QCOMPARE(meter->property("beginValidValue").toDouble(), 40.0);
        QCOMPARE(meter->property("endValidValue").toDouble(), 50.0);
        QCOMPARE(meter->property("enableWarningWindow").toBool(), false);
        QCOMPARE(meter->property("beginWarningValue").toDouble(), 30.0);
        QCOMPARE(meter->property("endWarningValue").toDouble(), 60.0);
        QCOMPARE(meter->minimumSize(), QSize(80, 80));
        QVERIFY(!meter->isWindow() || meter->parent() == nullptr);
        QCOMPARE(errors->count(), 0);
        QCOMPARE(alarms->count(), 0);
    }

    void setters_checkAndReport_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("expected");
        // Code 8 goes with a value outside the range, 1 with a maximum that is not above the
        // minimum, and 3 with a threshold that is not strictly between the two.
        QTest::addColumn<int>("error"); // 0: none
        QTest::newRow("value in range") << "value" << 42.5 << 42.5 << 0;
        // An out-of-range value is clamped to the nearer limit, here 250 to 100. A bad maximum or
        // threshold is instead refused, and the old setting stays.
        QTest::newRow("value above max") << "value" << 250.0 << 100.0 << 8;
        QTest::newRow("value below min") << "value" << -3.0 << 0.0 << 8;
        QTest::newRow("value at max") << "value" << 100.0 << 100.0 << 0;
        // NaN is reported like an out-of-range value and is not stored: the property still reads
        // as a number.
        QTest::newRow("value NaN") << "value" << qQNaN() << 0.0 << 8;
        QTest::newRow("max equal to min") << "maxValue" << 0.0 << 100.0 << 1;
        QTest::newRow("max below min") << "maxValue" << -5.0 << 100.0 << 1;
        QTest::newRow("max above min") << "maxValue" << 240.0 << 240.0 << 0;
        QTest::newRow("threshold at max") << "threshold" << 100.0 << 80.0 << 3;
        QTest::newRow("threshold at min") << "threshold" << 0.0 << 80.0 << 3;
        QTest::newRow("threshold inside") << "threshold" << 99.5 << 99.5 << 0;
        // Unlike the maximum, the minimum is taken as it comes: 500 is stored without an error
        // although the maximum is 100.
        QTest::newRow("min unchecked") << "minValue" << 500.0 << 500.0 << 0;
    }

    void setters_checkAndReport()
    {
        QFETCH(QString, property);
        QFETCH(double, written);
        QFETCH(double, expected);
        QFETCH(int, error);
        // A property write goes through the same slot as a direct call.
        QVERIFY(meter->setProperty(property.toLatin1(), written));
        QCOMPARE(meter->property(property.toLatin1()).toDouble(), expected);
        if (error == 0) {
            QCOMPARE(errors->count(), 0);
        } else {
            QCOMPARE(errors->count(), 1);
            // The first index picks the emission, the second its argument.
            QCOMPARE(errors->at(0).at(0).toInt(), error);
        }
    }

    void valueAboveMax_clampsReportsAndRaisesAlarm()
    {
        // The maximum is raised first, so the clamp lands on 240 and not on the default 100. The
        // threshold stays at 80, which is why the clamped value still sets off the alarm.
        meter->setMaxValue(240);
        meter->setValue(250);
        QCOMPARE(meter->value(), 240.0);
        QCOMPARE(errors->count(), 1);
        QCOMPARE(alarms->count(), 1);
        QCOMPARE(alarms->at(0).at(0).toBool(), true);
        QVERIFY(meter->isAlarmOn());
    }

    void alarm_firesOnCrossingOnly()
    {
        // 79 leaves the alarm off, 81 turns it on, 80 equals the threshold and keeps it on, and 79
        // turns it off. Four writes therefore give two signals.
        for (double v : {79.0, 81.0, 80.0, 79.0})
            meter->setValue(v);
        QCOMPARE(alarms->count(), 2);
        QCOMPARE(alarms->at(0).at(0).toBool(), true);
        QCOMPARE(alarms->at(1).at(0).toBool(), false);

        // The int overload behaves the same.
        alarms->clear();
        // The loop above ended at 79 with the alarm off, so 81 gives one new signal and 80 gives
        // none.
        meter->setValue(81);
        meter->setValue(80);
        QCOMPARE(alarms->count(), 1);
        QVERIFY(meter->isAlarmOn());
    }

    // The alarm state can be out of step with the settings: raising the threshold to 95 above the
    // value 90 does not clear it, and with the threshold disabled even setValue(10) leaves it on
    // and sends nothing.
    void alarm_isEvaluatedOnlyInSetValue()
    {
        meter->setValue(90.0);
        QVERIFY(meter->isAlarmOn());
        alarms->clear();
        meter->setThreshold(95.0);
        QVERIFY(meter->isAlarmOn());
        meter->setThresholdEnabled(false);
        meter->setValue(10.0);
        QVERIFY(meter->isAlarmOn());
        QCOMPARE(alarms->count(), 0);
    }

    void scaleLabels_data()
    {
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("defaults") << 100.0 << 0 << QStringList{"0",  "10", "20", "30", "40", "50",
                                                               "60", "70", "80", "90", "100"};
        // Ten steps give eleven labels, both ends included, spaced by range / steps: 240 / 10 =
        // 24.
        QTest::newRow("240") << 240.0 << 0 << QStringList{"0",   "24",  "48",  "72",  "96", "120",
                                                          "144", "168", "192", "216", "240"};
        QTest::newRow("one decimal")
            << 1.0 << 1 << QStringList{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                       "0.6", "0.7", "0.8", "0.9", "1.0"};
    }

    void scaleLabels()
    {
        QFETCH(double, max);
        QFETCH(int, precision);
        QFETCH(QStringList, labels);
        meter->setMaxValue(max);
        meter->setPrecision(precision);
        QCOMPARE(meter->scaleLabels(), labels);
    }

    void needleAngle_isTruncatedTowardZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("angle");
        // Scale from 10 degrees (value 0) to -90 degrees (value 100): angle = 10 - value.
        QTest::newRow("9.7") << 0.3 << 9;
        // 10 - 13.5 = -3.5 becomes -3, where rounding down would give -4. The row before covers
        // the positive side: 9.7 becomes 9, not 10.
        QTest::newRow("-3.5") << 13.5 << -3;
        QTest::newRow("exact") << 10.0 << 0;
    }

    void needleAngle_isTruncatedTowardZero()
    {
        QFETCH(double, value);
        QFETCH(int, angle);
        meter->setStartAngle(10);
        meter->setEndAngle(-90);
        meter->setValue(value);
        QCOMPARE(meter->needleAngle(), angle);
    }

    void angleMap_defaults()
    {
        QCOMPARE(meter->angleOf(0), 225.0);
        QCOMPARE(meter->angleOf(100), -45.0);
        // The map is linear between the end angles: 225 + 0.5 * (-45 - 225) = 90.
        QCOMPARE(meter->angleOf(50), 90.0);
    }

    void numericText_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("99.9") << 0.0 << 99.9 << "99";
        // Fractions are cut off toward zero, and a result of zero carries no minus sign.
        QTest::newRow("-0.5") << -10.0 << -0.5 << "0";
        QTest::newRow("-7.9") << -10.0 << -7.9 << "-7";
        QTest::newRow("0") << 0.0 << 0.0 << "0";
    }

    void numericText()
    {
        QFETCH(double, min);
        QFETCH(double, value);
        QFETCH(QString, text);
        // The minimum has to go down before the value is set, or -7.9 would be clamped to the
        // default minimum 0.
        meter->setMinValue(min);
        meter->setValue(value);
        QCOMPARE(meter->numericText(), text);
    }

    void spring_overshootsIsClampedAndSettles()
    {
        meter->setValueWithSpringEffect(100);
        // The value moves while the event loop runs, so the check is retried for up to three
        // seconds. It can already succeed during the overshoot, because a clamped value also reads
        // 100.
        QTRY_COMPARE_WITH_TIMEOUT(meter->value(), 100.0, 3000);
        // The overshoot beyond the maximum is clamped and reported; the alarm followed.
        QVERIFY(errors->count() >= 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 8);
        QVERIFY(meter->isAlarmOn());
        QTest::qWait(100);

        // A second movement back down starts from the current value.
        meter->setValueWithSpringEffect(10);
        QTest::qWait(50);
        QVERIFY(meter->value() < 100.0);
        QTRY_COMPARE_WITH_TIMEOUT(meter->value(), 10.0, 3000);
        // On its way from 100 to 10 the value drops below the threshold 80, which turns the alarm
        // off.
        QVERIFY(!meter->isAlarmOn());
    }

    void setLabel_doesNotRepaint()
    {
        meter->resize(120, 120);
        meter->show();
        QVERIFY(QTest::qWaitForWindowExposed(meter));
        PaintCounter counter;
        meter->installEventFilter(&counter);
        // Lets the paints that belong to showing the window arrive before the count is reset.
        QTest::qWait(50);
        counter.paints = 0;

        meter->setLabel("Other");
        // A repaint request is delivered later through the event loop, so without this wait the
        // count would be zero even if setLabel() had asked for one.
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);
        QCOMPARE(meter->label(), QString("Other"));

        meter->setUnits("mph");
        // Changing the units does repaint. This also proves that the counter works, so the zero
        // above means something.
        QTRY_VERIFY(counter.paints > 0);
        meter->removeEventFilter(&counter);
    }

    void longLabel_shrinksFontUntilItFits()
    {
        QFont font = meter->font();
        // A fixed starting size makes the final check for less than 12 points independent of the
        // platform's default font.
        font.setPointSize(12);
        meter->setFont(font);
        meter->setLabel("Average speed of the drive");
        meter->resize(120, 120);
        meter->show();
        QVERIFY(QTest::qWaitForWindowExposed(meter));

        int last = meter->font().pointSize();
        // Shrinking may take several repaints, so the size is sampled for up to 40 * 20 = 800 ms.
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(20);
            const int now = meter->font().pointSize();
            QVERIFY(now <= last); // never enlarged again
            last = now;
        }
        QVERIFY(last < 12);
        const int width =
            QFontMetrics(meter->font()).size(Qt::TextSingleLine, meter->label()).width();
        // The label must fit into 40 pixels, a third of the 120 pixel meter, unless the font has
        // already reached the smallest size of 1 point.
        QVERIFY2(width <= 40 || last == 1, qPrintable(QString::number(width)));
    }

    void degenerateSettings_paintWithoutFault_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("written");
        QTest::newRow("no steps") << "steps" << QVariant(0);
        QTest::newRow("negative steps") << "steps" << QVariant(-3);
        QTest::newRow("more steps than degrees") << "steps" << QVariant(1000);
        QTest::newRow("the largest int of steps") << "steps" << QVariant(INT_MAX);
        QTest::newRow("minimum at maximum") << "minValue" << QVariant(100.0);
        QTest::newRow("minimum above maximum") << "minValue" << QVariant(1e300);
        QTest::newRow("NaN start angle") << "startAngle" << QVariant(qQNaN());
        QTest::newRow("huge end angle") << "endAngle" << QVariant(1e300);
        QTest::newRow("huge negative end angle") << "endAngle" << QVariant(-1e300);
        QTest::newRow("huge precision") << "precision" << QVariant(400);
        QTest::newRow("the largest int of precision") << "precision" << QVariant(INT_MAX);
    }

    void degenerateSettings_paintWithoutFault()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, written);
        // The value is set while all settings are still normal, so the odd one is met only by the
        // code that runs after it.
        meter->setValue(50);
        QVERIFY(meter->setProperty(property.toLatin1(), written));
        meter->setValueWithSpringEffect(70);
        meter->resize(100, 100);
        // grab() paints the widget at once without showing it, so the drawing code runs with the
        // odd setting in place.
        QVERIFY(!meter->grab().isNull());
        // The bound is applied before adding 1, so INT_MAX does not overflow: 1000 and INT_MAX
        // both give 361 labels, 0 gives one, and -3 gives none.
        if (property == "steps")
            // At most a tick per degree; none for a negative count.
            QCOMPARE(meter->scaleLabels().size(), qBound(-1, written.toInt(), 360) + 1);
    }

    void wideWidget_drawsCentredSquare()
    {
        meter->resize(200, 100);
        const QImage image = meter->grab().toImage();
        // This pixel at the left edge serves as the reference for the area beside the gauge.
        const QRgb outside = image.pixel(0, 50);
        // In a 200 x 100 widget the centred square covers x from 50 to 149. Columns 45 and 155 lie
        // just outside it, 10 and 190 near the widget's edges.
        for (int y = 0; y < 100; y += 5) {
            QCOMPARE(image.pixel(10, y), outside);
            QCOMPARE(image.pixel(45, y), outside);
            QCOMPARE(image.pixel(155, y), outside);
            QCOMPARE(image.pixel(190, y), outside);
        }
        // The face (black by default) fills the middle of the square.
        QCOMPARE(QColor(image.pixel(70, 50)).lightness() < 60, true);
        // Columns 70 and 130 are both 30 pixels from the centre at 100, so a face drawn off centre
        // is likely to miss one of them.
        QCOMPARE(QColor(image.pixel(130, 50)).lightness() < 60, true);
    }
};

DASHCAM_TEST_MAIN(TestQMeter)
#include "tst_qmeter.moc"
