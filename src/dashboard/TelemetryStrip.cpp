#include "dashboard/TelemetryStrip.h"

#include "gps/TrackTimeline.h"
#include "settings/VcLanguage.h"

#include <QPainter>
#include <QStringList>

#include <cmath>

namespace {

QString word(const char *key)
{
    return VcLanguage::translate(QString::fromLatin1(key));
}

// P D R N as the car's own display shows it; a gear the table lacks by its number.
QString gearText(CarGear gear)
{
    switch (gear) {
    case CarGear::Park:
        return QStringLiteral("P");
    case CarGear::Drive:
        return QStringLiteral("D");
    case CarGear::Reverse:
        return QStringLiteral("R");
    case CarGear::Neutral:
        return QStringLiteral("N");
    case CarGear::Unknown:
        return QString();
    }
    return QString::number(int(gear));
}

QString autopilotText(CarAutopilot state)
{
    switch (state) {
    case CarAutopilot::None:
    case CarAutopilot::Unknown:
        return QString();
    case CarAutopilot::SelfDriving:
        return word("autopilot_self_driving");
    case CarAutopilot::Autosteer:
        return word("autopilot_autosteer");
    case CarAutopilot::Tacc:
        return word("autopilot_tacc");
    }
    return word("autopilot") + QLatin1Char(' ') + QString::number(int(state));
}

} // namespace

TelemetryStrip::TelemetryStrip(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString TelemetryStrip::text(const TrackSample &s)
{
    if (!s.hasCarState())
        return QString();
    QStringList parts;
    const QString gear = gearText(s.gear());
    if (!gear.isEmpty())
        parts << gear;
    const int left = s.carSwitch(BlinkerLeft), right = s.carSwitch(BlinkerRight);
    if (left >= 0 || right >= 0)
        parts << QString("%1 %2").arg(left > 0 ? QStringLiteral("◀") : QStringLiteral("◁"),
                                      right > 0 ? QStringLiteral("▶") : QStringLiteral("▷"));
    if (std::isfinite(s.pedal()))
        parts << QString("%1 %2 %").arg(word("telemetry_pedal")).arg(qRound(s.pedal() * 100));
    if (s.carSwitch(Brake) > 0)
        parts << word("telemetry_brake");
    if (std::isfinite(s.steeringDeg))
        parts << QString("%1 %2°").arg(word("telemetry_steering")).arg(s.steeringDeg, 0, 'f', 0);
    const QString autopilot = autopilotText(s.autopilot());
    if (!autopilot.isEmpty())
        parts << autopilot;
    return parts.join(QStringLiteral("   "));
}

void TelemetryStrip::setTrack(const Track &track)
{
    _track = track;
    _hasTelemetry = false;
    // Read through a const view: a non-const walk would copy the samples shared with the
    // window's other holders.
    for (const TrackSample &s : qAsConst(_track.samples))
        if (s.hasCarState()) {
            _hasTelemetry = true;
            break;
        }
    _sample = -2;
    follow();
}

void TelemetryStrip::setDuration(double seconds)
{
    if (std::isfinite(seconds) && seconds >= 0)
        _duration = seconds;
}

void TelemetryStrip::setPosition(double seconds)
{
    _position = seconds;
    follow();
}

void TelemetryStrip::retranslate()
{
    _sample = -2;
    follow();
}

void TelemetryStrip::follow()
{
    if (!_hasTelemetry) {
        if (!_text.isEmpty()) {
            _text.clear();
            update();
        }
        return;
    }
    const int sample = sampleIndexAt(_track, _position, _duration);
    if (sample == _sample)
        return;
    _sample = sample;
    _text = sample >= 0 ? text(_track.samples.at(sample)) : QString();
    update();
}

void TelemetryStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 26, 30));
    painter.setPen(QColor(200, 204, 210));
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, _text);
}
