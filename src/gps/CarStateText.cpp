#include "gps/CarStateText.h"

#include <QStringList>

#include <cmath>

namespace {

// As the car's own display shows it; a gear the table lacks by its number.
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

QString autopilotText(CarAutopilot state, const std::function<QString(const char *)> &word)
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

QString carStateText(const TrackSample &s, const std::function<QString(const char *)> &word)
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
    const QString autopilot = autopilotText(s.autopilot(), word);
    if (!autopilot.isEmpty())
        parts << autopilot;
    return parts.join(QStringLiteral("   "));
}
