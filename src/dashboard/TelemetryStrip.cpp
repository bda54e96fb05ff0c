/*
 * Keeps a one-line readout in step with playback. The setters store track, duration and position;
 * follow() turns them into a sample index and rebuilds the text when that index changes. A track
 * without car state leaves the line empty.
 */
#include "dashboard/TelemetryStrip.h"

#include "gps/CarStateText.h"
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

} // namespace

TelemetryStrip::TelemetryStrip(QWidget *parent) : QWidget(parent)
{
    // Qt then skips erasing the background, so paintEvent() must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString TelemetryStrip::text(const TrackSample &s)
{
    return carStateText(s, word);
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
    // The new track may land on the same index as the old one; the reset makes follow() rebuild
    // the text anyway.
    _sample = -2;
    follow();
}

void TelemetryStrip::setDuration(double seconds)
{
    // A NaN, infinite or negative length keeps the previous duration; an accepted one takes effect
    // at the next follow().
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
    // A negative index blanks the line.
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

#include "moc_TelemetryStrip.cpp"
