#pragma once

#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// Text over the picture: a short note for a command ("Speed 2×", "Volume 70 %"), which shows
// for noteMs and then fades out over fadeMs; an error notice, which stays until clear() or the
// next error; and a status line in the lower right corner, which stays while it is set. Covers
// its parent (the video area) and follows its size; every mouse event goes through to the
// picture below. Hidden while it has nothing to show. GUI thread only.
class NoticeOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit NoticeOverlay(QWidget *videoArea);

    void showNote(const QString &text);
    void showError(const QString &text);
    // Removes the note and the error; the status line stays.
    void clear();
    // Empty: no status line.
    void setStatus(const QString &text);

    // What is on screen now; a note that has faded out is empty.
    QString noteText() const { return note; }
    QString errorText() const { return error; }
    QString statusText() const { return status; }

    static constexpr int noteMs = 1000;
    static constexpr int fadeMs = 300;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateVisibility();

    QString note;
    QString error;
    QString status;
    double noteOpacity = 1.0; // 1 while shown, falling to 0 while it fades
    QTimer noteTimer;         // single shot: the end of the note's full showing
    QVariantAnimation fade;   // noteOpacity from 1 to 0
};
