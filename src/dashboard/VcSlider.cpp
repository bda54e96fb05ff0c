#include "dashboard/VcSlider.h"
#include "dashboard/Truncate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

VcSlider::VcSlider(QWidget *parent) : QSlider(parent)
{
    installEventFilter(this);
}

bool VcSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this || event->type() != QEvent::MouseButtonPress || width() <= 0)
        return QSlider::eventFilter(watched, event);

    const auto *press = static_cast<QMouseEvent *>(event);
    const double position = press->localPos().x();
    if (std::isnan(position))
        return true; // a press at no place moves nothing
    if (press->button() == Qt::LeftButton && (press->modifiers() & Qt::ShiftModifier)) {
        // A range is marked; nothing seeks.
        _rangeAnchor = placeAt(position);
        return true;
    }
    // Whole pixels kept inside int, so the product below stays inside 64 bits.
    const qint64 x = truncToInt(std::floor(position + 0.5));
    const qint64 range = static_cast<qint64>(maximum()) - minimum();
    const qint64 target = minimum() + x * range / width();
    if (std::llabs(target - value()) > 10) {
        // A far click jumps; the release that follows asks for the seek.
        setValue(static_cast<int>(qBound<qint64>(minimum(), target, maximum())));
        return true;
    }
    // Near the handle: the ordinary press, so the handle can be grabbed and dragged.
    return QSlider::eventFilter(watched, event);
}

void VcSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (_rangeAnchor < 0)
        return QSlider::mouseMoveEvent(event);
    const double place = placeAt(event->localPos().x());
    emit exportRangeDragged(std::min(_rangeAnchor, place), std::max(_rangeAnchor, place));
}

void VcSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (_rangeAnchor >= 0) {
        const double place = placeAt(event->localPos().x());
        emit exportRangeDragged(std::min(_rangeAnchor, place), std::max(_rangeAnchor, place));
        _rangeAnchor = -1;
        return; // no seek
    }
    // The framework's release ends a handle drag (and any page-step repeat) started by the
    // press. Skipped, the handle would stay "down": drawn pressed, and every later
    // programmatic move reported as a drag that overwrites the elapsed time. Its own
    // sliderReleased() only comes with the end of a drag, so exactly one is sent either way.
    const bool wasDown = isSliderDown();
    QSlider::mouseReleaseEvent(event);
    if (!wasDown || isSliderDown())
        emit sliderReleased();
}

void VcSlider::wheelEvent(QWheelEvent *event)
{
    event->ignore(); // passed on to the parent
}

void VcSlider::setMarks(const QVector<double> &places)
{
    _marks.clear();
    for (double place : places)
        if (place >= 0 && place <= 1) // NaN fails both
            _marks.append(place);
    update();
}

void VcSlider::setExportRange(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to) || to <= from)
        from = to = -1;
    if (from == _rangeFrom && to == _rangeTo)
        return;
    _rangeFrom = std::clamp(from, -1.0, 1.0);
    _rangeTo = std::clamp(to, -1.0, 1.0);
    update();
}

double VcSlider::placeAt(double x) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const double span = width() - handle.width();
    if (!(span > 0) || !std::isfinite(x))
        return 0;
    return std::clamp((x - handle.width() / 2.0) / span, 0.0, 1.0);
}

void VcSlider::paintEvent(QPaintEvent *event)
{
    // Where the handle's centre stands at each end: the style's own span, so a tick sits where
    // the handle would be at that time.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const double left = handle.width() / 2.0;
    const double span = width() - handle.width();
    if (_rangeTo > _rangeFrom) {
        // Under the groove's drawing, so the handle stays on top.
        QPainter band(this);
        const int x0 = truncToInt(std::floor(left + _rangeFrom * span));
        const int x1 = truncToInt(std::ceil(left + _rangeTo * span));
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const int h = std::max(6, groove.height() + 4);
        band.fillRect(QRect(x0, groove.center().y() - h / 2, std::max(2, x1 - x0), h),
                      QColor(60, 180, 90, 200));
    }
    QSlider::paintEvent(event);
    if (_marks.isEmpty())
        return;
    QPainter painter(this);
    // The speed chart's event flag colour, edged so it shows on the light panel.
    painter.setPen(QColor(120, 90, 0));
    painter.setBrush(QColor(250, 210, 60));
    for (double place : _marks) {
        const int x = truncToInt(std::floor(left + place * span));
        painter.drawRect(x - 2, height() - 9, 4, 8);
    }
}

#include "moc_VcSlider.cpp"
