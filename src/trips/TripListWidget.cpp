/*
 * Shows the trips as a tree of rows under a bar with the figures of the trip that plays. Top-level
 * row i stands for _trips[i], and each row carries its trip and moment numbers as item data, from
 * which clicks and menu requests are turned back into signals. Trips come in through appendTrips
 * and setTrips, and both lead to addRow; markPlaying picks the trip for the bar. The bar's text
 * passes through setSummary to layoutBar, which cuts it again on every resize.
 */
#include "trips/TripListWidget.h"

#include "config/SpeedUnit.h"
#include "config/VcConfigure.h"
#include "gps/Geodesy.h"
#include "settings/VcLanguage.h"
#include "trips/TripJson.h"
#include "trips/TripRowDelegate.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QResizeEvent>
#include <QTreeWidget>

#include <cmath>

namespace {

// Set on trip rows and moment rows alike, so a handler can read the trip from whichever row was
// hit without going to its parent.
constexpr int kTripRole = Qt::UserRole;
constexpr int kMomentRole = Qt::UserRole + 1;
// One line of the bar: as high as the camera layout button on its right.
constexpr int kSummaryHeight = 22;
constexpr int kSummaryLeft = 4;
constexpr int kSummaryRight = 48; // room for the camera layout button

QString text(const char *key)
{
    return VcLanguage::translate(QString::fromLatin1(key));
}

QString cameraText(Camera camera)
{
    // The key is the prefix joined to the camera's name. The temporary byte array lives until
    // text() has returned, so the pointer into it stays valid for the call.
    return text(QByteArray("camera_").append(cameraName(camera)).constData());
}

QString kindText(ClipKind kind)
{
    return text(QByteArray("trip_").append(clipKindName(kind)).constData());
}

QString wallText(WallMs time, const char *format)
{
    if (time == kNoStart)
        return QStringLiteral("?");
    // Read as UTC because the value holds wall-clock digits; local time would shift them by the
    // computer's zone.
    return QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(QString::fromLatin1(format));
}

bool sameClips(const Trip &a, const Trip &b)
{
    // Start, duration and the clip paths, in order, decide whether a listed row may stay; other
    // fields are not compared.
    if (a.moments.size() != b.moments.size() || a.start != b.start || a.duration != b.duration)
        return false;
    for (int i = 0; i < a.moments.size(); ++i) {
        const QVector<Clip> &x = a.moments.at(i).clips, &y = b.moments.at(i).clips;
        if (x.size() != y.size())
            return false;
        for (int j = 0; j < x.size(); ++j)
            if (x.at(j).path != y.at(j).path)
                return false;
    }
    return true;
}

} // namespace

TripListWidget::TripListWidget(QWidget *parent)
    : QWidget(parent), _summary(new QLabel(this)), _tree(new QTreeWidget(this))
{
    setObjectName("tripList");
    _summary->setObjectName("tripSummary");
    _summary->setStyleSheet("QLabel{background:#2b2b2b;color:white;}");
    _summary->setContentsMargins(kSummaryLeft, 0, kSummaryRight, 0);
    _summary->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _tree->setHeaderHidden(true);
    _tree->setColumnCount(1);
    _tree->setRootIsDecorated(true);
    // Room for the text in the narrow panel: the branch arrows need no more.
    _tree->setIndentation(12);
    _tree->setUniformRowHeights(false);
    _tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership of a delegate, so the tree is made its parent to have it
    // deleted along with the tree.
    _tree->setItemDelegate(new TripRowDelegate(_tree));
    // A single click only selects (whatever the desktop's click setting): a double click or
    // Enter (activateCurrent()) plays.
    connect(_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { onActivated(item); });
    _tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The position is in the viewport's coordinates, which is what itemAt() expects and why
        // the viewport does the mapping to the screen below.
        const QTreeWidgetItem *item = _tree->itemAt(at);
        if (!item)
            return;
        const int trip = item->data(0, kTripRole).toInt();
        if (trip < 0 || trip >= _trips.size())
            return;
        // A trip row stores moment 0 for activation, so its missing parent, not its data, tells it
        // from the row of the first moment.
        emit menuRequested(trip, item->parent() ? item->data(0, kMomentRole).toInt() : -1,
                           _tree->viewport()->mapToGlobal(at));
    });
    setSummary(text("trips"));
}

QString TripListWidget::durationText(double seconds)
{
    // Rounds before splitting, so the seconds never show as 60: 59.6 becomes 60 and reads "1:00",
    // and 3725 reads "1:02:05". NaN, infinity and negative values count as 0 and do not reach
    // llround.
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds)) : 0;
    if (s >= 3600)
        return QString("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar('0'))
            .arg(s % 60, 2, 10, QChar('0'));
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

QString TripListWidget::tripText(const Trip &trip)
{
    // Two lines, as the panel is narrow: when and how long, then what it holds (the marks
    // last, as the row's colour says them too when they are cut).
    QStringList parts;
    if (trip.hasDistance) {
        const bool miles = speedInMiles();
        parts << QString("%1 %2")
                     .arg(trip.distanceKm * (miles ? kKmToMiles : 1.0), 0, 'f', 1)
                     .arg(miles ? QStringLiteral("mi") : QStringLiteral("km"));
    }
    parts << VcLanguage::translateCount(QStringLiteral("trip_clips"), trip.clipCount);
    if (trip.hasEvent)
        parts << kindText(ClipKind::Event);
    if (trip.hasParking)
        parts << kindText(ClipKind::Parking);
    for (const CardEvent &e : trip.events)
        parts << eventText(e);
    return wallText(trip.start, "yyyy-MM-dd HH:mm:ss") + QStringLiteral("  ") +
           durationText(trip.duration) + QLatin1Char('\n') + parts.join(QStringLiteral("  "));
}

QVariantList TripListWidget::eventPlaces(const Trip &trip)
{
    QVariantList places;
    // Written as a negated comparison so that a NaN duration is turned away as well as zero,
    // before the division below.
    if (trip.start == kNoStart || !(trip.duration > 0))
        return places;
    for (const CardEvent &e : trip.events) {
        if (e.timestamp == kNoStart)
            continue;
        // An event 90 s into a trip of 360 s falls at 0.25.
        const double place = (e.timestamp - trip.start) / 1000.0 / trip.duration;
        if (place >= 0 && place <= 1)
            places.append(place);
    }
    return places;
}

QString TripListWidget::eventText(const CardEvent &event)
{
    QString t = text(event.kind == ClipKind::Parking ? "trip_sentry" : "trip_saved");
    // An empty key means the reason has no translation, and the card's own wording is shown.
    const QString key = cardEventReasonKey(event.reason);
    const QString reason = key.isEmpty() ? event.reason : VcLanguage::translate(key);
    if (!reason.isEmpty())
        t += QStringLiteral(": ") + reason;
    if (!event.city.isEmpty())
        t += QStringLiteral(" (") + event.city + QLatin1Char(')');
    return t;
}

QString TripListWidget::momentText(const Moment &moment)
{
    QStringList cameras;
    // Cameras of the kind Other have no single translated word, so their label is made from the
    // clip's name.
    for (const Clip &c : moment.clips)
        cameras << (c.camera() == Camera::Other ? cameraLabel(c.name) : cameraText(c.camera()));
    QStringList parts;
    parts << wallText(moment.start, "HH:mm:ss") << durationText(moment.duration)
          << cameras.join('+');
    QString row = parts.join(QStringLiteral("  "));
    // The mark on a line of its own: beside two camera names it would not fit the panel.
    if (moment.kind() != ClipKind::Normal)
        row += QLatin1Char('\n') + kindText(moment.kind());
    return row;
}

QString TripListWidget::summaryText(const Trip &trip, bool miles)
{
    // Without a distance this stays a single line, and layoutBar then keeps the bar at its basic
    // height.
    QString s = durationText(trip.duration);
    if (!trip.hasDistance)
        return s;
    const double factor = miles ? kKmToMiles : 1.0;
    const QString distanceUnit = miles ? QStringLiteral("mi") : QStringLiteral("km");
    // The speed unit fills both places of %5 in one go, as arg() replaces every occurrence of the
    // lowest marker left. The arguments therefore have to stay in the order of the marker numbers.
    const QString speedUnit = VcLanguage::translate(miles ? "MPH" : "KM/H");
    // Two lines, beside the camera layout button: the drive, then its speeds.
    return s + QString("  %1 %2\n%3 %4 %5  %6 %7 %5")
                   .arg(trip.distanceKm * factor, 0, 'f', 2)
                   .arg(distanceUnit, text("trip_max"))
                   .arg(trip.maxKmh * factor, 0, 'f', 0)
                   .arg(speedUnit, text("trip_average"))
                   .arg(trip.averageKmh * factor, 0, 'f', 0);
}

void TripListWidget::setTripTexts(QTreeWidgetItem *row, int index) const
{
    const QString text = tripText(_trips.at(index).trip);
    row->setText(0, text);
    // The whole text where the row had to cut it, and the card it is on.
    row->setToolTip(0, text + QLatin1Char('\n') + _trips.at(index).folder);
}

// Adds the row at the end of the tree, so it has to be called in rising index order with the entry
// already in _trips; otherwise row i would no longer show _trips[i].
void TripListWidget::addRow(int index)
{
    const Trip &t = _trips.at(index).trip;
    auto *row = new QTreeWidgetItem;
    row->setData(0, kTripRole, index);
    // Activating a trip row thus plays the trip from its first moment.
    row->setData(0, kMomentRole, 0);
    setTripTexts(row, index);
    QFont bold = row->font(0);
    bold.setBold(true);
    row->setFont(0, bold);
    // The event colour wins when a trip has both an event and parking.
    if (t.hasEvent)
        row->setForeground(0, QColor(0xc0, 0x20, 0x20));
    else if (t.hasParking)
        row->setForeground(0, QColor(0x20, 0x50, 0xb0));
    row->setData(0, TripRowDelegate::MarksRole, eventPlaces(t));
    // The car's own picture of the event is the trip's thumbnail.
    for (const CardEvent &e : t.events)
        if (!e.thumbnail.isEmpty()) {
            // The first event whose picture gives an icon wins; the others are not tried.
            const QIcon icon(e.thumbnail);
            if (!icon.isNull()) {
                row->setIcon(0, icon);
                break;
            }
        }
    for (int m = 0; m < t.moments.size(); ++m) {
        const Moment &moment = t.moments.at(m);
        // The parent passed in takes the child over. The trip row itself enters the tree only when
        // complete, so the view is not told of each child.
        auto *child = new QTreeWidgetItem(row, QStringList{momentText(moment)});
        child->setData(0, kTripRole, index);
        child->setData(0, kMomentRole, m);
        child->setToolTip(0, moment.lead().path);
        if (moment.kind() == ClipKind::Event)
            child->setForeground(0, QColor(0xc0, 0x20, 0x20));
        else if (moment.kind() == ClipKind::Parking)
            child->setForeground(0, QColor(0x20, 0x50, 0xb0));
    }
    _tree->addTopLevelItem(row);
}

void TripListWidget::appendTrips(const QString &folder, const QVector<Trip> &trips)
{
    for (const Trip &t : trips) {
        // The entry goes in first because addRow reads it back by its index.
        _trips.append({folder, t});
        addRow(_trips.size() - 1);
    }
}

void TripListWidget::setTrips(const QString &folder, const QVector<Trip> &trips)
{
    // Usually the scan's end only adds the last trip: keep the rows that stand.
    int listed = 0;
    bool same = true;
    // Checks whether the rows listed for this folder are the beginning of the new grouping. With
    // three listed and four given, the first three alike, only the fourth is added below, and the
    // selection, opened rows and playing trip stay as they are.
    for (const Entry &e : qAsConst(_trips)) {
        if (e.folder != folder)
            continue;
        if (listed >= trips.size() || !sameClips(e.trip, trips.at(listed))) {
            same = false;
            break;
        }
        ++listed;
    }
    if (same) {
        appendTrips(folder, trips.mid(listed));
        return;
    }
    // Other folders' trips keep their order and move ahead, and this folder's go to the end. Trip
    // indexes taken before this call may therefore point to other trips afterwards, which is why
    // the playing trip is forgotten.
    QVector<Entry> kept;
    for (const Entry &e : qAsConst(_trips))
        if (e.folder != folder)
            kept.append(e);
    for (const Trip &t : trips)
        kept.append({folder, t});
    _trips = kept;
    _playingTrip = -1;
    rebuildRows();
}

int TripListWidget::firstTripOf(const QString &folder) const
{
    for (int i = 0; i < _trips.size(); ++i)
        if (_trips.at(i).folder == folder)
            return i;
    return -1;
}

QVector<Trip> TripListWidget::trips() const
{
    QVector<Trip> all;
    all.reserve(_trips.size());
    for (const Entry &e : _trips)
        all.append(e.trip);
    return all;
}

void TripListWidget::rebuildRows()
{
    // Clearing deletes every row item, so no item pointer may be kept across this call.
    _tree->clear();
    for (int i = 0; i < _trips.size(); ++i)
        addRow(i);
}

void TripListWidget::clear()
{
    _trips.clear();
    _playingTrip = -1;
    _tree->clear();
    setSummary(text("trips"));
}

void TripListWidget::retranslate()
{
    // Changes the texts in place and does not rebuild, so opened rows, the selection and the
    // scroll position survive a change of language.
    for (int i = 0; i < _tree->topLevelItemCount() && i < _trips.size(); ++i) {
        QTreeWidgetItem *row = _tree->topLevelItem(i);
        const Trip &t = _trips.at(i).trip;
        setTripTexts(row, i);
        for (int m = 0; m < row->childCount() && m < t.moments.size(); ++m)
            row->child(m)->setText(0, momentText(t.moments.at(m)));
    }
    showSummary();
}

void TripListWidget::showSummary()
{
    // With no trip playing the bar shows the plain heading.
    if (_playingTrip < 0 || _playingTrip >= _trips.size()) {
        setSummary(text("trips"));
        return;
    }
    // The speed unit of the panel's readouts ("Speed" 1: miles).
    setSummary(summaryText(_trips.at(_playingTrip).trip, speedInMiles()));
}

void TripListWidget::setSummary(const QString &full)
{
    _summaryText = full;
    // Only a text of several lines gets a tooltip; a single line clears the earlier one.
    _summary->setToolTip(full.contains(QLatin1Char('\n')) ? full : QString());
    layoutBar();
}

void TripListWidget::layoutBar()
{
    const QStringList lines = _summaryText.split(QLatin1Char('\n'));
    const QFontMetrics metrics(_summary->font());
    // One line gives the basic height, and each further line adds one line spacing: with a spacing
    // of 16, two lines take 32 + 22 - 16 = 38 pixels.
    const int height = std::max(kSummaryHeight, lines.size() * metrics.lineSpacing() +
                                                    kSummaryHeight - metrics.lineSpacing());
    _summary->setGeometry(0, 0, width(), height);
    _tree->setGeometry(0, height, width(), std::max(0, this->height() - height));
    // Cut only a line that does not fit beside the button; the tooltip has it whole.
    const int room = std::max(0, width() - kSummaryLeft - kSummaryRight);
    QStringList shown;
    for (const QString &line : lines)
        shown << metrics.elidedText(line, Qt::ElideRight, room);
    // Only the label gets the cut text. _summaryText stays whole, so a wider panel can show again
    // what a narrow one had cut.
    _summary->setText(shown.join(QLatin1Char('\n')));
}

void TripListWidget::markPlaying(int trip, int moment)
{
    // An index out of range changes nothing: the trip marked before stays marked.
    if (trip < 0 || trip >= _trips.size())
        return;
    _playingTrip = trip;
    QTreeWidgetItem *row = _tree->topLevelItem(trip);
    if (!row)
        return;
    // Opened before scrolling, since a row inside a closed trip cannot be brought into view.
    row->setExpanded(true);
    // A moment number without a row gives null, and the trip's own row is selected in its place.
    QTreeWidgetItem *child = row->child(moment);
    _tree->setCurrentItem(child ? child : row);
    _tree->scrollToItem(child ? child : row);
    showSummary();
}

bool TripListWidget::activateCurrent()
{
    if (!_tree->currentItem())
        return false;
    onActivated(_tree->currentItem());
    return true;
}

void TripListWidget::onActivated(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const int trip = item->data(0, kTripRole).toInt();
    const int moment = item->data(0, kMomentRole).toInt();
    // Only the trip index is checked here; the moment is passed on as the row stores it.
    if (trip >= 0 && trip < _trips.size())
        emit tripActivated(trip, moment);
}

void TripListWidget::resizeEvent(QResizeEvent *)
{
    // Bar and list are placed by hand, without a layout object, so each new size has to be applied
    // here.
    layoutBar();
}

#include "moc_TripListWidget.cpp"
