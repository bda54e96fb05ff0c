#include "dashboard/QMeter.h"
#include "dashboard/Truncate.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QStringList>
#include <cmath>

namespace {

// The scale labels are placed with this value of pi; their anchors are truncated to whole
// units, so the last digits decide on which unit a label lands.
constexpr double kLabelPi = 3.1415926535;

// Whole degrees in the sixteenths QPainter's arcs take, kept inside int; any span this large
// is a full circle anyway.
int sixteenths(int degrees)
{
    return qBound(INT_MIN / 16, degrees, INT_MAX / 16) * 16;
}

// A font one point (or pixel) smaller, or the same font when it cannot shrink further.
QFont smallerFont(QFont font)
{
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() > 1)
            font.setPointSizeF(font.pointSizeF() - 1);
    } else if (font.pixelSize() > 1) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

// More scale intervals than a tick per degree cannot be told apart on the arc; drawing them
// would only make every paint slower, up to a hang for the largest int.
constexpr int kMaxDrawnSteps = 360;

// Decimals of the scale labels: a double holds no more than this, and the number formatter
// aborts on a count near the largest int.
constexpr int kMaxLabelDecimals = 20;

} // namespace

QMeter::QMeter(QWidget *parent)
    : QWidget(parent), m_animation(new QPropertyAnimation(this, "value", this))
{
    m_animation->setDuration(1000);
    setMinimumSize(80, 80);
}

QMeter::~QMeter() = default;

double QMeter::angleOf(double v) const
{
    const double range = m_maxValue - m_minValue;
    // A degenerate scale (only reachable through setMinValue) puts everything at the start.
    if (range == 0 || std::isnan(range))
        return m_startAngle;
    return m_startAngle + (v - m_minValue) * (m_endAngle - m_startAngle) / range;
}

int QMeter::drawnSteps() const
{
    return qMin(m_steps, kMaxDrawnSteps);
}

QStringList QMeter::scaleLabels() const
{
    QStringList labels;
    const int steps = drawnSteps();
    for (int i = 0; i <= steps; ++i) {
        const double v =
            steps == 0 ? m_minValue : m_minValue + i * (m_maxValue - m_minValue) / steps;
        labels << QStringLiteral("%1").arg(v, 0, 'f', qMin(m_precision, kMaxLabelDecimals));
    }
    return labels;
}

QString QMeter::numericText() const
{
    // Adding 0.0 turns the -0 of values in (-1, 0) into 0.
    const double whole = std::trunc(m_value) + 0.0;
    return QString::number(whole, 'f', 0);
}

int QMeter::needleAngle() const
{
    return truncToInt(angleOf(m_value));
}

void QMeter::setValue(double value)
{
    if (value > m_maxValue) {
        m_value = m_maxValue;
        emit errorSignal(ValueOutOfRange);
    } else if (value < m_minValue || std::isnan(value)) {
        // NaN lies in no range: it is clamped like any other value outside the scale.
        m_value = m_minValue;
        emit errorSignal(ValueOutOfRange);
    } else {
        m_value = value;
    }
    if (m_enableThreshold) {
        if (m_value > m_threshold && !m_alarm) {
            m_alarm = true;
            emit thresholdAlarm(true);
        } else if (m_value < m_threshold && m_alarm) {
            m_alarm = false;
            emit thresholdAlarm(false);
        }
    }
    update();
}

void QMeter::setValue(int value)
{
    setValue(static_cast<double>(value));
}

void QMeter::setMinValue(double value)
{
    m_minValue = value;
    update();
}

void QMeter::setMinValue(int value)
{
    setMinValue(static_cast<double>(value));
}

void QMeter::setMaxValue(double value)
{
    if (!(value > m_minValue)) {
        emit errorSignal(MaxNotAboveMin);
        return;
    }
    m_maxValue = value;
    update();
}

void QMeter::setMaxValue(int value)
{
    setMaxValue(static_cast<double>(value));
}

void QMeter::setThreshold(double value)
{
    if (!(value > m_minValue && value < m_maxValue)) {
        emit errorSignal(ThresholdOutOfRange);
        return;
    }
    m_threshold = value;
    update();
}

void QMeter::setThreshold(int value)
{
    setThreshold(static_cast<double>(value));
}

void QMeter::setPrecision(int precision)
{
    m_precision = precision;
    update();
}

void QMeter::setPrecisionNumeric(int precision)
{
    m_precisionNumeric = precision;
    update();
}

void QMeter::setUnits(QString units)
{
    m_units = std::move(units);
    update();
}

void QMeter::setLabel(QString label)
{
    // Shown at the next repaint, whatever causes it.
    m_label = std::move(label);
}

void QMeter::setSteps(int steps)
{
    m_steps = steps;
    update();
}

void QMeter::setStartAngle(double angle)
{
    m_startAngle = angle;
    update();
}

void QMeter::setEndAngle(double angle)
{
    m_endAngle = angle;
    update();
}

void QMeter::setForeground(QColor color)
{
    m_foreground = color;
    update();
}

void QMeter::setBackground(QColor color)
{
    m_background = color;
    update();
}

void QMeter::setThresholdEnabled(bool enable)
{
    m_enableThreshold = enable;
    update();
}

void QMeter::setNumericIndicatorEnabled(bool enable)
{
    m_enableNumericIndicator = enable;
    update();
}

void QMeter::setValueWithSpringEffect(int value)
{
    // A new target restarts the movement from where the needle stands now; changing the ends
    // of a running animation would make the needle jump.
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(static_cast<double>(value));
    m_animation->setEasingCurve(QEasingCurve::OutBack);
    m_animation->start();
}

void QMeter::setBeginValidValue(double value)
{
    m_beginValidValue = value;
    update();
}

void QMeter::setEndValidValue(double value)
{
    m_endValidValue = value;
    update();
}

void QMeter::setEnableValidWindow(bool enable)
{
    m_enableValidWindow = enable;
    update();
}

void QMeter::setBeginWarningValue(double value)
{
    m_beginWarningValue = value;
    update();
}

void QMeter::setEndWarningValue(double value)
{
    m_endWarningValue = value;
    update();
}

void QMeter::setEnableWarningWindow(bool enable)
{
    m_enableWarningWindow = enable;
    update();
}

void QMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 100 x 100 window centred on the largest square of the widget.
    const int side = qMin(width(), height());
    p.setViewport((width() - side) / 2, (height() - side) / 2, side, side);
    p.setWindow(-50, -50, 100, 100);

    drawFace(p);
    drawGlass(p);
    drawTicks(p);
    drawScaleLabels(p);
    drawUnits(p);
    if (m_enableThreshold)
        drawThresholdBand(p);
    if (m_enableWarningWindow)
        drawWindow(p, m_beginWarningValue, m_endWarningValue, QColor(0xff, 0xff, 0x00));
    if (m_enableValidWindow)
        drawWindow(p, m_beginValidValue, m_endValidValue, QColor(0x00, 0xff, 0x00));
    drawNeedle(p);
    if (m_enableNumericIndicator)
        drawNumericIndicator(p);
    drawLabel(p);
    drawRim(p);
}

void QMeter::drawFace(QPainter &p)
{
    p.save();
    p.setBrush(m_background); // outlined with the painter's initial pen
    p.drawEllipse(QRectF(-45, -45, 90, 90));
    p.restore();
}

void QMeter::drawGlass(QPainter &p)
{
    p.save();
    QLinearGradient glass(QPointF(-15, -45), QPointF(90, 75));
    glass.setColorAt(0, QColor(255, 255, 255, 30));
    glass.setColorAt(0.3, QColor(120, 120, 120, 20));
    p.setPen(QPen(QBrush(glass), 0));
    p.setBrush(glass);
    p.drawEllipse(QRectF(-45, -45, 90, 90));
    p.restore();
}

void QMeter::drawTicks(QPainter &p)
{
    p.save();
    p.setPen(QPen(m_foreground, 0));
    p.save();
    p.rotate(-m_startAngle);
    const int steps = drawnSteps();
    const double stepAngle = steps == 0 ? 0 : (m_startAngle - m_endAngle) / steps;
    for (int i = 0; i <= steps; ++i) {
        p.drawLine(QPointF(28, 0), QPointF(30, 0));
        p.rotate(stepAngle);
    }
    p.restore();
    p.drawArc(QRectF(-28, -28, 56, 56), truncToInt(m_startAngle * 16),
              truncToInt((m_endAngle - m_startAngle) * 16));
    p.restore();
}

void QMeter::drawScaleLabels(QPainter &p)
{
    p.save();
    p.setPen(m_foreground);
    const QFontMetrics metrics(font());
    const QStringList labels = scaleLabels();
    const int steps = drawnSteps();
    for (int i = 0; i < labels.size(); ++i) {
        const double theta =
            steps == 0 ? m_startAngle : m_startAngle + i * (m_endAngle - m_startAngle) / steps;
        const QSize size = metrics.size(Qt::TextSingleLine, labels[i]);
        const double rad = (theta + 90) * kLabelPi / 180;
        const int x = truncToInt(38 * std::sin(rad) - size.width() / 2.0);
        const int y = truncToInt(38 * std::cos(rad) + size.height() / 4.0);
        p.drawText(QPoint(x, y), labels[i]);
    }
    p.restore();
}

void QMeter::drawUnits(QPainter &p)
{
    p.save();
    p.setPen(m_foreground);
    p.drawText(QRectF(-15, -20, 30, 10), Qt::AlignCenter, m_units);
    p.restore();
}

void QMeter::drawThresholdBand(QPainter &p)
{
    p.save();
    const double a = angleOf(m_threshold);
    const QRectF band(-25, -25, 50, 50);
    p.setPen(QPen(QColor(0x00, 0xff, 0x00), 3));
    p.drawArc(band, sixteenths(truncToInt(m_startAngle)), sixteenths(truncToInt(a - m_startAngle)));
    p.setPen(QPen(QColor(0xff, 0x00, 0x00), 3));
    p.drawArc(band, sixteenths(truncToInt(a)), sixteenths(truncToInt(m_endAngle - a)));
    p.restore();
}

void QMeter::drawWindow(QPainter &p, double begin, double end, const QColor &color)
{
    p.save();
    const double a1 = angleOf(begin);
    const double a2 = angleOf(end);
    p.setPen(QPen(color, 2));
    const QRectF band(-25, -25, 50, 50);
    if (a1 > a2)
        p.drawArc(band, sixteenths(truncToInt(a2)), sixteenths(truncToInt(a1 - a2)));
    else
        p.drawArc(band, sixteenths(truncToInt(a1)), sixteenths(truncToInt(a2 - a1)));
    p.restore();
}

void QMeter::drawNeedle(QPainter &p)
{
    p.save();
    p.rotate(-90);
    p.rotate(-static_cast<double>(needleAngle())); // negated as a double: it may be INT_MIN
    p.setPen(QPen(QColor(0x80, 0x00, 0x00, 90), 1));

    QRadialGradient shade(QPointF(0, 0), 20, QPointF(0, 0));
    shade.setColorAt(0, QColor(255, 120, 120));
    shade.setColorAt(1, QColor(200, 20, 20));
    p.setBrush(shade);
    p.drawPolygon(QPolygonF({QPointF(-2, 0), QPointF(2, 0), QPointF(0, 30)}));

    p.setBrush(QColor(255, 120, 120));
    p.drawPolygon(QPolygonF({QPointF(-1, 0), QPointF(1, 0), QPointF(0, 29)}));
    p.restore();

    p.save();
    QLinearGradient hub(QPointF(-7, -7), QPointF(14, 14));
    hub.setColorAt(0, Qt::white);
    hub.setColorAt(1, Qt::black);
    p.setPen(Qt::NoPen);
    p.setBrush(hub);
    p.drawEllipse(QRectF(-7, -7, 14, 14));
    p.restore();
}

void QMeter::drawNumericIndicator(QPainter &p)
{
    p.save();
    QFont bold = p.font();
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(bold.pointSizeF() + 2);
    else if (bold.pixelSize() > 0)
        bold.setPixelSize(bold.pixelSize() + 2);
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(m_alarm ? QColor(0xff, 0x00, 0x00) : QColor(0x00, 0xff, 0x00));
    p.drawText(QRectF(-15, 25, 30, 10), Qt::AlignCenter, numericText());
    p.restore();
}

void QMeter::drawLabel(QPainter &p)
{
    p.save();
    // A label too wide for its box shrinks the widget's font by one step per paint; this
    // paint still uses the old font, the font change schedules the next one.
    if (QFontMetrics(font()).size(Qt::TextSingleLine, m_label).width() > 40) {
        const QFont smaller = smallerFont(font());
        if (smaller != font())
            setFont(smaller);
    }
    p.setPen(m_foreground);
    p.drawText(QRectF(-20, 15, 40, 10), Qt::AlignCenter, m_label);
    p.restore();
}

void QMeter::drawRim(QPainter &p)
{
    p.save();
    QLinearGradient rim(QPointF(-47, -47), QPointF(94, 94));
    rim.setColorAt(0, Qt::white);
    rim.setColorAt(0.3, QColor(60, 60, 60, 250));
    p.setPen(QPen(QBrush(rim), 3));
    p.setBrush(Qt::NoBrush);
    // A full ring, starting at 30 degrees, whose first 30 degrees are drawn twice.
    p.drawArc(QRectF(-47, -47, 94, 94), 480, 6240);
    p.restore();
}

#include "moc_QMeter.cpp"
