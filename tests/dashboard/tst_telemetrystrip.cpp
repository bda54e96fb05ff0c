// The telemetry line: what it says of a car's state, in two languages, and that it follows the
// playback position and stays empty for a track without the car's state.
#include "dashboard/TelemetryStrip.h"
#include "fixtures/TestMain.h"
#include "settings/VcLanguage.h"

namespace {

// Blinker right is fixed at 0 and the wheel at -12.4, so the expected texts in text_data() can end
// in "-12°" throughout. The position fields and the valid flag keep their defaults.
TrackSample carSample(double time, CarGear gear, int left, int brake, float pedal,
                      CarAutopilot autopilot)
{
    TrackSample s;
    s.time = time;
    s.setGear(gear);
    s.setCarSwitch(BlinkerLeft, left);
    s.setCarSwitch(BlinkerRight, 0);
    s.setCarSwitch(Brake, brake);
    s.setPedal(pedal);
    s.steeringDeg = -12.4;
    s.setAutopilot(autopilot);
    return s;
}

} // namespace

class TestTelemetryStrip : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before each data row too. It sets just the folder; the test itself then
    // loads the language it needs.
    void init() { VcLanguage::setRoot(DASHCAM_SOURCE_DIR "/language"); }
    void cleanupTestCase() { VcLanguage::load("none-such-language"); }

    void text_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("gear");
        QTest::addColumn<int>("brake");
        QTest::addColumn<int>("autopilot");
        QTest::addColumn<QString>("text");
        QTest::newRow("driving on Autosteer")
            << "english" << int(CarGear::Drive) << 0 << int(CarAutopilot::Autosteer)
            << "D   ◀ ▷   pedal 25 %   wheel -12°   Autosteer";
        // Brake 1 inserts the BRAKE word between pedal and wheel, and autopilot None leaves no
        // trailing part at all.
        QTest::newRow("braking in reverse")
            << "english" << int(CarGear::Reverse) << 1 << int(CarAutopilot::None)
            << "R   ◀ ▷   pedal 25 %   BRAKE   wheel -12°";
        QTest::newRow("german cruise")
            << "german" << int(CarGear::Drive) << 1 << int(CarAutopilot::Tacc)
            << "D   ◀ ▷   Pedal 25 %   BREMSE   Lenkrad -12°   "
               "Abstandsregeltempomat";
        // Gear 7 and autopilot 9 are cast to their enums in text(). Values without a name must
        // appear as their number, not vanish.
        QTest::newRow("a gear and state of a newer car")
            << "english" << 7 << 0 << 9 << "7   ◀ ▷   pedal 25 %   wheel -12°   Autopilot 9";
    }
    void text()
    {
        QFETCH(QString, language);
        QFETCH(int, gear);
        QFETCH(int, brake);
        QFETCH(int, autopilot);
        QFETCH(QString, text);
        VcLanguage::load(language);
        const TrackSample s = carSample(0, CarGear(gear), 1, brake, 0.25f, CarAutopilot(autopilot));
        QCOMPARE(TelemetryStrip::text(s), text);
        // A sample with no car state set gives an empty text, not a line of zeros.
        QVERIFY(TelemetryStrip::text(TrackSample()).isEmpty());
    }

    void follows_thePosition()
    {
        VcLanguage::load("english");
        Track t;
        // With a length of 2 s, 0.5 falls to the first sample (P) and 1.5 to the second (D).
        t.samples << carSample(0, CarGear::Park, 0, 1, 0, CarAutopilot::None)
                  << carSample(1, CarGear::Drive, 1, 0, 0.5f, CarAutopilot::None);
        TelemetryStrip strip;
        strip.setTrack(t);
        strip.setDuration(2);
        QVERIFY(strip.hasTelemetry());
        strip.setPosition(0.5);
        QVERIFY(strip.shownText().startsWith("P"));
        strip.setPosition(1.5);
        QVERIFY(strip.shownText().startsWith("D"));
        Track plain;
        plain.samples << TrackSample();
        // No setPosition() follows here, so setTrack() itself has to clear the text left from the
        // former track.
        strip.setTrack(plain);
        QVERIFY(!strip.hasTelemetry());
        QVERIFY(strip.shownText().isEmpty());
    }
};

DASHCAM_TEST_MAIN(TestTelemetryStrip)
#include "tst_telemetrystrip.moc"
