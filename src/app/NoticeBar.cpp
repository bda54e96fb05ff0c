/*
 * Notes and errors share showText(), which styles, fills, places and raises the bar, and differ in
 * what they then do with the one hide timer.
 */
#include "app/NoticeBar.h"

#include <QTimer>

namespace {

constexpr int noteMs = 4000;
constexpr int barHeight = 32;

} // namespace

NoticeBar::NoticeBar(QWidget *parent) : QLabel(parent), hideTimer(new QTimer(this))
{
    setObjectName("noticeBar");
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hideTimer->setSingleShot(true);
    // A note that runs out takes the same path as an explicit clear().
    connect(hideTimer, &QTimer::timeout, this, &NoticeBar::clear);
    hide();
}

void NoticeBar::showNote(const QString &text)
{
    showText(text, false);
    hideTimer->start(noteMs);
}

void NoticeBar::showError(const QString &text)
{
    showText(text, true);
    // A timer still running from an earlier note would otherwise hide the error.
    hideTimer->stop();
}

void NoticeBar::clear()
{
    hideTimer->stop();
    error = false;
    QLabel::clear();
    hide();
}

void NoticeBar::placeOver(const QRect &rect)
{
    area = rect;
    // QRect::bottom() is the last row inside, hence the + 1: a height of 480 from y 0 puts the bar
    // at 448.
    setGeometry(rect.x(), rect.bottom() + 1 - barHeight, rect.width(), barHeight);
}

void NoticeBar::showText(const QString &text, bool asError)
{
    error = asError;
    setStyleSheet(asError ? "background: rgba(150, 0, 0, 210); color: white; padding: 4px;"
                          : "background: rgba(0, 0, 0, 170); color: white; padding: 4px;");
    setText(text);
    if (!area.isNull())
        placeOver(area);
    show();
    raise();
}
