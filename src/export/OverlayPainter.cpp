/*
 * Parses the list of overlay items and draws them over a picture. The constructor measures the
 * route's bounds once; after that, paint walks the items in list order, asks the item's corner for
 * the next free rectangle and draws there, so items sharing a corner stack away from the edge. The
 * map projects the stored route into its rectangle using those bounds. Painting changes no member,
 * so one painter serves a whole range of pictures.
 */
#include "export/OverlayPainter.h"

#include "gps/CarStateText.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Replaces the items already in `options` and leaves its other settings alone. On failure the
// items parsed before the bad one stay in the list, so the caller should not use them.
bool parseOverlayList(const QString &list, OverlayOptions &options, QString *error)
{
    options.items.clear();
    // The corner here is the item's default, used when the list names none.
    static const struct
    {
        const char *name;
        OverlayItem::Kind kind;
        Corner corner;
    } names[] = {
        {"time", OverlayItem::Time, Corner::TopLeft},
        {"speed", OverlayItem::Speed, Corner::BottomLeft},
        {"position", OverlayItem::Position, Corner::TopLeft},
        {"gforce", OverlayItem::GForce, Corner::TopRight},
        {"map", OverlayItem::Map, Corner::BottomRight},
        {"watermark", OverlayItem::Watermark, Corner::TopRight},
        {"telemetry", OverlayItem::Telemetry, Corner::BottomLeft},
    };
    // The split comes first, so a watermark's text cannot contain a comma.
    for (QString part : list.split(',', Qt::SkipEmptyParts)) {
        OverlayItem item;
        QString corner;
        // A colon counts only when a corner follows it: "watermark=12:30" keeps its whole text,
        // while "watermark=12:30:bl" loses just the ":bl".
        const int colon = part.lastIndexOf(':');
        if (colon > 0 && QStringList{"tl", "tr", "bl", "br"}.contains(part.mid(colon + 1))) {
            corner = part.mid(colon + 1);
            part = part.left(colon);
        }
        QString name = part;
        if (part.startsWith("watermark=")) {
            name = "watermark";
            item.text = part.mid(10);
        }
        bool known = false;
        for (const auto &n : names) {
            if (name == QLatin1String(n.name)) {
                item.kind = n.kind;
                item.corner = n.corner;
                known = true;
            }
        }
        // A bare "watermark" matches the table but has no text to draw, so it is refused like an
        // unknown name.
        if (!known || (item.kind == OverlayItem::Watermark && item.text.isEmpty())) {
            if (error)
                *error = QStringLiteral(
                             "unknown overlay \"%1\" (time, speed, position, gforce, "
                             "map, watermark=TEXT, telemetry, each optionally :tl :tr :bl :br)")
                             .arg(part);
            return false;
        }
        // Applied after the table lookup, so that a corner written in the list wins over the
        // default.
        if (corner == "tl")
            item.corner = Corner::TopLeft;
        else if (corner == "tr")
            item.corner = Corner::TopRight;
        else if (corner == "bl")
            item.corner = Corner::BottomLeft;
        else if (corner == "br")
            item.corner = Corner::BottomRight;
        options.items.append(item);
    }
    return true;
}

OverlayPainter::OverlayPainter(const OverlayOptions &options, const QVector<TrackSample> &route)
    : m_options(options), m_route(route)
{
    for (int i = 0; i < m_route.size(); ++i) {
        const TrackSample &s = m_route[i];
        // The first point seeds the bounds. Starting from the members' zeros would stretch a route
        // at 50 degrees north all the way to the equator.
        if (i == 0) {
            m_minLat = m_maxLat = s.latitude;
            m_minLon = m_maxLon = s.longitude;
        }
        m_minLat = std::min(m_minLat, s.latitude);
        m_maxLat = std::max(m_maxLat, s.latitude);
        m_minLon = std::min(m_minLon, s.longitude);
        m_maxLon = std::max(m_maxLon, s.longitude);
    }
}

namespace {

// A length near `metres` that reads well on a scale bar: 1, 2 or 5 times a power of ten.
double roundLength(double metres)
{
    // Written as a negation so that NaN is turned away too.
    if (!(metres > 0))
        return 0;
    // For 370 the power is 100: 500 is too long, 200 fits and is returned.
    const double power = std::pow(10.0, std::floor(std::log10(metres)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= metres)
            return step * power;
    // Reached when floating-point error puts the power just above `metres`.
    return power;
}

} // namespace

// A routeIndex of -1 draws the whole route but neither the travelled part nor the position dot.
void OverlayPainter::drawMap(QPainter &p, const QRectF &box, int routeIndex) const
{
    p.fillRect(box, QColor(0, 0, 0, 150));
    if (m_route.isEmpty())
        return;
    // An equirectangular view of the whole range's route, north up.
    const double midLat = (m_minLat + m_maxLat) / 2 * M_PI / 180;
    // A degree of longitude shrinks with the cosine of the latitude, to half at 60 degrees. The
    // lower limit keeps the scale finite for a car that stood still.
    const double spanX = std::max(1e-6, (m_maxLon - m_minLon) * std::cos(midLat));
    const double spanY = std::max(1e-6, m_maxLat - m_minLat);
    // The bottom margin is twice the others, which leaves room for the scale bar.
    const QRectF inner = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1,
                                      -box.height() * 0.2);
    // Pixels per degree of latitude; the smaller of the two ratios makes the route fit both ways
    // without distorting it.
    const double scale = std::min(inner.width() / spanX, inner.height() / spanY);
    const QPointF centre = inner.center();
    // Latitude is subtracted because y grows downwards in a picture while north is up.
    auto at = [&](const TrackSample &s) {
        return QPointF(centre.x() +
                           ((s.longitude - (m_minLon + m_maxLon) / 2) * std::cos(midLat)) * scale,
                       centre.y() - (s.latitude - (m_minLat + m_maxLat) / 2) * scale);
    };
    QPainterPath all, sofar;
    for (int i = 0; i < m_route.size(); ++i) {
        const QPointF pt = at(m_route[i]);
        i == 0 ? all.moveTo(pt) : all.lineTo(pt);
        if (i <= routeIndex)
            i == 0 ? sofar.moveTo(pt) : sofar.lineTo(pt);
    }
    const double line = std::max(1.5, box.width() / 80);
    p.setPen(QPen(QColor(255, 255, 255, 90), line));
    p.drawPath(all);
    p.setPen(QPen(QColor(255, 80, 40), line * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(sofar);
    if (routeIndex >= 0 && routeIndex < m_route.size()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(at(m_route[routeIndex]), line * 2.5, line * 2.5);
    }
    // North, and a scale bar of a round length.
    QFont font = p.font();
    font.setPixelSize(int(box.height() / 9));
    p.setFont(font);
    p.setPen(Qt::white);
    const QPointF north(box.right() - box.width() * 0.08, box.top() + box.height() * 0.1);
    QPainterPath arrow;
    arrow.moveTo(north + QPointF(0, -box.height() * 0.05));
    arrow.lineTo(north + QPointF(box.width() * 0.03, box.height() * 0.04));
    arrow.lineTo(north + QPointF(-box.width() * 0.03, box.height() * 0.04));
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.drawText(QRectF(north.x() - 20, north.y() + box.height() * 0.04, 40, box.height() / 8),
               Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("N"));
    // With a scale of 11132 pixels per degree, one pixel covers 10 metres.
    const double metresPerPixel = 111320.0 / scale; // a degree of latitude
    // The bar takes at most 40% of the box. At 10 metres per pixel and 300 pixels of width the
    // limit is 1200 m, which rounds down to 1000 m: a bar of 100 pixels marked "1 km".
    const double bar = roundLength(metresPerPixel * box.width() * 0.4);
    if (bar > 0) {
        const double pixels = bar / metresPerPixel;
        const QPointF left(box.left() + box.width() * 0.08, box.bottom() - box.height() * 0.08);
        p.setPen(QPen(Qt::white, std::max(1.0, line / 1.5)));
        p.drawLine(left, left + QPointF(pixels, 0));
        const QString text =
            bar >= 1000 ? QStringLiteral("%1 km").arg(bar / 1000) : QStringLiteral("%1 m").arg(bar);
        p.drawText(QPointF(left.x(), left.y() - box.height() * 0.03), text);
    }
}

// Leaves the wording of the line to carStateText and supplies just the English words for its keys.
// A key missing from the table is shown as it is, so a new one appears raw until it gets an entry.
QString OverlayPainter::telemetryText(const TrackSample &sample)
{
    return carStateText(sample, [](const char *key) {
        static const struct
        {
            const char *key, *text;
        } words[] = {
            {"telemetry_pedal", "pedal"},
            {"telemetry_brake", "BRAKE"},
            {"telemetry_steering", "wheel"},
            {"autopilot", "Autopilot"},
            {"autopilot_self_driving", "Self-Driving"},
            {"autopilot_autosteer", "Autosteer"},
            {"autopilot_tacc", "TACC"},
        };
        for (const auto &w : words)
            if (qstrcmp(w.key, key) == 0)
                return QString::fromLatin1(w.text);
        return QString::fromLatin1(key);
    });
}

// Draws at the picture's own size, with text height, margins and map all derived from it. Items
// without data for this moment are skipped and take no space, except the speed.
QVector<QRect> OverlayPainter::paint(QImage &picture, const OverlayMoment &moment) const
{
    QVector<QRect> drawn;
    if (m_options.items.isEmpty())
        return drawn;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int h = picture.height(), w = picture.width();
    // A 1920 x 1080 picture gives 49 pixels; tiny pictures stop at 8.
    const int unit = std::max(8, std::min(w, h) / 22); // text height
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(unit);
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = unit / 2;
    // The next free point of each corner, indexed by the Corner value, so this order must follow
    // the enum. For right-hand corners x is the right edge, for bottom ones y is the lower edge.
    QPoint next[4] = {
        {margin, margin}, {w - margin, margin}, {margin, h - margin}, {w - margin, h - margin}};

    // Reserves a rectangle and moves the corner's point past it. With a margin of 24, a 60-pixel
    // box at the top covers y 24 to 83, and the next one starts at 95. In the bottom corners the
    // stack grows upwards, so the first item listed sits lowest.
    auto place = [&](Corner c, QSize size) {
        QPoint &n = next[int(c)];
        const bool right = c == Corner::TopRight || c == Corner::BottomRight;
        const bool bottom = c == Corner::BottomLeft || c == Corner::BottomRight;
        const QRect r(
            QPoint(right ? n.x() - size.width() : n.x(), bottom ? n.y() - size.height() : n.y()),
            size);
        n.setY(bottom ? r.top() - margin / 2 : r.bottom() + margin / 2);
        drawn.append(r);
        return r;
    };
    auto text = [&](Corner c, const QString &s) {
        // The extra size is padding between the text and the edge of its dark box.
        const QSize size = metrics.size(0, s) + QSize(unit / 2, unit / 4);
        const QRect r = place(c, size);
        p.fillRect(r, QColor(0, 0, 0, 140));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, s);
    };
    const TrackSample *fix = moment.fix;
    for (const OverlayItem &item : m_options.items) {
        switch (item.kind) {
        case OverlayItem::Time:
            // Formatting as UTC keeps the time zone of the machine doing the export out of the
            // picture.
            if (moment.clock != kNoStart)
                text(item.corner, QDateTime::fromMSecsSinceEpoch(moment.clock, Qt::UTC)
                                      .toString(m_options.timeFormat));
            break;
        case OverlayItem::Speed:
            // Without a speed the item shows dashes instead of vanishing, so whatever is stacked
            // on it stays in place. As an example of the conversion, 100 km/h shows as 62 mph.
            if (fix && std::isfinite(fix->speedKmh))
                text(item.corner,
                     m_options.mph
                         ? QStringLiteral("%1 mph").arg(std::lround(fix->speedKmh / 1.609344))
                         : QStringLiteral("%1 km/h").arg(std::lround(fix->speedKmh)));
            else
                text(item.corner,
                     m_options.mph ? QStringLiteral("-- mph") : QStringLiteral("-- km/h"));
            break;
        case OverlayItem::Position:
            if (fix && fix->valid)
                text(item.corner, QStringLiteral("%1%2 %3%4")
                                      .arg(std::fabs(fix->latitude), 0, 'f', 5)
                                      .arg(fix->latitude < 0 ? "S" : "N")
                                      .arg(std::fabs(fix->longitude), 0, 'f', 5)
                                      .arg(fix->longitude < 0 ? "W" : "E"));
            break;
        case OverlayItem::GForce:
            if (fix && fix->hasAccel)
                text(item.corner, QStringLiteral("G %1 %2 %3")
                                      .arg(fix->accelX, 0, 'f', 2)
                                      .arg(fix->accelY, 0, 'f', 2)
                                      .arg(fix->accelZ, 0, 'f', 2));
            break;
        case OverlayItem::Map: {
            const int side = std::min(w, h) * 3 / 10;
            // On a 1920 x 1080 picture the map is a square of 324 pixels.
            drawMap(p, place(item.corner, QSize(side, side)), moment.routeIndex);
            break;
        }
        case OverlayItem::Watermark:
            text(item.corner, item.text);
            break;
        case OverlayItem::Telemetry:
            // Only where the recording has it: nothing is made up for other cameras.
            if (fix && fix->hasCarState())
                text(item.corner, telemetryText(*fix));
            break;
        }
    }
    return drawn;
}
