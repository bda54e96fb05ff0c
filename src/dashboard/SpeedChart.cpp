#include "dashboard/SpeedChart.h"

#include "config/SpeedUnit.h"
#include "config/VcConfigure.h"
#include "dashboard/ChartColumns.h"
#include "dashboard/VideoInfoView.h"
#include "gps/Geodesy.h"
#include "gps/TrackTimeline.h"
#include "settings/VcLanguage.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QColor kBackground(24, 26, 30);
const QColor kGrid(60, 64, 72);
const QColor kText(200, 204, 210);
const QColor kSpeed(0, 150, 214);
const QColor kG(240, 170, 40);
const QColor kCursor(255, 255, 255);
const QColor kMark(230, 50, 50);
const QColor kEvent(250, 210, 60);
const QColor kRange(90, 200, 120);

// A round upper end for a scale, at least `minimum`: a power of ten times a factor whose
// quarters are round too (the grid has four steps).
double roundTop(double value, double minimum)
{
    value = std::max(value, minimum);
    const double power = std::pow(10, std::floor(std::log10(value)));
    for (double f : {1.0, 1.2, 1.6, 2.0, 2.4, 3.2, 4.0, 6.0, 8.0, 10.0})
        if (f * power >= value)
            return f * power;
    return 10 * power;
}

} // namespace

SpeedChart::SpeedChart(QWidget *parent) : QWidget(parent)
{
    // A window of its own inside the top-level one: the cursor moves every few pictures, and
    // in a window that also holds GL-composited children (the map's web view) any repaint of a
    // plain child has the whole window composed and swapped again; a native child's repaint
    // goes to its own window only.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    applySpeedUnit();
}

void SpeedChart::setTrack(const Track &t)
{
    track = t;
    rebuild();
}

void SpeedChart::setEventMarks(const QVector<double> &times)
{
    events = times;
    layerValid = false;
    update();
}

void SpeedChart::clear()
{
    track = Track();
    events.clear();
    duration = 0;
    cursor = 0;
    rebuild();
}

void SpeedChart::setDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds == duration)
        return;
    duration = seconds;
    // Without own times the samples spread over the length, so they move with it.
    rebuild();
}

void SpeedChart::setPosition(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const int before = xForTime(cursor);
    cursor = seconds;
    if (xForTime(cursor) != before)
        update();
}

void SpeedChart::setExportRange(double from, double to)
{
    if (!std::isfinite(from) || !std::isfinite(to) || to <= from)
        from = to = -1;
    if (from == rangeFrom && to == rangeTo)
        return;
    rangeFrom = from;
    rangeTo = to;
    update();
}

double SpeedChart::momentNear(int x) const
{
    const int reach = 6;
    double best = timeAtX(x);
    int bestDistance = reach + 1;
    auto consider = [&](double t) {
        const int d = std::abs(xForTime(t) - x);
        if (std::isfinite(t) && d < bestDistance) {
            bestDistance = d;
            best = t;
        }
    };
    for (const BrakingMark &m : braking)
        consider(m.time);
    for (double t : events)
        consider(t);
    return best;
}

void SpeedChart::applySpeedUnit()
{
    miles = speedInMiles();
    rebuild();
}

void SpeedChart::retranslate()
{
    invalidate();
    update();
}

double SpeedChart::span() const
{
    double end = duration;
    if (!times.isEmpty() && std::isfinite(times.last()))
        end = std::max(end, times.last());
    return end > 0 ? end : 1;
}

void SpeedChart::rebuild()
{
    const int n = track.samples.size();
    times = sampleTimes(track, duration);
    speeds.fill(TrackSample::kUnknown, n);
    const double factor = miles ? kKmToMiles : 1;
    double fastest = 0;
    for (int i = 0; i < n; ++i) {
        const TrackSample &s = track.samples.at(i);
        if (s.valid && std::isfinite(s.speedKmh) && s.speedKmh >= 0 && s.speedKmh < 1000) {
            speeds[i] = s.speedKmh * factor;
            fastest = std::max(fastest, speeds[i]);
        }
    }
    gs = gForces(track);
    double strongest = 0;
    hasG = false;
    for (double &g : gs) {
        if (std::isfinite(g) && g < 20) {
            strongest = std::max(strongest, g);
            hasG = true;
        } else {
            g = TrackSample::kUnknown;
        }
    }
    // Speeds break at no-fix samples and pauses; G-force readings run on between fixes.
    breaks = lineBreaks(track);
    speedTop = roundTop(fastest * 1.05, 10);
    gTop = roundTop(strongest * 1.05, 0.5);
    braking = findHardBraking(track, times);
    shapesValid = false;
    invalidate();
    update();
}

QRect SpeedChart::plotRect() const
{
    // Room on the left for the speed scale, on the right for the G scale.
    return QRect(44, 22, std::max(1, width() - 44 - 40), std::max(1, height() - 22 - 16));
}

double SpeedChart::timeAtX(int x) const
{
    const QRect r = plotRect();
    const double f = std::clamp(double(x - r.left()) / r.width(), 0.0, 1.0);
    return f * span();
}

int SpeedChart::xForTime(double time) const
{
    const QRect r = plotRect();
    const double f = std::clamp(time / span(), 0.0, 1.0);
    return r.left() + int(std::lround(f * r.width()));
}

SpeedChart::Values SpeedChart::valuesAt(double time) const
{
    Values v;
    v.time = time;
    v.sample = sampleIndexAt(track, time, duration);
    if (v.sample < 0)
        return v;
    v.speed = speeds.value(v.sample, TrackSample::kUnknown);
    v.g = gs.value(v.sample, TrackSample::kUnknown);
    return v;
}

double SpeedChart::nextMark(double time) const
{
    return nextBrakingMark(braking, time);
}

QString SpeedChart::hoverText(double time) const
{
    const Values v = valuesAt(time);
    const QString unit = VcLanguage::translate(miles ? "MPH" : "KM/H");
    QString text = VideoInfoView::timeText(time);
    text += QStringLiteral("   ") +
            (std::isfinite(v.speed) ? QString::number(v.speed, 'f', 0) : QStringLiteral("–")) +
            ' ' + unit;
    if (hasG)
        text += QStringLiteral("   ") +
                (std::isfinite(v.g) ? QString::number(v.g, 'f', 2) : QStringLiteral("–")) +
                QStringLiteral(" g");
    return text;
}

SpeedChart::Shape SpeedChart::shapeOf(const QVector<double> &values, double top,
                                      bool withBreaks) const
{
    const QRect r = plotRect();
    const double yScale = r.height() / top, xScale = r.width() / span();
    const double bottom = r.bottom();
    auto yOf = [&](double v) { return bottom - std::clamp(v * yScale, 0.0, double(r.height())); };
    Shape shape;
    const QVector<ChartRun> runs = chartRuns(times, values, withBreaks ? breaks : QVector<bool>(),
                                             r.left(), xScale, r.left() + r.width());
    for (const ChartRun &run : runs) {
        if (run.dense) {
            // A long drive: one pixel-wide bar per column from its lowest to its highest value,
            // reaching the next column's range so that the band stays closed on steep slopes.
            // Whole pixels, as fractional rectangles take the rasterizer's slow way.
            const QVector<ChartColumn> &columns = run.columns;
            for (int k = 0; k < columns.size(); ++k) {
                double low = columns[k].low, high = columns[k].high;
                if (k + 1 < columns.size()) {
                    low = std::min(low, columns[k + 1].high);
                    high = std::max(high, columns[k + 1].low);
                }
                const int yTop = int(yOf(high)), yBottom = int(std::ceil(yOf(low)));
                shape.bars << QRect(columns[k].x, std::min(yTop, yBottom - 2), 1,
                                    std::max(2, yBottom - yTop));
            }
        } else if (run.points.size() == 1) {
            shape.dots << QPointF(run.points[0].x(), yOf(run.points[0].y()));
        } else {
            QPolygonF line = run.points;
            for (QPointF &p : line)
                p.setY(yOf(p.y()));
            shape.lines << line;
        }
    }
    return shape;
}

void SpeedChart::drawShape(QPainter &painter, const Shape &shape, const QColor &colour)
{
    if (!shape.bars.isEmpty()) {
        // One call for all: the raster engine fills a batch of rectangles far faster than
        // it takes them one by one.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRects(shape.bars);
        painter.setBrush(Qt::NoBrush);
    }
    if (!shape.lines.isEmpty() || !shape.dots.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(colour, 1.5));
        for (const QPolygonF &line : shape.lines)
            painter.drawPolyline(line);
        painter.drawPoints(shape.dots.constData(), shape.dots.size());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void SpeedChart::drawLines(QPainter &painter)
{
    const QRect r = plotRect();
    painter.fillRect(rect(), kBackground);
    QFont small = font();
    small.setPointSize(7);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    // Text at a point, without the layout pass of a rectangle's text: `x` is the left end,
    // the right end or the centre as `align` says, `y` the text's vertical centre.
    auto label = [&](int x, int y, Qt::Alignment align, const QString &text) {
        const int w = metrics.horizontalAdvance(text);
        const int left = align & Qt::AlignRight ? x - w : align & Qt::AlignHCenter ? x - w / 2 : x;
        painter.drawText(QPoint(left, y + (metrics.ascent() - metrics.descent()) / 2), text);
    };

    // Grid and scales: four steps of speed on the left, of G on the right.
    for (int k = 0; k <= 4; ++k) {
        const int y = r.bottom() - k * r.height() / 4;
        // Straight lines as one-pixel rectangles: the raster engine fills those row by row,
        // where a pen draws a line pixel by pixel.
        painter.fillRect(QRect(r.left(), y, r.width(), 1), kGrid);
        painter.setPen(kSpeed);
        label(r.left() - 4, y, Qt::AlignRight,
              QString::number(speedTop * k / 4, 'f', std::fmod(speedTop, 4) == 0 ? 0 : 1));
        if (hasG) {
            painter.setPen(kG);
            label(r.right() + 4, y, Qt::AlignLeft,
                  QString::number(gTop * k / 4, 'f', gTop < 2 ? 2 : 1));
        }
    }
    // The units above the plot: speed at its left end, G-force towards its right (the far
    // right corner is left to the window's button for the strip).
    painter.setPen(kSpeed);
    label(r.left() + 2, 10, Qt::AlignLeft, VcLanguage::translate(miles ? "MPH" : "KM/H"));
    if (hasG) {
        painter.setPen(kG);
        label(r.right() - 4, 10, Qt::AlignRight, QStringLiteral("G"));
    }
    // Time labels: a round step that leaves room for each label.
    const double total = span();
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 12;
    const int room = std::max(1, r.width() / labelWidth);
    double step = 1;
    for (double s : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0,
                     3600.0, 7200.0}) {
        step = s;
        if (total / s <= room)
            break;
    }
    painter.setPen(kText);
    for (double t = 0; t <= total + 1e-9; t += step) {
        const int x = xForTime(t);
        painter.fillRect(QRect(x, r.bottom(), 1, 4), kGrid);
        label(x, r.bottom() + 9, Qt::AlignHCenter, VideoInfoView::timeText(t));
    }

    if (hasG)
        drawShape(painter, gShape, kG);
    drawShape(painter, speedShape, kSpeed);

    // The card's events: a solid line and a flag at its top.
    for (double t : events) {
        if (!std::isfinite(t))
            continue;
        const int x = xForTime(t);
        painter.setPen(QPen(kEvent, 2));
        painter.drawLine(x, r.top(), x, r.bottom());
        painter.fillRect(QRect(x, r.top(), 8, 6), kEvent);
    }

    // Braking: a line down the strip and a triangle at its top.
    for (const BrakingMark &m : braking) {
        const int x = xForTime(m.time);
        painter.setPen(QPen(kMark, 1, Qt::DashLine));
        painter.drawLine(x, r.top(), x, r.bottom());
        QPolygon triangle;
        triangle << QPoint(x - 5, r.top()) << QPoint(x + 5, r.top()) << QPoint(x, r.top() + 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kMark);
        painter.drawPolygon(triangle);
        painter.setBrush(Qt::NoBrush);
    }
}

void SpeedChart::render(QPainter &painter)
{
    // The columns follow the track, the scales and the plot's size; the layer also the
    // captions. Playback only moves the cursor over the layer.
    if (!shapesValid || shapeSize != size()) {
        speedShape = shapeOf(speeds, speedTop, true);
        gShape = hasG ? shapeOf(gs, gTop, false) : Shape();
        shapeSize = size();
        shapesValid = true;
        layerValid = false;
    }
    const qreal ratio = devicePixelRatioF();
    if (layer.size() != size() * ratio) {
        layer = QPixmap(size() * ratio);
        layerValid = false;
    }
    if (!layerValid) {
        layer.setDevicePixelRatio(ratio);
        QPainter lines(&layer);
        drawLines(lines);
        layerValid = true;
        ++builds;
    }
    painter.drawPixmap(0, 0, layer);
    const QRect r = plotRect();
    if (rangeFrom >= 0 && rangeTo > rangeFrom) {
        // The export range: a light band over the lines, edged at its ends.
        const int left = xForTime(rangeFrom), right = xForTime(rangeTo);
        QColor band = kRange;
        band.setAlpha(60);
        painter.fillRect(QRect(left, r.top(), std::max(1, right - left), r.height()), band);
        painter.fillRect(QRect(left, r.top(), 2, r.height()), kRange);
        painter.fillRect(QRect(right - 1, r.top(), 2, r.height()), kRange);
    }
    if (!track.isEmpty()) {
        const int x = xForTime(cursor);
        painter.setPen(QPen(kCursor, 2));
        painter.drawLine(x, r.top(), x, r.bottom());
    }
    if (hoverX >= 0 && !track.isEmpty()) {
        const double t = timeAtX(hoverX);
        const QString text = hoverText(t);
        QFont f = font();
        f.setPointSize(8);
        painter.setFont(f);
        const QFontMetrics metrics(f);
        const int w = metrics.horizontalAdvance(text) + 10, h = metrics.height() + 4;
        const int x = xForTime(t);
        painter.setPen(QPen(kText, 1, Qt::DotLine));
        painter.drawLine(x, r.top(), x, r.bottom());
        const int left = x + 8 + w <= width() ? x + 8 : x - 8 - w;
        const QRect box(left, r.top() + 2, w, h);
        painter.fillRect(box, QColor(0, 0, 0, 200));
        painter.setPen(kText);
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

void SpeedChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    render(painter);
}

void SpeedChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || track.isEmpty())
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        // Marks a range instead of seeking.
        rangeAnchor = timeAtX(event->pos().x());
        return;
    }
    dragging = true;
    emit seekRequested(timeAtX(event->pos().x()));
}

void SpeedChart::mouseMoveEvent(QMouseEvent *event)
{
    hoverX = plotRect().adjusted(0, -22, 0, 16).contains(event->pos()) ? event->pos().x() : -1;
    update();
    emit hovered(hoverX >= 0 && !track.isEmpty() ? timeAtX(hoverX) : -1);
    if (rangeAnchor >= 0 && (event->buttons() & Qt::LeftButton)) {
        const double t = timeAtX(event->pos().x());
        emit exportRangeDragged(std::min(rangeAnchor, t), std::max(rangeAnchor, t));
        return;
    }
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        // The cursor follows the pointer at once; the engine seeks where the drag is.
        cursor = timeAtX(event->pos().x());
        emit seekRequested(cursor);
    }
}

void SpeedChart::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    if (rangeAnchor >= 0) {
        const double t = timeAtX(event->pos().x());
        emit exportRangeDragged(std::min(rangeAnchor, t), std::max(rangeAnchor, t));
        rangeAnchor = -1;
    }
}

void SpeedChart::contextMenuEvent(QContextMenuEvent *event)
{
    if (track.isEmpty())
        return;
    emit menuRequested(momentNear(event->pos().x()), event->globalPos());
}

void SpeedChart::leaveEvent(QEvent *)
{
    hoverX = -1;
    update();
    emit hovered(-1);
}

#include "moc_SpeedChart.cpp"
