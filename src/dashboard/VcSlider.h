#pragma once

#include <QSlider>

// The seek slider: a click more than 10 positions away from the handle jumps there at once,
// every mouse release reports sliderReleased() (so every release seeks), and the wheel never
// moves it. The range stays the framework's default, 0 to 99.
class VcSlider : public QSlider
{
public:
    explicit VcSlider(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
