/*
 * Shows the playback position of a recording as times, a seek slider, drive readouts, a gauge and
 * a date line. updateTime() is the regular way in: it stores position and length, moves the slider
 * and passes on to the sample and date display. The track set separately feeds both the statistics
 * and the current sample, always in km/h and km, with conversion to miles only on display. The
 * other way round, a released slider becomes a request for a new time through videoTimeChanged().
 * Marks and the export range are kept in seconds and turned into fractions of the length, so a new
 * length means placing them again.
 */
#include "dashboard/VideoInfoView.h"

#include "config/SpeedUnit.h"
#include "config/VcConfigure.h"
#include "dashboard/QMeter.h"
#include "dashboard/Truncate.h"
#include "dashboard/VcSlider.h"
#include "gps/CameraTrack.h"
#include "gps/Geodesy.h"
#include "gps/TrackDateTime.h"
#include "gps/TrackTimeline.h"
#include "settings/VcLanguage.h"

#include <QFontDatabase>
#include <QLCDNumber>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

// What a readout shows without a value (no fix, no track): the LCD has a dash, not "—".
const char *const kNoValue = "-";

// The three tables below are indexed by the Readout enum, so their order must match it.
const char *const kObjectNames[] = {"latitude", "longitude",    "speed",
                                    "maxSpeed", "averageSpeed", "distance"};
// The distance has no key here because its caption also carries the unit; setDistanceCaption()
// writes it.
const char *const kCaptionKeys[] = {"current_latitude", "current_longitude", "current_speed",
                                    "max_speed",        "average_speed",     nullptr};
const int kDigits[] = {10, 10, 4, 4, 4, 5};
const char kFullText[] = "fullText"; // the whole text of a label that may be shortened
const int kSmallestPointSize = 6;

} // namespace

VideoInfoView::VideoInfoView(QWidget *parent) : QWidget(parent)
{
    gauge = new QMeter(this);
    gauge->setObjectName("gauge");
    for (int i = 0; i < ReadoutCount; ++i) {
        captions[i] = new QLabel(this);
        captions[i]->setObjectName(QString("%1Caption").arg(kObjectNames[i]));
    }
    for (int i = 0; i < ReadoutCount; ++i) {
        readouts[i] = new QLCDNumber(this);
        readouts[i]->setObjectName(QString("%1Readout").arg(kObjectNames[i]));
    }
    currentLabel = new QLabel(this);
    currentLabel->setObjectName("currentLabel");
    totalLabel = new QLabel(this);
    totalLabel->setObjectName("totalLabel");
    dateTimeLabel = new QLabel(this);
    dateTimeLabel->setObjectName("dateTimeLabel");
    dateTimeLabel->setAlignment(Qt::AlignCenter);
    dateTimeLabel->hide();
    slider = new VcSlider(this);
    slider->setObjectName("slider");
    sliderPressed = false;
    // Read before reset() below, which already goes through showDateTime() and uses this setting.
    timeDisplay = VcConfigure().getInt("TimeDisplay", 0);

    // Captions sit centred on their readouts, a little heavier than the panel's text.
    QFont captionFont = font();
    captionFont.setPointSize(10);
    captionFont.setWeight(QFont::DemiBold);
    for (QLabel *caption : captions) {
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        // fitLabel() starts from this font at each fit, so a caption once made smaller can grow
        // back when the window widens. It must be set before configureReadouts(), which fits the
        // captions for the first time.
        caption->setProperty("baseFont", captionFont);
    }
    configureReadouts();
    for (QLabel *label : {currentLabel, totalLabel})
        label->setAlignment(Qt::AlignCenter);
    slider->setOrientation(Qt::Horizontal);

    connect(slider, &QSlider::sliderPressed, this, &VideoInfoView::_onSliderPressed);
    connect(slider, &QSlider::sliderMoved, this, &VideoInfoView::_onSliderMoved);
    connect(slider, &QSlider::sliderReleased, this, &VideoInfoView::_onSliderReleased);
    // The slider speaks in fractions, the signal in seconds: a drag from 0.25 to 0.5 over 120 s
    // reports 30 to 60. While the length is still 0 there is no time to report, so nothing is
    // sent.
    connect(slider, &VcSlider::exportRangeDragged, this, [this](double from, double to) {
        if (duration > 0)
            emit exportRangeDragged(from * duration, to * duration);
    });
    // Comes last because it writes to the labels, slider, readouts and gauge, which must all exist
    // by now.
    reset();
}

VideoInfoView::~VideoInfoView() = default;

// Rounding comes before the split into fields, so a carry runs through: 59.5 gives "01:00" and
// 3599.6 gives "01:00:00".
QString VideoInfoView::timeText(double seconds)
{
    // Whole seconds, rounded; kept in 64 bits so that no length can overflow the arithmetic.
    const double rounded = std::trunc(seconds + 0.5);
    // NaN is sorted out first, since bounding would not catch it and casting it to an integer is
    // undefined.
    const qint64 s =
        std::isnan(rounded) ? 0 : static_cast<qint64>(qBound(-9.0e15, rounded, 9.0e15));
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 sec = s % 60;
    if (h > 0)
        return QString::asprintf("%02lld:%02lld:%02lld", h, m, sec);
    return QString::asprintf("%02lld:%02lld", m, sec);
}

namespace {

// One NaN would otherwise spoil the whole sum in showStatistics().
double speedOf(const TrackSample &s)
{
    return std::isfinite(s.speedKmh) ? s.speedKmh : 0;
}

} // namespace

void VideoInfoView::configureReadouts()
{
    // The unit has to be known before setCaptions(), which writes it into the gauge and the
    // distance caption.
    readSpeedUnit();
    for (int i = 0; i < ReadoutCount; ++i)
        readouts[i]->setDigitCount(kDigits[i]);
    setCaptions();

    QPalette palette = readouts[0]->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(QColor(0, 150, 214, 255)));
    for (QLCDNumber *readout : readouts) {
        readout->setPalette(palette);
        // Solid segments read better at a glance than outlined ones.
        readout->setSegmentStyle(QLCDNumber::Flat);
        readout->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    }

    // The gauge is painted in the "Ubuntu" family when it is installed, else in the default.
    QFont font = gauge->font();
    if (QFontDatabase().families().contains("Ubuntu"))
        font.setFamily("Ubuntu");
    font.setPointSize(5);
    gauge->setFont(font);
    gauge->setForeground(Qt::black);
    gauge->setBackground(Qt::white);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // A fresh policy starts with this flag off, so the gauge's own setting is carried over before
    // the policy is replaced.
    policy.setHeightForWidth(gauge->sizePolicy().hasHeightForWidth());
    gauge->setSizePolicy(policy);
}

void VideoInfoView::readSpeedUnit()
{
    speedUnit = speedInMiles() ? 1 : 0;
}

void VideoInfoView::setCaptions()
{
    setGaugeUnit();
    for (int i = 0; i < ReadoutCount; ++i) {
        if (!kCaptionKeys[i])
            continue;
        showText(captions[i], VcLanguage::translate(kCaptionKeys[i]));
    }
    setDistanceCaption();
}

void VideoInfoView::setDistanceCaption()
{
    const QString format = speedUnit == 1 ? "%1 (mile)" : "%1 (Km)";
    showText(captions[Distance], format.arg(VcLanguage::translate("total_distance")));
}

// The whole text is kept as a property because the label itself may hold a shortened one; a later
// fit to a wider box needs the original.
void VideoInfoView::showText(QLabel *label, const QString &text)
{
    label->setProperty(kFullText, text);
    fitLabel(label);
}

void VideoInfoView::fitLabel(QLabel *label)
{
    // A caption that does not fit its box is shown smaller, down to a readable limit, and
    // only then shortened, with the whole text in its tool tip.
    const QString text = label->property(kFullText).toString();
    // Only captions have a base font; other labels start from the panel's font.
    const QVariant base = label->property("baseFont");
    QFont font = base.isValid() ? base.value<QFont>() : this->font();
    const int room = label->contentsRect().width();
    // A label without width yet is not measured: it keeps its full size and text until a resize or
    // layout fits it again. A font sized in pixels reports a point size of -1, which ends the loop
    // at once.
    if (room > 0) {
        while (QFontMetrics(font).horizontalAdvance(text) > room &&
               font.pointSize() > kSmallestPointSize)
            font.setPointSize(font.pointSize() - 1);
    }
    label->setFont(font);
    const QFontMetrics metrics(font);
    if (room > 0 && metrics.horizontalAdvance(text) > room) {
        label->setText(metrics.elidedText(text, Qt::ElideRight, room));
        label->setToolTip(text);
    } else {
        label->setText(text);
        // Clears the tip left from an earlier, shortened text.
        label->setToolTip(QString());
    }
}

void VideoInfoView::setTimeTexts(double current, double total)
{
    showText(currentLabel, timeText(current));
    showText(totalLabel, timeText(total));
}

// The parameter hides the member of the same name, hence this->duration. Bad input returns before
// anything is stored, so the last good position stays on display.
void VideoInfoView::updateTime(double current, double duration)
{
    if (!std::isfinite(current) || !std::isfinite(duration) || current < 0 || duration < 0)
        return;
    currentTime = current;
    // Marks are fractions of the length, so they move only when the length does, not at each
    // position update.
    if (duration != this->duration) {
        this->duration = duration;
        placeEventMarks();
    }
    setTimeTexts(current, duration);
    // With the slider's range of 0 to 99, 30 s of 120 s comes to 24.75 before truncToInt(). A held
    // handle is left to the user, and a length of 0 is kept out of the division.
    if (!sliderPressed)
        slider->setValue(duration == 0 ? 0 : truncToInt(slider->maximum() * current / duration));
    showSample(current, duration);
}

// The times may arrive before the length is known; they wait in eventTimes until updateTime()
// brings one.
void VideoInfoView::setEventMarks(const QVector<double> &times)
{
    eventTimes = times;
    placeEventMarks();
}

void VideoInfoView::setExportRange(double from, double to)
{
    rangeFrom = from;
    rangeTo = to;
    placeEventMarks();
}

// Turns seconds into places: 30 s of 120 s becomes 0.25. Without a length the slider gets no marks
// and no range. Times beyond the end give places above 1, which the slider drops.
void VideoInfoView::placeEventMarks()
{
    QVector<double> places;
    if (duration > 0)
        for (double t : eventTimes)
            places.append(t / duration);
    slider->setMarks(places);
    if (duration > 0 && rangeTo > rangeFrom)
        slider->setExportRange(rangeFrom / duration, rangeTo / duration);
    else
        slider->setExportRange(-1, -1);
}

void VideoInfoView::reset()
{
    showText(currentLabel, "00:00");
    showText(totalLabel, "00:00");
    slider->setValue(0);
    eventTimes.clear();
    slider->setMarks({});

    for (QLCDNumber *readout : readouts)
        readout->display(QString(kNoValue));
    gauge->setValue(0);
    // Track and clip are emptied before the two calls at the end, which read them.
    samples = Track();
    clipPath.clear();
    clipStart = 0;
    showDateTime(-1, 0);
    showStatistics();
}

void VideoInfoView::setCameraTrack(const Track &camera)
{
    // The track is shared with its other holders, never copied sample by sample.
    samples = camera;
    showStatistics();
}

void VideoInfoView::setClipPath(const QString &path, double start)
{
    clipPath = path;
    // A start that is negative or not finite counts as 0, so the subtraction in showDateTime()
    // stays meaningful.
    clipStart = std::isfinite(start) && start > 0 ? start : 0;
    // Uses the last position shown, so the date changes at once even while playback is paused.
    showDateTime(sampleIndexAt(samples, currentTime, duration), currentTime);
}

void VideoInfoView::applyTimeDisplay()
{
    timeDisplay = VcConfigure().getInt("TimeDisplay", 0);
    showDateTime(sampleIndexAt(samples, currentTime, duration), currentTime);
}

// Tries two sources in turn: first the track's sample at `index`, then the clip's path without a
// track. The second works with time inside the clip: position 90 in a clip starting at 60 asks for
// 30 s.
void VideoInfoView::showDateTime(int index, double current)
{
    // A fix's clock goes by the slider's time line; a name or a file time by the clip's own.
    const TimeDisplay display = TimeDisplay(qBound(0, timeDisplay, 2));
    MomentTime moment = momentTime(samples, index, current, QString(), display);
    if (!moment.isValid())
        moment = momentTime(Track(), -1, current - clipStart, clipPath, display);
    QString text;
    if (moment.isValid()) {
        text = moment.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (moment.when.timeSpec() == Qt::UTC)
            text += QStringLiteral(" UTC");
        // Where the date does not come from a satellite clock, the panel says so.
        const char *mark = moment.source == MomentTime::FileName   ? "from_file_name"
                           : moment.source == MomentTime::FileTime ? "from_file_time"
                           : moment.cameraClock                    ? "camera_clock"
                                                                   : nullptr;
        if (mark)
            text += QStringLiteral(" (%1)").arg(VcLanguage::translate(mark));
    }
    // isHidden() tells the label's own state; isVisible() would also be false while the window has
    // not been shown yet.
    const bool wasShown = !dateTimeLabel->isHidden();
    dateTimeLabel->setVisible(!text.isEmpty());
    // The row is laid out only when the label appears or goes. This follows setVisible(), which
    // layoutTimeRow() depends on, and precedes showText(), so the text is fitted to its new width.
    if (wasShown != !text.isEmpty())
        layoutTimeRow();
    // Position updates come here often with the same second, so unchanged text skips the font
    // measuring.
    if (dateTimeLabel->property(kFullText).toString() != text)
        showText(dateTimeLabel, text);
}

void VideoInfoView::layoutTimeRow()
{
    // The date takes its room from the slider only while there is one to show.
    const int w = width();
    // The date gets up to 230 pixels but leaves the slider at least 120 once the panel is 420
    // wide. At 500 the date has 80 and the slider 500 - 300 - 80 = 120; from 650 on the date has
    // its full width.
    const int date = dateTimeLabel->isHidden() ? 0 : std::min(230, std::max(0, w - 420));
    currentLabel->setGeometry(200, 170, 50, 30);
    slider->setGeometry(250, 170, w - 300 - date, 30);
    dateTimeLabel->setGeometry(w - 50 - date, 170, date, 30);
    totalLabel->setGeometry(w - 50, 170, 50, 30);
    fitLabel(dateTimeLabel);
}

void VideoInfoView::retranslate()
{
    for (int i = 0; i < ReadoutCount; ++i) {
        if (kCaptionKeys[i]) {
            showText(captions[i], VcLanguage::translate(kCaptionKeys[i]));
        }
    }
    readSpeedUnit();
    setGaugeUnit();
    setDistanceCaption();
    // The word in brackets after the date is translated too, so the line is built again.
    showDateTime(sampleIndexAt(samples, currentTime, duration), currentTime);
}

void VideoInfoView::applySpeedUnit()
{
    readSpeedUnit();
    setGaugeUnit();
    setDistanceCaption();
    // The numbers are worked out afresh from the track in km/h, not converted from what is
    // displayed, so switching back and forth adds no rounding error.
    showStatistics();
    // Paused, no position update follows: the sample shown is shown again in the new unit.
    showSample(currentTime, duration);
}

void VideoInfoView::setGaugeUnit()
{
    // The dial ends above the fastest legal road speeds of either unit.
    gauge->setUnits(VcLanguage::translate(speedUnit == 1 ? "MPH" : "KM/H"));
    // The scales nearly match, 160 mph being about 257 km/h, so the needle stands at almost the
    // same angle in either unit.
    gauge->setMaxValue(speedUnit == 1 ? 160 : 260);
    gauge->setLabel(VcLanguage::translate("current_speed"));
}

// The average is taken over samples, not over time: speeds of 0, 60 and 90 give 50 however far
// apart they lie. Samples without a valid fix are counted as well.
void VideoInfoView::showStatistics()
{
    const int n = samples.samples.size();
    if (n == 0) {
        for (Readout r : {MaxSpeed, AverageSpeed, Distance})
            readouts[r]->display(QString(kNoValue));
        return;
    }
    // A sample of unknown speed counts as standing still, as the readouts always did.
    double maximum = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double kmh = speedOf(samples.samples.at(i));
        maximum = i == 0 ? kmh : std::max(maximum, kmh);
        sum += kmh;
    }
    double distance = trackDistanceKm(samples);
    double average = sum / n;
    // Converting the three results once, after the loop, keeps the sums in one unit.
    if (speedUnit == 1) {
        maximum *= kKmToMiles;
        average *= kKmToMiles;
        distance *= kKmToMiles;
    }
    readouts[MaxSpeed]->display(maximum);
    readouts[AverageSpeed]->display(average);
    readouts[Distance]->display(distance);
}

void VideoInfoView::showSample(double current, double duration)
{
    const int n = samples.samples.size();
    if (n == 0) {
        // Even without a track the date can still come from the clip's path.
        showDateTime(-1, current);
        return;
    }
    const int index = sampleIndexAt(samples, current, duration);
    showDateTime(index, current);
    // The bounds test must stay first, as it guards the access to the sample. A sample without a
    // fix shows dashes, not its stored coordinates.
    if (index < 0 || index >= n || !samples.samples.at(index).valid) {
        for (Readout r : {Latitude, Longitude, Speed})
            readouts[r]->display(QString(kNoValue));
        return;
    }
    const TrackSample &sample = samples.samples.at(index);
    readouts[Latitude]->display(sample.latitude);
    readouts[Longitude]->display(sample.longitude);
    const double speed = speedUnit == 1 ? speedOf(sample) * kKmToMiles : speedOf(sample);
    readouts[Speed]->display(speed);
    // The dial's scale is already in the chosen unit, so it takes the converted speed.
    gauge->setValue(speed);
}

void VideoInfoView::_onSliderPressed()
{
    // Until the release, updateTime() leaves the slider alone, so playback does not pull the
    // handle from under the user.
    sliderPressed = true;
}

void VideoInfoView::_onSliderMoved(int position)
{
    // The framework reports a move before it updates the slider's value, so the value would
    // lag one step behind the handle; the label follows the handle's new position.
    if (duration <= 0)
        return;
    // Position 33 of 99 in a 120 s recording shows 40 s. Dragging changes only the times on
    // display; the seek is asked for on release.
    currentTime = position * duration / slider->maximum();
    setTimeTexts(currentTime, duration);
}

void VideoInfoView::_onSliderReleased()
{
    // Cleared before the signal, so that an updateTime() called from a connected slot can already
    // move the slider.
    sliderPressed = false;
    // Position 66 of 99 in a 90 s recording asks for 60 s. A slider whose maximum is 0 asks for
    // the start, avoiding a division by zero.
    emit videoTimeChanged(slider->maximum() == 0 ? 0
                                                 : duration * slider->value() / slider->maximum());
}

void VideoInfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    // Three columns share the width right of the gauge, with gaps of 10: at 820 wide each is 200,
    // they start at 200, 410 and 620, and the last ends at the edge.
    const int b = (w - 220) / 3;
    gauge->setGeometry(5, 5, 190, 190);
    // Top row: latitude, longitude, distance; bottom row: speed, maximum, average.
    const struct
    {
        Readout readout;
        int x, y;
    } places[] = {
        {Latitude, 200, 0}, {Longitude, b + 210, 0}, {Distance, 2 * b + 220, 0},
        {Speed, 200, 80},   {MaxSpeed, b + 210, 80}, {AverageSpeed, 2 * b + 220, 80},
    };
    // The table names its readout in each row because the order on screen differs from the enum. A
    // caption of 30 above a readout of 50 makes the 80 between the rows.
    for (const auto &place : places) {
        captions[place.readout]->setGeometry(place.x, place.y, b, 30);
        readouts[place.readout]->setGeometry(place.x, place.y + 30, b, 50);
    }
    layoutTimeRow();
    // Fitting needs the new widths, so it follows the geometry; layoutTimeRow() has already fitted
    // the date.
    for (QLabel *caption : captions)
        fitLabel(caption);
    fitLabel(currentLabel);
    fitLabel(totalLabel);
}

#include "moc_VideoInfoView.cpp"
