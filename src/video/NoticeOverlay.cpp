/*
 * Shows up to three independent texts over the video area. A note runs through a chain: showNote()
 * starts noteTimer, its timeout starts the fade, and the end of the fade empties the note. Each
 * change of a text ends in updateVisibility(), which shows or hides the whole widget. The error is
 * painted last, so it lies on top where boxes overlap.
 */
#include "video/NoticeOverlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMargin = 16;  // from the picture's edges
constexpr int kPadding = 10; // around the text inside its box

// Draws `text` in a rounded box whose placement `place` picks from the text's size.
template <class Place>
void drawBox(QPainter &painter, const QString &text, const QColor &background, int maxWidth,
             Place place)
{
    const QFontMetrics metrics(painter.font());
    // The height of 10000 leaves the wrapped text room to grow downwards; the minimum of 1 keeps
    // the width positive in a tiny window.
    const QRect textRect =
        metrics.boundingRect(QRect(0, 0, qMax(1, maxWidth), 10000), Qt::TextWordWrap, text);
    const QRect box = place(textRect.size() + QSize(2 * kPadding, 2 * kPadding));
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, background);
    painter.setPen(Qt::white);
    // Taking the padding off again gives the measured size, so the text wraps as it was measured.
    painter.drawText(box.adjusted(kPadding, kPadding, -kPadding, -kPadding), Qt::TextWordWrap,
                     text);
}

} // namespace

NoticeOverlay::NoticeOverlay(QWidget *videoArea) : QWidget(videoArea)
{
    setObjectName("noticeOverlay");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    noteTimer.setSingleShot(true);
    noteTimer.setInterval(noteMs);
    connect(&noteTimer, &QTimer::timeout, this, [this] { fade.start(); });
    fade.setStartValue(1.0);
    fade.setEndValue(0.0);
    fade.setDuration(fadeMs);
    connect(&fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        noteOpacity = value.toDouble();
        update();
    });
    // Emitted when the fade reaches its end, not on stop(), so stopping it in showNote() does not
    // empty the new note.
    connect(&fade, &QVariantAnimation::finished, this, [this] {
        note.clear();
        updateVisibility();
    });
    if (videoArea) {
        setGeometry(videoArea->rect());
        videoArea->installEventFilter(this);
    }
    hide();
}

void NoticeOverlay::showNote(const QString &text)
{
    // A fade still running would go on lowering the new note's opacity and then empty it. Starting
    // the timer again below also restarts its count, so a note replaced after 600 ms gets its full
    // time.
    fade.stop();
    note = text;
    noteOpacity = 1.0;
    noteTimer.start();
    updateVisibility();
}

void NoticeOverlay::showError(const QString &text)
{
    error = text;
    updateVisibility();
}

void NoticeOverlay::clear()
{
    fade.stop();
    noteTimer.stop();
    note.clear();
    error.clear();
    updateVisibility();
}

void NoticeOverlay::setStatus(const QString &text)
{
    // An unchanged status causes no raise or repaint, so it can be set often.
    if (text == status)
        return;
    status = text;
    updateVisibility();
}

void NoticeOverlay::updateVisibility()
{
    const bool content = !note.isEmpty() || !error.isEmpty() || !status.isEmpty();
    if (content) {
        // Above the picture and the logo, which the video area may have shown since.
        raise();
        show();
        update();
    } else {
        hide();
    }
}

bool NoticeOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the video area handle the event itself as well.
    return false;
}

void NoticeOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    // Scales with the picture: 720 high gives 30 pixels, 240 gives 10, raised to 14, and 1080
    // gives 45, cut to 40.
    font.setPixelSize(qBound(14, height() / 24, 40));
    font.setBold(true);
    painter.setFont(font);
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!note.isEmpty()) {
        painter.setOpacity(noteOpacity);
        // The width leaves out the padding that drawBox() adds: 640 wide gives an area of 608,
        // text up to 588 and a box of 608.
        drawBox(painter, note, QColor(0, 0, 0, 170), area.width() - 2 * kPadding,
                [&](const QSize &size) { return QRect(area.topLeft(), size); });
        painter.setOpacity(1.0);
    }
    if (!status.isEmpty()) {
        drawBox(painter, status, QColor(0, 0, 0, 150), area.width() - 2 * kPadding,
                [&](const QSize &size) {
                    // QRect's bottomRight() is the last pixel inside, hence the added 1: with the
                    // right edge at 623, a box 100 wide starts at 524 and ends at 623.
                    return QRect(area.bottomRight() - QPoint(size.width(), size.height()) +
                                     QPoint(1, 1),
                                 size);
                });
    }
    if (!error.isEmpty()) {
        drawBox(painter, error, QColor(150, 20, 20, 215), area.width() * 3 / 4,
                [&](const QSize &size) {
                    return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
                });
    }
}

#include "moc_NoticeOverlay.cpp"
