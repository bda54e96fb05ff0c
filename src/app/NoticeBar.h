#pragma once

#include <QLabel>

class QTimer;

// A line of text laid over the bottom of the picture area that says what went wrong (a
// recording that cannot be opened, a screenshot not saved) or, briefly, what happened. An
// error stays until clear() or the next notice; a note goes by itself after a few seconds.
// GUI thread only.
class NoticeBar : public QLabel
{
    Q_OBJECT
public:
    explicit NoticeBar(QWidget *parent);

    void showNote(const QString &text);
    void showError(const QString &text);
    void clear();
    bool isError() const { return error; }

    // Places the bar along the bottom of `area` (in the parent's coordinates).
    void placeOver(const QRect &area);

private:
    void showText(const QString &text, bool asError);

    QTimer *hideTimer;
    QRect area;
    bool error = false;
};
