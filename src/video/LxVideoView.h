#pragma once

#include <QWidget>

class QLabel;
class QMouseEvent;
class QTimer;
class VcVideoView;

// The video area: the picture view and, over it, the logo on black while no recording is
// shown. Turns raw mouse input into clicks and double clicks: a release starts a 300 ms timer
// whose expiry is a click, a second release before it a double click, and a move with a button
// held cancels the sequence. GUI thread only.
class LxVideoView : public QWidget
{
    Q_OBJECT

public:
    explicit LxVideoView(QWidget *parent = nullptr);
    ~LxVideoView() override;

    VcVideoView *videoView() const { return video; }
    void showVideo();
    void showLogo();

    static constexpr int clickInterval = 300; // ms between a release and its click
    // The pending single-click timer, or null: lets a test play the clock.
    const QTimer *pendingClickTimer() const { return clickTimer; }

signals:
    void onMousePressed(QMouseEvent *event);
    void onMouseMoved(QMouseEvent *event);
    void onMouseReleased(QMouseEvent *event);
    void onClick(int button, double x, double y);
    void onDoubleClicked(int button, double x, double y);

public slots:
    void onClickTimerTimeOut();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Other widgets placed over the picture (a notice overlay) are drawn into the picture's
    // native window, which would hide them.
    void childEvent(QChildEvent *event) override;

private:
    void startClickTimer();
    void killClickTimer();

    VcVideoView *video;           // child
    QLabel *logoLabel;            // child
    QTimer *clickTimer = nullptr; // owned, no parent; null when no click is pending
    int clickCount = 0;           // releases in this sequence: 0 or 1; -1 after a drag
    int clickButton = 0;          // Qt::MouseButton of the last release
    double clickX = 0;
    double clickY = 0;
};
