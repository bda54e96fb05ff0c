// The panel as the driver sees it at the main window's minimum size (980 x 200): in every
// language each caption and time text fits its box whole, and the gauge shows the alarm
// colour above the threshold. With DASHCAM_SHOT_DIR set, screenshots are written there.
#include "config/VcConfigure.h"
#include "dashboard/QMeter.h"
#include "dashboard/VideoInfoView.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"

#include <QLCDNumber>
#include <QLabel>

namespace {

// 100 samples north-east from Beijing, speeds rising from 40 to 89.5 km/h.
Track risingTrack()
{
    Track track;
    track.samples.resize(100);
    for (int i = 0; i < track.samples.size(); ++i) {
        TrackSample &s = track.samples[i];
        s.valid = true;
        s.latitude = 39.9 + i * 0.0002;
        s.longitude = 116.4 + i * 0.0003;
        s.speedKmh = 40 + i * 0.5;
    }
    return track;
}

} // namespace

class TestPanelAppearance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language"); }

    void captionsFitAt980_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("unit");
        for (const char *language : {"english", "chinese", "french", "german", "italian", "polish",
                                     "portuguese", "spanish"}) {
            QTest::newRow(qPrintable(QString("%1 km/h").arg(language))) << language << 0;
            QTest::newRow(qPrintable(QString("%1 mph").arg(language))) << language << 1;
        }
    }

    void captionsFitAt980()
    {
        QFETCH(QString, language);
        QFETCH(int, unit);
        VcLanguage::load(language);
        VcConfigure().setInt("Speed", unit);

        VideoInfoView panel(nullptr);
        panel.resize(980, 200);
        panel.setCameraTrack(risingTrack());
        panel.updateTime(3725.2, 3725.2 * 200 / 189); // sample 94: 87 km/h
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        const auto labels = panel.findChildren<QLabel *>();
        // Six captions, two times and the date (hidden here: no clock and no clip).
        QCOMPARE(labels.size(), 9);
        for (QLabel *label : labels) {
            const QString full = label->property("fullText").toString();
            QVERIFY2(label->text() == full,
                     qPrintable(QString("%1 shortened to %2").arg(full, label->text())));
            const int needed = QFontMetrics(label->font()).horizontalAdvance(full);
            QVERIFY2(
                needed <= label->width(),
                qPrintable(QString("%1 needs %2 of %3").arg(full).arg(needed).arg(label->width())));
            QVERIFY2(label->font().pointSize() >= 6, qPrintable(full));
        }
        auto *gauge = panel.findChild<QMeter *>("gauge");
        // 87 km/h is above the threshold of 80; 54 mph is not.
        QCOMPARE(gauge->isAlarmOn(), unit != 1);
        QCOMPARE(gauge->numericText(), unit == 1 ? QString("54") : QString("87"));

        const QString dir = qEnvironmentVariable("DASHCAM_SHOT_DIR");
        if (!dir.isEmpty()) {
            QTest::qWait(100); // the gauge's label rule may repaint once more
            panel.grab().save(
                QString("%1/panel-%2-%3.png").arg(dir, language, unit == 1 ? "mph" : "kmh"));
        }
    }
};

DASHCAM_TEST_MAIN(TestPanelAppearance)
#include "tst_panelappearance.moc"
